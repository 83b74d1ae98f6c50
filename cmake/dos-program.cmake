# tintorvanel_dos_program(TARGET SOURCES... [WEB [WEB_PACKAGE PREFIX] [OUTPUT_DIR DIR]
#                         [LINKS "Label=url"...]]
#                         [OUTPUT_NAME NAME] [CYCLES N] [INCLUDES DIR...]
#                         [DEFINES NAME[=V]...])
#
# Builds a DOS program from its own C and C++ files, as they stand, with
# tintorvanel-cc (docs/dos-cc.md): TARGET makes the program NAME (TARGET by
# default) in the current binary folder, or with WEB the page folder NAME/
# (NAME/NAME.html) on the web build of Tintorvanel installed in PREFIX
# (WEB_PACKAGE, or the variable TINTORVANEL_WEB_PREFIX); OUTPUT_DIR puts
# NAME.html and its files in DIR instead (a folder of several pages, such as
# a gallery), and LINKS puts links to other pages beside its screen.
# Sources are taken relative to the current source folder, their names as
# the program's makefile gave them (any case); INCLUDES are -I
# folders, DEFINES -D macros, CYCLES the clock the program's work is paid at
# (cycles a millisecond; the command's default otherwise).  The command is
# TINTORVANEL_CC: the build tree's own, or the installed package's.
function(tintorvanel_dos_program target)
  cmake_parse_arguments(D "WEB" "OUTPUT_NAME;CYCLES;WEB_PACKAGE;OUTPUT_DIR" "INCLUDES;DEFINES;LINKS" ${ARGN})
  if(NOT TINTORVANEL_CC)
    message(FATAL_ERROR "tintorvanel_dos_program(${target}): no build command: set TINTORVANEL_CC to tintorvanel-cc")
  endif()
  if(NOT D_WEB_PACKAGE AND TINTORVANEL_WEB_PREFIX)
    set(D_WEB_PACKAGE ${TINTORVANEL_WEB_PREFIX})
  endif()
  if(NOT D_OUTPUT_NAME)
    set(D_OUTPUT_NAME ${target})
  endif()
  if(NOT D_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tintorvanel_dos_program(${target}): no source files")
  endif()
  set(sources)
  set(depends)
  foreach(s ${D_UNPARSED_ARGUMENTS})
    get_filename_component(a ${s} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND sources ${a})
    # The build depends on the file the name stands for in any case (the
    # command finds 8.3 names too).
    if(EXISTS ${a})
      list(APPEND depends ${a})
    else()
      get_filename_component(dir ${a} DIRECTORY)
      get_filename_component(want ${a} NAME)
      string(TOUPPER "${want}" want)
      file(GLOB entries LIST_DIRECTORIES false ${dir}/*)
      foreach(e ${entries})
        get_filename_component(n ${e} NAME)
        string(TOUPPER "${n}" n)
        if(n STREQUAL want)
          list(APPEND depends ${e})
        endif()
      endforeach()
    endif()
  endforeach()
  set(args)
  foreach(i ${D_INCLUDES})
    get_filename_component(a ${i} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND args -I ${a})
  endforeach()
  foreach(d ${D_DEFINES})
    list(APPEND args -D ${d})
  endforeach()
  if(D_CYCLES)
    list(APPEND args --cycles ${D_CYCLES})
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${D_OUTPUT_NAME})
  if(D_WEB)
    if(D_OUTPUT_DIR)
      get_filename_component(out ${D_OUTPUT_DIR} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
    endif()
    list(APPEND args --web ${out} -o ${D_OUTPUT_NAME})
    foreach(l ${D_LINKS})
      list(APPEND args --web-link ${l})
    endforeach()
    if(D_WEB_PACKAGE)
      list(APPEND args --web-package ${D_WEB_PACKAGE})
    endif()
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${D_OUTPUT_NAME}.web-stamp)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${TINTORVANEL_CC} ${sources} ${args}
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS ${depends} ${TINTORVANEL_CC_DEPENDS}
      COMMENT "tintorvanel-cc: page ${D_OUTPUT_NAME}" VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${stamp})
  else()
    add_custom_command(OUTPUT ${out}
      COMMAND ${TINTORVANEL_CC} ${sources} ${args} -o ${out}
      DEPENDS ${depends} ${TINTORVANEL_CC_DEPENDS}
      COMMENT "tintorvanel-cc: ${D_OUTPUT_NAME}" VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${out})
  endif()
endfunction()
