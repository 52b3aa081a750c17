#!/usr/bin/env bash
# Installs what a make target needs on a fresh Debian machine: when run as root it installs the
# missing packages with apt-get; otherwise it prints the apt-get line to run and stops.
#   scripts/bootstrap.sh demo    the module and the flic command: the compiler, cmake, libpng,
#                                giflib, libimagequant, libwebp, xxHash's header
#   scripts/bootstrap.sh build   (the default) also GoogleTest, Google Benchmark and libsndfile
#                                (flic audio): make, make bench
#   scripts/bootstrap.sh test    also the programs the tests run (ffmpeg, Pillow, strace, venv,
#                                gifsicle, pytest), the i386 compiler and the Windows cross build
#                                (MinGW-w64, and Wine's 32-bit half from the i386 architecture),
#                                emscripten, Node and the browser the page's tests drive (chromium,
#                                chromium-driver, python3-selenium)
#   scripts/bootstrap.sh i386    build, and the i386 compiler: make test-i386
#   scripts/bootstrap.sh win32   build, and the Windows cross build: make test-win32
#   scripts/bootstrap.sh web     emscripten and Node: make web (the page in build/web/)
# The test target also installs the desktop hosts' libraries and programs (gdk-pixbuf with its
# thumbnailer and loaders query, the MIME database's tools, Qt 6), optional like the Windows set:
# without them the desktop hosts are not built and their tests are left out.
# Without the Windows packages the Windows tests are skipped, so a user who is not root is only
# told how to install them.
set -euo pipefail

target="${1:-build}"
demo_packages=(cmake make g++ pkg-config libpng-dev libimagequant-dev libgif-dev libwebp-dev
               libxxhash-dev)
build_packages=(googletest libgtest-dev libbenchmark-dev libsndfile1-dev)
reader_packages=(ffmpeg gifsicle python3 python3-pil python3-numpy python3-pytest strace python3-venv
                 python3-setuptools python3-wheel)
i386_packages=(g++-multilib)
windows_packages=(g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386)
web_packages=(emscripten nodejs)
browser_packages=(chromium chromium-driver python3-selenium)
desktop_packages=(libgdk-pixbuf-2.0-dev libgdk-pixbuf2.0-bin shared-mime-info qt6-base-dev)

case "$target" in
  demo) packages=("${demo_packages[@]}"); optional=() ;;
  build) packages=("${demo_packages[@]}" "${build_packages[@]}"); optional=() ;;
  i386) packages=("${demo_packages[@]}" "${build_packages[@]}" "${i386_packages[@]}"); optional=() ;;
  win32) packages=("${demo_packages[@]}" "${build_packages[@]}"); optional=("${windows_packages[@]}") ;;
  web) packages=(cmake make libxxhash-dev "${web_packages[@]}"); optional=() ;;
  test)
    packages=("${demo_packages[@]}" "${build_packages[@]}" "${reader_packages[@]}" "${i386_packages[@]}")
    optional=("${windows_packages[@]}" "${web_packages[@]}" "${browser_packages[@]}"
              "${desktop_packages[@]}")
    ;;
  *)
    echo "bootstrap: unknown target '$target' (demo, build, test, i386, win32 or web)" >&2
    exit 2
    ;;
esac

missing_of() {
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      echo "$p"
    fi
  done
}
mapfile -t missing < <(missing_of "${packages[@]}")
mapfile -t missing_optional < <(missing_of "${optional[@]}")
[ ${#missing[@]} -eq 0 ] && [ ${#missing_optional[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  if [ ${#missing[@]} -ne 0 ]; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Run as root: apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  echo "Windows build and page tests skipped where these are missing; as root: dpkg --add-architecture i386 && apt-get update &&" \
       "apt-get install -y --no-install-recommends ${missing_optional[*]}" >&2
  exit 0
fi

all=("${missing[@]}" "${missing_optional[@]}")
# One line for the set; apt's own output goes to a log that is shown only when it fails.
echo "bootstrap ($target): installing ${all[*]}"
export DEBIAN_FRONTEND=noninteractive
log="$(mktemp "${TMPDIR:-/tmp}/flic-bootstrap.XXXXXX")"
trap 'rm -f "$log"' EXIT
if ! {
  if [[ " ${all[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  apt-get update -qq && apt-get install -y --no-install-recommends "${all[@]}"
} >"$log" 2>&1; then
  cat "$log" >&2
  echo "bootstrap ($target): apt-get failed (its output is above)" >&2
  exit 1
fi
