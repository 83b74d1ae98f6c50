# tv_library_sources(OUT TARGET...): the source files of the given targets
# with absolute paths, so that the one library installed for other programs
# is built from exactly the sources of the build's own targets.
function(tv_library_sources out)
  set(files)
  foreach(t ${ARGN})
    get_target_property(src ${t} SOURCES)
    get_target_property(dir ${t} SOURCE_DIR)
    foreach(s ${src})
      if(IS_ABSOLUTE ${s})
        list(APPEND files ${s})
      else()
        list(APPEND files ${dir}/${s})
      endif()
    endforeach()
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()
