# Installs the build into a scratch prefix, moves the installed tree elsewhere (so that nothing
# can lean on the prefix it was installed to), and then:
#  - runs the installed flic, which must find its module and kernel inside the moved tree;
#  - builds the small host against the moved tree with find_package(FlicFilter) and loads a page;
#  - builds it again with the flags of the pkg-config file and loads a page.
#  - builds the C player against the moved tree with find_package(Flic) (shared and static) and
#    with pkg-config, and compares page 5 with the page that the installed flic exports;
#  - imports the installed Python package from the moved tree, found as Python finds the
#    packages of /usr/local, and reads the same page;
#  - installs the Python package from a build configured without Python, and imports it.
# Arguments: BUILD_DIR SOURCE_DIR SAMPLE GENERATOR CXX LIBDIR BINDIR, and CC and PYTHON for
# libflic.
set(work ${BUILD_DIR}/install-test)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${work}/staged)
file(RENAME ${work}/staged ${work}/moved)
set(prefix ${work}/moved)

foreach(installed ${BINDIR}/flic ${LIBDIR}/libflicfilter.so ${LIBDIR}/libqkernel.so
        include/flicfilter/host/records.h include/flicfilter/host/kernel.h
        include/flicfilter/host/result.h include/flicfilter/host/exports.h
        ${LIBDIR}/cmake/FlicFilter/FlicFilterConfig.cmake ${LIBDIR}/pkgconfig/flicfilter.pc
        share/man/man1/flic.1)
  if(NOT EXISTS ${prefix}/${installed})
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()

# The tool's libraries resolve inside the moved tree, through its relative run path.
run(ldd ${prefix}/${BINDIR}/flic)
if(NOT last_output MATCHES "libqkernel.so => ${prefix}/")
  message(FATAL_ERROR "installed flic does not take its kernel from its tree:\n${last_output}")
endif()
if(last_output MATCHES "${BUILD_DIR}/lib")
  message(FATAL_ERROR "installed flic still names the build folder:\n${last_output}")
endif()
# Run from another directory: neither the current folder nor the build helps it.
run(${prefix}/${BINDIR}/flic info ${SAMPLE} WORKING_DIRECTORY ${work})
if(NOT last_output MATCHES "FLC")
  message(FATAL_ERROR "installed flic info printed:\n${last_output}")
endif()

# A host built against the package config.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install -B ${work}/host -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${work}/host)
run(${work}/host/small_host ${SAMPLE} 5)
if(NOT last_output MATCHES "result 1: page 5 of 27, ")
  message(FATAL_ERROR "small host (CMake package) printed:\n${last_output}")
endif()
set(cmake_host_output "${last_output}")

# The same host built with the flags of the pkg-config file.
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
run(pkg-config --cflags --libs flicfilter)
string(STRIP "${last_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${CXX} -std=c++20 -Wall -Wextra -Werror ${SOURCE_DIR}/tests/install/small_host.cpp ${flags}
    -Wl,-rpath,${prefix}/${LIBDIR} -o ${work}/small_host_pc)
run(${work}/small_host_pc ${SAMPLE} 5)
if(NOT last_output STREQUAL cmake_host_output)
  message(FATAL_ERROR "pkg-config host printed:\n${last_output}\nCMake host:\n${cmake_host_output}")
endif()
message(STATUS "installed tree works: ${last_output}")

if(NOT CC)
  return()
endif()
foreach(installed include/flic/flic.h ${LIBDIR}/libflic.so ${LIBDIR}/libflic.a
        ${LIBDIR}/cmake/Flic/FlicConfig.cmake ${LIBDIR}/pkgconfig/flic.pc
        )
  if(NOT EXISTS ${prefix}/${installed})
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()

# Page 5 as the installed flic exports it, as indices and palette.
run(${prefix}/${BINDIR}/flic export ${SAMPLE} ${work}/exported --pages 5 --quiet)
run(${PYTHON} ${SOURCE_DIR}/tests/install/page_bytes.py png ${work}/exported/page-0005.png
    ${work}/exported.raw)

function(same_page raw what)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${raw} ${work}/exported.raw
                  RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${what}: page 5 differs from what flic export wrote")
  endif()
endfunction()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/player -B ${work}/player -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${CC} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${work}/player)
foreach(kind shared static)
  run(${work}/player/player_${kind} ${SAMPLE} 5 ${work}/player_${kind}.raw)
  same_page(${work}/player_${kind}.raw "C player (CMake, ${kind})")
endforeach()
run(ldd ${work}/player/player_shared)
if(NOT last_output MATCHES "libflic.so.1 => ${prefix}/")
  message(FATAL_ERROR "the player does not take libflic from the moved tree:\n${last_output}")
endif()

run(pkg-config --cflags --libs flic)
string(STRIP "${last_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${CC} -std=c99 -Wall -Wextra -Wpedantic -Werror ${SOURCE_DIR}/tests/install/player.c ${flags}
    -Wl,-rpath,${prefix}/${LIBDIR} -o ${work}/player_pc)
run(${work}/player_pc ${SAMPLE} 5 ${work}/player_pc.raw)
same_page(${work}/player_pc.raw "C player (pkg-config)")

# The installed Python package, found by the system's Python as it finds the packages of
# /usr/local (the folders of its sys.path under /usr/local, here under the moved tree), with no
# hint where libflic is: it finds the library of its own tree.
set(ENV{PYTHONDONTWRITEBYTECODE} 1)
unset(ENV{FLIC_LIBRARY})
unset(ENV{PYTHONPATH})
function(python_path_of prefix out)
  execute_process(
    COMMAND ${PYTHON} -c
            "import sys; print(':'.join(p.replace('/usr/local', sys.argv[1], 1) for p in sys.path if p.startswith('/usr/local/')))"
            ${prefix}
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT path)
    message(FATAL_ERROR "${PYTHON} searches no folder under /usr/local")
  endif()
  set(${out} ${path} PARENT_SCOPE)
endfunction()
python_path_of(${prefix} python_path)
set(ENV{PYTHONPATH} ${python_path})
run(${PYTHON} ${SOURCE_DIR}/tests/install/page_bytes.py flic ${SAMPLE} 5 ${work}/python.raw
    ${prefix}/)
same_page(${work}/python.raw "installed Python package")
message(STATUS "installed libflic works: C player and Python package read page 5 as flic exports it")

# A build configured before Python was on the machine (no Python for the configure to find)
# still installs the package where Python looks: the install asks Python, not the configure.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${work}/configured-without-python -G ${GENERATOR}
    -DFLIC_PYTHON=${work}/no-python-here -DFLIC_WITH_TOOLS=OFF -DFLIC_GOOGLETEST_DIR=${work}/none)
run(${CMAKE_COMMAND} --install ${work}/configured-without-python --component python
    --prefix ${work}/late)
python_path_of(${work}/late python_path)
set(ENV{PYTHONPATH} ${python_path})
set(ENV{FLIC_LIBRARY} ${BUILD_DIR}/libflic.so.1)
run(${PYTHON} -c "import flic, sys; sys.exit(not flic.__file__.startswith('${work}/late/'))")
unset(ENV{FLIC_LIBRARY})
message(STATUS "a build configured without Python installs the package where Python finds it")

# The README's C example, built with the README's commands as written against the moved tree,
# whose lib/ the loader does not search: once with the shared library, found through the run
# path, and once linked statically.
file(READ ${SOURCE_DIR}/README.md readme)
string(REGEX MATCH "<!-- pages.c: [^\n]*\n```c\n(.*)\n```\n" example "${readme}")
string(REGEX REPLACE "\n```.*" "" example "${CMAKE_MATCH_1}")
string(REGEX MATCH "<!-- pages.c build -->\n```sh\n([^`]*)```" commands "${readme}")
set(commands "${CMAKE_MATCH_1}")
if(NOT example OR NOT commands)
  message(FATAL_ERROR "the README's C example or its build commands are not found")
endif()
file(MAKE_DIRECTORY ${work}/readme)
file(WRITE ${work}/readme/pages.c "${example}\n")
string(REPLACE "anim.flc" "${SAMPLE}" commands "${commands}")
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
unset(ENV{LD_LIBRARY_PATH})
execute_process(COMMAND sh -e -c "${commands}" WORKING_DIRECTORY ${work}/readme
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out MATCHES "320 x 200, 27 pages: success\n320 x 200, 27 pages: success")
  message(FATAL_ERROR "the README's C example (${status}):\n${commands}\n${out}\n${err}")
endif()
execute_process(COMMAND ldd ${work}/readme/pages-static OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT "${out}${err}" MATCHES "not a dynamic executable")
  message(FATAL_ERROR "the static link of the README's example loads libraries:\n${out}")
endif()
run(ldd ${work}/readme/pages)
if(NOT last_output MATCHES "libflic.so.1 => ${prefix}/")
  message(FATAL_ERROR "the README's example does not take libflic from the tree:\n${last_output}")
endif()
message(STATUS "the README's C example builds and runs, shared and static")
