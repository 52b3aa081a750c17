# make       builds the module, the stand-in kernel, the flic command and the tests into build/
# make test  builds and runs every test: natively, under ASan+UBSan, as a Release (-O3) build, as an
#            i386 build, and as the 32-bit Windows DLLs under Wine when MinGW-w64 and Wine are
#            installed
# make install PREFIX=/usr/local  installs the module, the kernel, flic, headers and packages
# make demo  builds only the module and the flic command, then shows the command at work
# make web   builds the page with libflic as WebAssembly into build/web/ (open build/web/index.html)
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all bootstrap bootstrap-test configure test test-native test-sanitize test-release test-i386 \
        test-win32 test-tsan install demo bench fuzz web test-web \
        clean format

all: configure
	cmake --build build -j $(JOBS)

# Each target bootstraps only what it needs (see scripts/bootstrap.sh).
bootstrap:
	@scripts/bootstrap.sh build

configure: bootstrap
	@cmake -S . -B build $(CMAKE_FLAGS) >/dev/null

test: bootstrap-test test-native test-sanitize test-release test-i386 test-win32 test-tsan test-web

bootstrap-test:
	@scripts/bootstrap.sh test

test-native: all
	ctest --test-dir build --output-on-failure -j $(JOBS)

test-sanitize: bootstrap
	@cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DFLIC_SANITIZE=ON >/dev/null
	cmake --build build/sanitize -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir build/sanitize --output-on-failure -j $(JOBS)

# The tests that use handles from several threads at once, under ThreadSanitizer (build/tsan):
# libflic's suite alone is built; its handles run over the kernel's shared open files.
TSAN_TESTS = *Thread*:*HandlesOnOneFile*
test-tsan: bootstrap
	@cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFLIC_TSAN=ON -DFLIC_WITH_TOOLS=OFF >/dev/null
	cmake --build build/tsan -j $(JOBS) --target test_capi
	cd build/tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ./test_capi --gtest_filter='$(TSAN_TESTS)'

# The whole tree as users build it for speed (-O3, no debug information), where the optimiser's
# warnings differ from the other builds'. RELEASE_CXX picks the compiler (clang++ builds it too).
RELEASE_CXX ?= g++
test-release: bootstrap
	@cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=$(RELEASE_CXX) >/dev/null
	cmake --build build/release -j $(JOBS)
	ctest --test-dir build/release --output-on-failure -j $(JOBS)

test-i386: bootstrap
	@scripts/bootstrap.sh i386
	@cmake -S . -B build/i386 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFLIC_WITH_TOOLS=OFF \
	  -DCMAKE_CXX_FLAGS=-m32 -DCMAKE_C_FLAGS=-m32 -DCMAKE_EXE_LINKER_FLAGS=-m32 -DCMAKE_SHARED_LINKER_FLAGS=-m32 >/dev/null
	cmake --build build/i386 -j $(JOBS)
	ctest --test-dir build/i386 --output-on-failure -j $(JOBS)

# The module and the kernel as 32-bit Windows DLLs (build/win32), their export table checked and
# the test programs run under Wine in a prefix of the build folder.
WIN32_CXX := i686-w64-mingw32-g++-posix
test-win32: bootstrap
	@scripts/bootstrap.sh win32
	@if ! command -v $(WIN32_CXX) >/dev/null || ! command -v wine >/dev/null || \
	    ! dpkg-query -W -f='$${Status}' wine32:i386 2>/dev/null | grep -q 'install ok installed'; then \
	  echo "test-win32: skipped: needs $(WIN32_CXX) (g++-mingw-w64-i686) and wine32:i386"; \
	else \
	  cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
	    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null && \
	  cmake --build build/win32 -j $(JOBS) && \
	  ctest --test-dir build/win32 --output-on-failure -j $(JOBS); \
	fi

# The page (web/) with libflic compiled to WebAssembly by Debian's emscripten, built in
# build/web-build and put together in build/web/. Only the page is built there: no tools, no
# GoogleTest (the tests run natively and under Node).
web:
	@scripts/bootstrap.sh web
	@NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B build/web-build -Wno-dev -DCMAKE_BUILD_TYPE=Release \
	  -DFLIC_WITH_TOOLS=OFF -DFLIC_GOOGLETEST_DIR=/nonexistent -DCMAKE_CXX_FLAGS=-fwasm-exceptions \
	  -DFLIC_WEB_DIR=$(CURDIR)/build/web >/dev/null
	NODE_PATH=/usr/share/nodejs cmake --build build/web-build -j $(JOBS) --target web

# The WebAssembly reader under Node against every sample page, and the page in headless Chromium
# (served from 127.0.0.1 by the test itself); compared with the native flic tool's output.
test-web: all
	@if ! command -v emcc >/dev/null || ! command -v node >/dev/null; then \
	  echo "test-web: skipped: needs emcc (emscripten) and node (nodejs)"; \
	else \
	  $(MAKE) --no-print-directory web && \
	  node tests/web/reader_test.js build/web ../shared/samples build/flic && \
	  if ! command -v chromium >/dev/null || ! command -v chromedriver >/dev/null || \
	      ! /usr/bin/python3 -c 'import selenium' 2>/dev/null; then \
	    echo "test-web: page tests skipped: need chromium, chromium-driver and python3-selenium"; \
	  else \
	    /usr/bin/python3 tests/web/page_test.py build/web ../shared/samples build/flic; \
	  fi; \
	fi

PREFIX ?= /usr/local
install: all
	cmake --install build --prefix $(PREFIX)

demo:
	@scripts/bootstrap.sh demo
	@cmake -S . -B build $(CMAKE_FLAGS) >/dev/null
	cmake --build build -j $(JOBS) --target flicfilter flic
	scripts/demo.sh

bench: all
	build/flic_bench

# Coverage-guided fuzzing with libFuzzer (clang): each target for FUZZ_SECONDS, starting from its
# committed corpus and the samples. FUZZ_FLAGS are libFuzzer options; by default a failed check
# is kept as build/fuzz/findings/<target>-crash-* and fuzzing goes on (libFuzzer then ends with
# status 77; say FUZZ_FLAGS= to stop at the first). What the fuzzers add to the corpus stays in build/fuzz/corpus.
FUZZ_SECONDS ?= 60
FUZZ_FLAGS ?= -fork=1 -ignore_crashes=1
FUZZ_TARGETS = load_fuzz stamp_fuzz save_fuzz delete_fuzz deep_fuzz lenient_fuzz libflic_fuzz image_fuzz
fuzz: bootstrap
	@command -v clang++ >/dev/null || { echo "make fuzz needs clang: apt-get install clang libclang-rt-14-dev" >&2; exit 1; }
	@cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DFLIC_WITH_TOOLS=ON -DFLIC_LIBFUZZER=ON \
	  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" >/dev/null
	cmake --build build/fuzz -j $(JOBS) --target $(FUZZ_TARGETS)
	mkdir -p build/fuzz/findings
	for t in $(FUZZ_TARGETS); do \
	  mkdir -p build/fuzz/corpus/$$t && cp fuzz/corpus/$$t/* build/fuzz/corpus/$$t/ && \
	  cp ../shared/samples/*.fl? ../shared/samples/*.FL? ../shared/samples/bad/* build/fuzz/corpus/$$t/ 2>/dev/null; \
	  (cd build/fuzz && ASAN_OPTIONS=allocator_may_return_null=1 ./$$t -max_total_time=$(FUZZ_SECONDS) \
	    -rss_limit_mb=4096 -artifact_prefix=findings/$$t- $(FUZZ_FLAGS) corpus/$$t; \
	    r=$$?; [ $$r -eq 0 ] || [ $$r -eq 77 ]) || exit 1; \
	  echo "$$t: $$(ls build/fuzz/findings | grep -c "^$$t-") inputs in build/fuzz/findings"; \
	done

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
