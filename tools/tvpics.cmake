# tvpics: draws TNTitle.pcx, menu.pcx and eyes.pcx (and the desktop icon).
add_executable(tvpics ${CMAKE_CURRENT_LIST_DIR}/tvpics.cpp)
target_link_libraries(tvpics PRIVATE tvtools)
tv_warnings(tvpics)
