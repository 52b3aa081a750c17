# Fuzz targets: a replay program per target runs its corpus (fuzz/corpus/<target>) and the real
# and malformed samples as a regression run in every test run; with FLIC_LIBFUZZER (clang) the
# same targets are built as libFuzzer programs.
option(FLIC_LIBFUZZER "Build libFuzzer programs (needs clang)" OFF)
if(FLIC_LIBFUZZER)
  # The stand-in kernel is not what is fuzzed: it keeps the sanitizers but gives the engine no
  # coverage. Its comparisons (colour searches, resampling) would otherwise be most of each run
  # and steer the engine towards kernel paths the host's own kernel does not share.
  target_compile_options(qkernel PRIVATE -fno-sanitize=fuzzer-no-link)
  if(TARGET flic_kernel_objects)
    target_compile_options(flic_kernel_objects PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
endif()
flic_objects_up_to(api fuzz_objects)
foreach(source ${FUZZ_TARGETS})
  get_filename_component(name ${source} NAME_WE)
  # The module's targets drive its exports over the stand-in kernel; libflic's links the
  # library as a program does; the image readers' links the tool's objects.
  if(name STREQUAL "libflic_fuzz")
    if(NOT TARGET libflic_static)
      continue()
    endif()
    set(objects "")
    set(libraries libflic_static)
  elseif(name STREQUAL "image_fuzz")
    # The tool's image readers, with the tool's own objects.
    if(NOT TARGET flic_tool_objects)
      continue()
    endif()
    set(objects $<TARGET_OBJECTS:flic_tool_objects>)
    set(libraries ${FLIC_TOOL_LIBRARIES})
  else()
    set(objects ${fuzz_objects})
    set(libraries qkernel)
  endif()
  add_executable(${name}_replay ${source} fuzz/replay_main.cpp ${objects})
  flic_warnings(${name}_replay)
  target_link_libraries(${name}_replay PRIVATE ${libraries})
  add_test(NAME ${name}_replay
           COMMAND ${name}_replay ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name} ${FLIC_SAMPLES_DIR})
  if(FLIC_LIBFUZZER)
    add_executable(${name} ${source} ${objects})
    flic_warnings(${name})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${libraries})
  endif()
endforeach()
