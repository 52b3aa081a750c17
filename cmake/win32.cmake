# 32-bit Windows: the module as a DLL whose exports and ordinals come from host/exports.def, the
# stand-in kernel as a DLL of its own that the module imports its services from, and the test
# programs run under Wine a few processes per program, not one per test.
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
  message(FATAL_ERROR "the Windows build is the 32-bit one (cmake/mingw-i686.cmake)")
endif()

# The command-line tool, the benchmarks and the fuzz drivers are Linux programs.
set(FLIC_WITH_TOOLS OFF)

# Wine maps the root of the Linux file system to drive Z:.
get_filename_component(flic_samples_real "${FLIC_SAMPLES_DIR}" REALPATH)
set(FLIC_TARGET_SAMPLES_DIR "Z:${flic_samples_real}")
set(FLIC_TARGET_BUILD_DIR "Z:${CMAKE_BINARY_DIR}")
set(FLIC_TARGET_TESTS_DIR "Z:${CMAKE_SOURCE_DIR}/tests")

set(CMAKE_SHARED_LIBRARY_PREFIX "")

function(flic_win32_module target)
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/host/exports.def)
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
endfunction()

# Test files that reach into the ELF dynamic linker (symbol interposition) stay Linux-only.
function(flic_win32_test_sources list_name)
  set(kept "")
  foreach(source ${${list_name}})
    get_filename_component(base "${source}" NAME)
    if(NOT base STREQUAL "save_release_order_test.cpp")
      list(APPEND kept "${source}")
    endif()
  endforeach()
  set(${list_name} ${kept} PARENT_SCOPE)
endfunction()

# A private Wine prefix in the build folder, made once before the programs run; no display,
# no Wine messages, no offer to install browser or .NET runtimes.
set(FLIC_WINE_ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix" "WINEDEBUG=-all"
                          "WINEDLLOVERRIDES=mscoree,mshtml=" "DISPLAY=")
add_test(NAME win32_wine_prefix COMMAND wineboot --init)
set_tests_properties(win32_wine_prefix PROPERTIES ENVIRONMENT "${FLIC_WINE_ENVIRONMENT}"
                                                  FIXTURES_SETUP wine_prefix)

# Wine's file calls wait on its server more than they compute, so each program runs as a few
# shards side by side: no more shards than the program has tests (counted from its sources; a
# parameterised test gives at least one), so that every shard runs some, and a shard that runs
# none fails.
set(FLIC_WINE_SHARDS 4 CACHE STRING "Processes each test program is split into under Wine")
function(flic_win32_test target sources)
  set(tests 0)
  foreach(source ${sources})
    file(STRINGS ${source} declared REGEX "^(TEST|TEST_F|TEST_P)\\(")
    list(LENGTH declared count)
    math(EXPR tests "${tests} + ${count}")
  endforeach()
  set(shards ${FLIC_WINE_SHARDS})
  if(tests LESS shards)
    set(shards ${tests})
  endif()
  if(shards LESS 1)
    message(FATAL_ERROR "${target}: no TEST, TEST_F or TEST_P in its sources")
  endif()
  math(EXPR last "${shards} - 1")
  foreach(shard RANGE ${last})
    set(name win32_${target}_${shard})
    add_test(NAME ${name} COMMAND ${target} --gtest_brief=1 WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "${FLIC_WINE_ENVIRONMENT};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}"
      FAIL_REGULAR_EXPRESSION "\\[  PASSED  \\] 0 tests"
      FIXTURES_REQUIRED wine_prefix)
  endforeach()
endfunction()

# The DLL's export table: exactly the entry and the six operations, at their ordinals.
find_program(FLIC_MINGW_OBJDUMP NAMES i686-w64-mingw32-objdump REQUIRED)
add_test(NAME win32_module_export_table
         COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-dll-exports.sh ${FLIC_MINGW_OBJDUMP}
                 $<TARGET_FILE:flicfilter>)
