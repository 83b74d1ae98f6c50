# The test command's steps beyond this tree's own tests, as ctest tests
# (TV_SUITE, on in the tests preset; ./run-tests runs them all through the
# workflow preset run-tests).  Labels pick groups:
#
#   unit        this tree's unit and headless tests (tests/CMakeLists.txt)
#   sanitizers  the sanitizers preset's tree built, and its tests run
#   fuzz        the fuzzers preset's tree built, every target for 20 s
#   window      the end-to-end scripts of tests/e2e in a real X window (Xvfb)
#   web         the pages and the gallery built (emscripten) and tested in
#               headless Chromium
#   package     the Debian package and the installed library's parts
#   tutorial    docs/tutorial.md done as a reader does it
#
# The builds of the other trees are fixtures: `ctest -L fuzz` builds the
# fuzzers first, `ctest -L web` the pages.  A step that runs TV_JOBS jobs
# (builds, nested test runs) takes as many of ctest's slots (PROCESSORS), so
# that `ctest -j N` never runs more than N jobs at a time.  Run with
# `ctest -j N`, the groups run side by side.
# TV_JOBS when the tree is configured (./run-tests configures it afresh) says
# how many slots a step of many jobs takes; the steps read TV_JOBS from
# ctest's environment when they run.
set(TV_SUITE_JOBS $ENV{TV_JOBS})
if(NOT TV_SUITE_JOBS)
  cmake_host_system_information(RESULT TV_SUITE_JOBS QUERY NUMBER_OF_LOGICAL_CORES)
endif()
set(_suite ${CMAKE_CURRENT_SOURCE_DIR}/suite.sh)
set(_web ${PROJECT_SOURCE_DIR}/build-web-test)

# tv_suite_step(NAME LABEL LABEL [SETUP fixture] [REQUIRES fixture...]
#               [PROCESSORS n] [TIMEOUT s] [ENVIRONMENT var=value...] COMMAND ...)
function(tv_suite_step name)
  cmake_parse_arguments(S "" "LABEL;SETUP;PROCESSORS;TIMEOUT" "REQUIRES;ENVIRONMENT;COMMAND" ${ARGN})
  add_test(NAME ${name} COMMAND ${S_COMMAND})
  set_tests_properties(${name} PROPERTIES LABELS ${S_LABEL} ENVIRONMENT "${S_ENVIRONMENT}")
  if(S_SETUP)
    set_tests_properties(${name} PROPERTIES FIXTURES_SETUP ${S_SETUP})
  endif()
  if(S_REQUIRES)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${S_REQUIRES}")
  endif()
  if(S_PROCESSORS)
    set_tests_properties(${name} PROPERTIES PROCESSORS ${S_PROCESSORS})
  endif()
  if(S_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${S_TIMEOUT})
  endif()
endfunction()

# The C++ lines changed since the branch left main (or in the last commit)
# laid out as .clang-format says.
tv_suite_step(format LABEL unit COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check-format.sh)

# ASan and UBSan.
tv_suite_step(sanitizers_build LABEL sanitizers SETUP sanitizers_tree PROCESSORS ${TV_SUITE_JOBS} TIMEOUT 3600
              COMMAND bash ${_suite} build sanitizers)
tv_suite_step(sanitizers_tests LABEL sanitizers REQUIRES sanitizers_tree PROCESSORS ${TV_SUITE_JOBS} TIMEOUT 3600
              ENVIRONMENT ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
              COMMAND bash ${_suite} ctest ${PROJECT_SOURCE_DIR}/build-asan)

# The fuzz targets, one test each (the sources name them: a binary left in
# the tree from a target since renamed is not run).
tv_suite_step(fuzz_build LABEL fuzz SETUP fuzz_tree PROCESSORS ${TV_SUITE_JOBS} TIMEOUT 3600
              COMMAND bash ${_suite} build fuzzers)
file(GLOB _fuzz_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/fuzz_*.cpp)
foreach(f ${_fuzz_sources})
  get_filename_component(name ${f} NAME_WE)
  tv_suite_step(${name} LABEL fuzz REQUIRES fuzz_tree TIMEOUT 300
                COMMAND bash ${_suite} fuzz ${PROJECT_SOURCE_DIR}/build-fuzz/fuzz/${name})
endforeach()

# The end-to-end scripts, each with an X server of its own.
file(GLOB _e2e CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/e2e/e2e_*.sh)
foreach(f ${_e2e})
  get_filename_component(name ${f} NAME_WE)
  if(name MATCHES "^e2e_(package|library_parts|dos)$")
    set(label package)
  else()
    set(label window)
  endif()
  if(name STREQUAL "e2e_package")
    # The packages with the web library in the development one, installed
    # on a clean Debian (a chroot kept in this tree): after the pages' build.
    tv_suite_step(${name} LABEL ${label} REQUIRES web_pages PROCESSORS ${TV_SUITE_JOBS} TIMEOUT 1800
                  COMMAND bash ${f} ${PROJECT_BINARY_DIR} ${_web})
  else()
    tv_suite_step(${name} LABEL ${label} PROCESSORS 2 TIMEOUT 900 COMMAND bash ${f} ${PROJECT_BINARY_DIR})
  endif()
endforeach()

# The web pages, the gallery among them, in headless Chromium.
tv_suite_step(web_build_pages LABEL web SETUP web_pages PROCESSORS ${TV_SUITE_JOBS} TIMEOUT 3600
              COMMAND bash ${_suite} web-pages ${_web} ${PROJECT_BINARY_DIR})
tv_suite_step(web_build_examples LABEL web SETUP web_examples REQUIRES web_pages PROCESSORS ${TV_SUITE_JOBS}
              TIMEOUT 3600 COMMAND bash ${_suite} web-examples ${_web} ${PROJECT_BINARY_DIR})
# A program's headless session (script, screenshots, GIF, WAV) built against
# the installed web library and run under node, against the same natively.
tv_suite_step(web_headless_node LABEL web REQUIRES web_pages PROCESSORS 2 TIMEOUT 900
              COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/web/test_headless_node.py
                      ${PROJECT_BINARY_DIR} ${_web})
# (playwright-core, installed from the npm registry by npm ci, driving the
# system's Chromium under node's test runner: tests/web/.)
tv_suite_step(web_pages_test LABEL web REQUIRES web_pages web_examples PROCESSORS 2 TIMEOUT 1800
              COMMAND bash ${_suite} web-test ${_web})

# A DOS program built from its own source as a page (tintorvanel-cc --web)
# on the web build installed by the examples' step.
if(TARGET tintorvanel-cc)
  tv_suite_step(web_dos_page LABEL web REQUIRES web_pages web_examples PROCESSORS 2 TIMEOUT 900
                COMMAND bash ${_suite} web-dos-page $<TARGET_FILE:tintorvanel-cc> ${_web}/install)
endif()

# docs/tutorial.md's commands in an empty folder against both installed builds.
tv_suite_step(tutorial LABEL tutorial REQUIRES web_pages web_examples PROCESSORS 2 TIMEOUT 1800
              COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/e2e/tutorial.py ${PROJECT_BINARY_DIR} ${_web})
