# The converters nsi2png, png2nsi, pcx2png and png2pcx, and tvtools, the
# library they share with tvpics, tvsound and the tests: the PCX writer and
# reader, PNG input and output, the pictures and their palette, the sample
# sound and its files.
add_library(tvtools STATIC
  ${CMAKE_CURRENT_LIST_DIR}/pcxwrite.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pngio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tvpics_draw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/convert_lib.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sound_files.cpp)
target_include_directories(tvtools PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tvtools PUBLIC gamelib vpc_capture PRIVATE PNG::PNG)
tv_warnings(tvtools)

foreach(tool nsi2png png2nsi pcx2png png2pcx)
  add_executable(${tool} ${CMAKE_CURRENT_LIST_DIR}/convert_main.cpp)
  target_compile_definitions(${tool} PRIVATE TV_CONVERTER="${tool}")
  target_link_libraries(${tool} PRIVATE tvtools)
  tv_warnings(${tool})
endforeach()

# The tests (tests/test_tools.cpp) link tvtools; the test target is made
# after this directory, so the link is added once the whole tree is read.
function(tv_link_tools_into_tests)
  if(TARGET tv_tests)
    target_link_libraries(tv_tests PRIVATE tvtools)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL tv_link_tools_into_tests)
