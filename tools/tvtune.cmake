# tvtune: writes the library's tune, which the music example plays (IMF).
add_executable(tvtune ${CMAKE_CURRENT_LIST_DIR}/tvtune.cpp)
target_link_libraries(tvtune PRIVATE tvtools)
tv_warnings(tvtune)
