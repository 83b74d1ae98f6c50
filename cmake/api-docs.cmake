# The API reference: Doxygen over the library's headers and the virtual PC's
# headers that programs use, with docs/api.md (the cheatsheet) as its front
# page (docs/Doxyfile.in).  The target api-docs, part of the default build
# when Doxygen is found, writes the HTML into <build>/docs/api/html, in the
# web build into the pages' folder (<build>/www/api, served at /api/), and
# Doxygen's XML beside it for the cheatsheet's test.  The install rules put
# the HTML under share/doc/tintorvanel/api.
find_package(Doxygen QUIET)
find_package(Python3 COMPONENTS Interpreter)

file(GLOB TV_API_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/gamelib/include/gamelib/*.h)
foreach(h dos files farptr machine backend headless script window options browser gif wav capture)
  list(APPEND TV_API_HEADERS ${PROJECT_SOURCE_DIR}/vpc/include/vpc/${h}.h)
endforeach()

# tv_doxyfile(FILE OUTPUT_DIR HTML_DIR WARN_AS_ERROR): the configuration for
# one run of Doxygen.
function(tv_doxyfile file output html warn_as_error)
  set(TV_API_OUTPUT ${output})
  set(TV_API_HTML ${html})
  set(TV_API_WARN_AS_ERROR ${warn_as_error})
  set(TV_API_INPUT "")
  foreach(h ${TV_API_HEADERS} ${PROJECT_SOURCE_DIR}/docs/api.md)
    string(APPEND TV_API_INPUT " \"${h}\"")
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${file} @ONLY)
endfunction()

set(TV_API_DIR ${PROJECT_BINARY_DIR}/docs/api)
if(EMSCRIPTEN)
  set(TV_API_HTML ${TV_WEB_OUTPUT_DIR}/api)
else()
  set(TV_API_HTML ${TV_API_DIR}/html)
endif()
tv_doxyfile(${PROJECT_BINARY_DIR}/docs/Doxyfile ${TV_API_DIR} ${TV_API_HTML} NO)
# The same configuration with every warning an error, for the test that no
# public name goes undocumented (tests/CMakeLists.txt).
set(TV_API_CHECK_DIR ${PROJECT_BINARY_DIR}/docs/api-check)
set(TV_API_CHECK_DOXYFILE ${PROJECT_BINARY_DIR}/docs/Doxyfile-check)
tv_doxyfile(${TV_API_CHECK_DOXYFILE} ${TV_API_CHECK_DIR} ${TV_API_CHECK_DIR}/html FAIL_ON_WARNINGS)

if(DOXYGEN_FOUND)
  add_custom_command(OUTPUT ${TV_API_DIR}/stamp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TV_API_DIR}
    COMMAND ${DOXYGEN_EXECUTABLE} ${PROJECT_BINARY_DIR}/docs/Doxyfile
    # Each routine's examples linked to where the package installs them.
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/api-example-links.py ${TV_API_HTML}
    COMMAND ${CMAKE_COMMAND} -E touch ${TV_API_DIR}/stamp
    DEPENDS ${TV_API_HEADERS} ${PROJECT_SOURCE_DIR}/docs/api.md ${PROJECT_SOURCE_DIR}/docs/Doxyfile.in
            ${PROJECT_SOURCE_DIR}/scripts/api-example-links.py
            ${PROJECT_SOURCE_DIR}/docs/api-narrow.css
    COMMENT "Writing the API reference (Doxygen)" VERBATIM)
  add_custom_target(api-docs ALL DEPENDS ${TV_API_DIR}/stamp)
else()
  message(STATUS "Doxygen not found: no API reference (Debian package doxygen)")
endif()
