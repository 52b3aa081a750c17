# Installing on Linux: the module and the stand-in kernel in lib/, flic in bin/ with its manual
# page, the host headers, a CMake package (find_package(FlicFilter)) and a pkg-config file.
# Installed programs and libraries find each other through run paths relative to themselves, so
# the tree works wherever it is unpacked.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(FLIC_VERSION ${PROJECT_VERSION})
set(FLIC_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/flicfilter)
set(FLIC_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/FlicFilter)
file(RELATIVE_PATH flic_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
file(RELATIVE_PATH flic_pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" flic_pc_to_prefix "${flic_pc_to_prefix}")

set_target_properties(qkernel flicfilter PROPERTIES INSTALL_RPATH "$ORIGIN")
foreach(library qkernel flicfilter)
  target_include_directories(${library} INTERFACE
                             $<INSTALL_INTERFACE:${FLIC_INSTALL_INCLUDEDIR}>)
endforeach()
install(TARGETS qkernel flicfilter EXPORT FlicFilterTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

# What a host compiles against: the records, the kernel services, the exports, the result codes.
install(FILES host/call_convention.h host/exports.h host/kernel.h host/records.h host/result.h
        DESTINATION ${FLIC_INSTALL_INCLUDEDIR}/host)

if(TARGET flic)
  set_target_properties(flic PROPERTIES INSTALL_RPATH "$ORIGIN/${flic_bin_to_lib}")
  target_compile_definitions(flic PRIVATE FLIC_MODULE_RELATIVE_DIR="${flic_bin_to_lib}")
  install(TARGETS flic RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES tools/flic.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  add_test(NAME man_page_commands
           COMMAND ${CMAKE_COMMAND} -DFLIC=$<TARGET_FILE:flic>
                   -DMAN_PAGE=${CMAKE_SOURCE_DIR}/tools/flic.1
                   -P ${CMAKE_SOURCE_DIR}/tests/install/man_page_test.cmake)
endif()

# The bootstrap prints a line for what it installs, and apt's output only when apt fails.
add_test(NAME bootstrap_output
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/bootstrap_test.sh
                 ${CMAKE_SOURCE_DIR}/scripts/bootstrap.sh)

install(EXPORT FlicFilterTargets NAMESPACE FlicFilter:: DESTINATION ${FLIC_INSTALL_CMAKEDIR})
configure_package_config_file(cmake/FlicFilterConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/FlicFilterConfig.cmake
                              INSTALL_DESTINATION ${FLIC_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/FlicFilterConfigVersion.cmake
                                 VERSION ${FLIC_VERSION} COMPATIBILITY SameMajorVersion)
configure_file(cmake/flicfilter.pc.in ${CMAKE_BINARY_DIR}/flicfilter.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/FlicFilterConfig.cmake
              ${CMAKE_BINARY_DIR}/FlicFilterConfigVersion.cmake
        DESTINATION ${FLIC_INSTALL_CMAKEDIR})
install(FILES ${CMAKE_BINARY_DIR}/flicfilter.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# libflic, the C API: lib/libflic.so and lib/libflic.a, include/flic/flic.h, a CMake package
# (find_package(Flic): Flic::flic, Flic::flic_static) and flic.pc. The Python package goes where
# the system's Python looks for packages of this prefix (lib/pythonX.Y/dist-packages on Debian),
# and finds the library through the relative path the install writes beside it.
if(TARGET libflic_shared)
  set(FLIC_C_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Flic)
  set_target_properties(libflic_shared PROPERTIES INSTALL_RPATH "$ORIGIN")
  foreach(library libflic_shared libflic_static)
    target_include_directories(${library} INTERFACE
                               $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  endforeach()
  install(TARGETS libflic_shared libflic_static EXPORT FlicTargets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES include/flic/flic.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/flic)
  install(EXPORT FlicTargets NAMESPACE Flic:: DESTINATION ${FLIC_C_INSTALL_CMAKEDIR})
  configure_package_config_file(cmake/FlicConfig.cmake.in ${CMAKE_BINARY_DIR}/FlicConfig.cmake
                                INSTALL_DESTINATION ${FLIC_C_INSTALL_CMAKEDIR})
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/FlicConfigVersion.cmake
                                   VERSION ${FLIC_VERSION} COMPATIBILITY SameMajorVersion)
  configure_file(cmake/flic.pc.in ${CMAKE_BINARY_DIR}/flic.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/FlicConfig.cmake ${CMAKE_BINARY_DIR}/FlicConfigVersion.cmake
          DESTINATION ${FLIC_C_INSTALL_CMAKEDIR})
  install(FILES ${CMAKE_BINARY_DIR}/flic.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

  # The folder is asked of the system's Python when the install runs, not when the build is
  # configured: a build configured before Python was installed still installs the package where
  # Python will look. FLIC_PYTHON_PACKAGE_DIR (relative to the prefix) overrides the question.
  unset(FLIC_PYTHON_INSTALL_DIR CACHE)  # the value earlier configures froze
  set(FLIC_PYTHON_PACKAGE_DIR "" CACHE STRING
      "Where the Python package flic is installed, relative to the prefix (empty: ask Python)")
  install(CODE "set(FLIC_PYTHON_PACKAGE_DIR \"${FLIC_PYTHON_PACKAGE_DIR}\")
                set(FLIC_SOURCE_DIR \"${CMAKE_SOURCE_DIR}\")
                set(FLIC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")"
          COMPONENT python)
  install(SCRIPT cmake/install_python.cmake COMPONENT python)
endif()

# pip install of python/ into a fresh virtual environment, then the README's Python example.
if(TARGET libflic_shared AND FLIC_PYTHON AND CMAKE_SIZEOF_VOID_P EQUAL 8 AND NOT FLIC_SANITIZE)
  get_filename_component(flic_pip_sample "${FLIC_SAMPLES_DIR}/pillow_2422.flc" REALPATH)
  add_test(NAME python_pip_install
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/pip_install_test.sh ${CMAKE_SOURCE_DIR}
                   ${CMAKE_BINARY_DIR}/pip-install-test ${flic_pip_sample} ${FLIC_PYTHON})
endif()

# Install into a scratch prefix, move the tree, then build a small host against the moved
# package with CMake and with pkg-config and load a page; run the installed flic too. Only the
# plain native build: sanitizer and -m32 flags would not reach the small host.
if(FLIC_WITH_TOOLS AND TARGET flic AND NOT FLIC_SANITIZE)
  get_filename_component(flic_install_sample "${FLIC_SAMPLES_DIR}/pillow_2422.flc" REALPATH)
  add_test(NAME install_tree
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
                   -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DSAMPLE=${flic_install_sample}
                   -DGENERATOR=${CMAKE_GENERATOR} -DCXX=${CMAKE_CXX_COMPILER}
                   -DLIBDIR=${CMAKE_INSTALL_LIBDIR} -DBINDIR=${CMAKE_INSTALL_BINDIR}
                   -DCC=$<$<TARGET_EXISTS:libflic_shared>:${CMAKE_C_COMPILER}>
                   -DPYTHON=${FLIC_PYTHON}
                   -P ${CMAKE_SOURCE_DIR}/tests/install/install_test.cmake)
endif()
