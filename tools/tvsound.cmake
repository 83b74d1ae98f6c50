# tvsound: writes the sound the sound-card example plays (WAV or VOC).
add_executable(tvsound ${CMAKE_CURRENT_LIST_DIR}/tvsound.cpp)
target_link_libraries(tvsound PRIVATE tvtools)
tv_warnings(tvsound)
