# Installs the desktop hosts (the install's "desktop" component) into a scratch prefix, moves the
# tree elsewhere, and then:
#  - makes a loaders cache for the moved loader and the system's, and has gdk-pixbuf-thumbnailer,
#    run as the installed thumbnailer entry says, make a PNG of a sample through it;
#  - reads every page of every sample through QImageReader with QT_PLUGIN_PATH on the moved tree.
# Arguments: BUILD_DIR SAMPLE, and for the loader LOADER_DIR QUERY_LOADERS SYSTEM_LOADERS, for the
# plugin QT_PLUGIN_DIR TEST_QT. SYSTEM_LOADERS has '|' between the files.
set(work ${BUILD_DIR}/install-desktop-test)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${work}/staged --component desktop)
file(RENAME ${work}/staged ${work}/moved)
set(prefix ${work}/moved)

if(LOADER_DIR)
  set(loader ${prefix}/${LOADER_DIR}/libpixbufloader-flic.so)
  set(entry ${prefix}/share/thumbnailers/flic.thumbnailer)
  foreach(installed ${loader} ${entry})
    if(NOT EXISTS ${installed})
      message(FATAL_ERROR "not installed: ${installed}")
    endif()
  endforeach()
  string(REPLACE "|" ";" system_loaders "${SYSTEM_LOADERS}")
  run(${QUERY_LOADERS} ${loader} ${system_loaders})
  file(WRITE ${work}/loaders.cache "${last_output}")
  if(NOT last_output MATCHES "\"${loader}\"\n\"flic\"")
    message(FATAL_ERROR "the loaders cache does not name the installed loader:\n${last_output}")
  endif()

  # The command line the thumbnailer entry gives a file manager: size, input URI, output.
  file(STRINGS ${entry} exec REGEX "^Exec=")
  file(STRINGS ${entry} mime REGEX "^MimeType=")
  if(NOT mime MATCHES "=(.*;)?video/x-flic")
    message(FATAL_ERROR "the thumbnailer entry is not for video/x-flic: ${mime}")
  endif()
  string(REGEX REPLACE "^Exec=" "" exec "${exec}")
  separate_arguments(exec UNIX_COMMAND "${exec}")
  string(REPLACE "%s" "128" exec "${exec}")
  string(REPLACE "%u" "file://${SAMPLE}" exec "${exec}")
  string(REPLACE "%o" "${work}/thumbnail.png" exec "${exec}")
  run(${CMAKE_COMMAND} -E env GDK_PIXBUF_MODULE_FILE=${work}/loaders.cache ${exec})
  file(READ ${work}/thumbnail.png signature LIMIT 8 HEX)
  if(NOT signature STREQUAL "89504e470d0a1a0a")
    message(FATAL_ERROR "the thumbnailer wrote no PNG (${signature})")
  endif()
  message(STATUS "installed loader works: gdk-pixbuf-thumbnailer made ${work}/thumbnail.png")
endif()

if(QT_PLUGIN_DIR)
  if(NOT EXISTS ${prefix}/${QT_PLUGIN_DIR}/imageformats/libqflic.so)
    message(FATAL_ERROR "not installed: ${QT_PLUGIN_DIR}/imageformats/libqflic.so")
  endif()
  run(${CMAKE_COMMAND} -E env QT_PLUGIN_PATH=${prefix}/${QT_PLUGIN_DIR} QT_QPA_PLATFORM=offscreen
      ${TEST_QT} --gtest_filter=QtPlugin.ReadsEveryPageOfEverySample)
  message(STATUS "installed Qt plugin works: every page of every sample read through it")
endif()
