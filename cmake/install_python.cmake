# Installs the Python package flic where the system's Python looks for the packages of the
# install prefix: lib/pythonX.Y/dist-packages for Debian's Python (its sys.path holds
# /usr/local/lib/pythonX.Y/dist-packages), lib/pythonX.Y/site-packages for others. The Python
# asked is Debian's /usr/bin/python3 where it exists, else python3 on the PATH; without one the
# package goes to lib/python3/dist-packages, with a note. Runs at install time, with
# FLIC_PYTHON_PACKAGE_DIR (an override, empty to ask), FLIC_SOURCE_DIR and FLIC_LIBDIR set.
set(package_dir "${FLIC_PYTHON_PACKAGE_DIR}")
if(NOT package_dir)
  find_program(flic_install_python python3 PATHS /usr/bin NO_DEFAULT_PATH)
  find_program(flic_install_python python3)
  if(flic_install_python)
    execute_process(
      COMMAND ${flic_install_python} -c [=[
import sys
version = "%d.%d" % sys.version_info[:2]
local = "/usr/local/lib/python%s/dist-packages" % version
print("lib/python%s/%s" % (version, "dist-packages" if local in sys.path else "site-packages"))
]=]
      OUTPUT_VARIABLE package_dir OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      set(package_dir "")
    endif()
  endif()
  if(NOT package_dir)
    set(package_dir lib/python3/dist-packages)
    message(STATUS "No python3 found: the Python package goes to ${package_dir}; set PYTHONPATH "
                   "to that folder of the prefix to use it")
  endif()
endif()

set(prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
file(INSTALL ${FLIC_SOURCE_DIR}/python/flic DESTINATION ${prefix}/${package_dir}
     FILES_MATCHING PATTERN "*.py" PATTERN "__pycache__" EXCLUDE)
# Where the installed package finds libflic, relative to itself.
file(RELATIVE_PATH to_lib /${package_dir}/flic /${FLIC_LIBDIR})
file(WRITE ${prefix}/${package_dir}/flic/_installed.py
     "# Written by the install: the folder of libflic, relative to this package.\n"
     "LIBRARY_DIR = \"${to_lib}\"\n")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES ${prefix}/${package_dir}/flic/_installed.py)
message(STATUS "Python package: ${prefix}/${package_dir}/flic")
