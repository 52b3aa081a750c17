# Installs the desktop hosts (the install's "desktop" component) into a scratch prefix, moves the
# tree elsewhere, and then:
#  - makes a loaders cache for the moved loader and the system's and a MIME database of the moved
#    tree, and has gdk-pixbuf-thumbnailer, run as the installed thumbnailer entry says, make a PNG
#    of a sample through them, and of a copy named .flx;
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
  set(mime ${prefix}/share/mime/packages/flic.xml)
  foreach(installed ${loader} ${entry} ${mime})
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

  # The moved tree's MIME database, which names .flx files too.
  run(update-mime-database ${prefix}/share/mime)
  run(${CMAKE_COMMAND} -E copy ${SAMPLE} ${work}/anim.flx)

  # The command line the thumbnailer entry gives a file manager: size, input URI, output.
  file(STRINGS ${entry} exec REGEX "^Exec=")
  file(STRINGS ${entry} types REGEX "^MimeType=")
  if(NOT types MATCHES "=(.*;)?video/x-flic")
    message(FATAL_ERROR "the thumbnailer entry is not for video/x-flic: ${types}")
  endif()
  string(REGEX REPLACE "^Exec=" "" exec "${exec}")
  separate_arguments(exec UNIX_COMMAND "${exec}")
  foreach(input ${SAMPLE} ${work}/anim.flx)
    get_filename_component(name ${input} NAME)
    set(command "${exec}")
    string(REPLACE "%s" "128" command "${command}")
    string(REPLACE "%u" "file://${input}" command "${command}")
    string(REPLACE "%o" "${work}/${name}.png" command "${command}")
    run(${CMAKE_COMMAND} -E env GDK_PIXBUF_MODULE_FILE=${work}/loaders.cache
        XDG_DATA_DIRS=${prefix}/share:/usr/local/share:/usr/share ${command})
    file(READ ${work}/${name}.png signature LIMIT 8 HEX)
    if(NOT signature STREQUAL "89504e470d0a1a0a")
      message(FATAL_ERROR "the thumbnailer wrote no PNG of ${name} (${signature})")
    endif()
  endforeach()
  message(STATUS "installed loader works: gdk-pixbuf-thumbnailer made PNGs in ${work}")
endif()

if(QT_PLUGIN_DIR)
  if(NOT EXISTS ${prefix}/${QT_PLUGIN_DIR}/imageformats/libqflic.so)
    message(FATAL_ERROR "not installed: ${QT_PLUGIN_DIR}/imageformats/libqflic.so")
  endif()
  run(${CMAKE_COMMAND} -E env QT_PLUGIN_PATH=${prefix}/${QT_PLUGIN_DIR} QT_QPA_PLATFORM=offscreen
      ${TEST_QT} --gtest_filter=QtPlugin.ReadsEveryPageOfEverySample)
  message(STATUS "installed Qt plugin works: every page of every sample read through it")
endif()
