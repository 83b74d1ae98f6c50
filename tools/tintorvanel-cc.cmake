# tintorvanel-cc, the build command for DOS programs from their own source
# (tintorvanel-cc/), on clang's libraries from LLVM 14 (Debian's
# libclang-cpp14-dev, libclang-14-dev and llvm-14-dev, see scripts/deps.sh),
# and the launcher its programs link.  tintorvanel-cc.cfg beside the command
# tells it where the DOS headers, clang's own headers, the compilers and the
# libraries are; the installed package has its own (cmake/install.cmake).
# LLVM's own CMake package needs the C language, which this project does
# not enable: llvm-config tells where LLVM 14 is.
find_program(TV_LLVM_CONFIG NAMES llvm-config-14 HINTS /usr/lib/llvm-14/bin)
if(TV_LLVM_CONFIG)
  execute_process(COMMAND ${TV_LLVM_CONFIG} --includedir OUTPUT_VARIABLE TV_LLVM_INCLUDE OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${TV_LLVM_CONFIG} --libdir OUTPUT_VARIABLE TV_LLVM_LIBDIR OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${TV_LLVM_CONFIG} --bindir OUTPUT_VARIABLE TV_LLVM_BINDIR OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${TV_LLVM_CONFIG} --version OUTPUT_VARIABLE TV_LLVM_VERSION OUTPUT_STRIP_TRAILING_WHITESPACE)
  find_library(TV_CLANG_CPP NAMES clang-cpp HINTS ${TV_LLVM_LIBDIR} NO_DEFAULT_PATH)
  find_library(TV_LLVM_LIB NAMES LLVM-14 LLVM HINTS ${TV_LLVM_LIBDIR} NO_DEFAULT_PATH)
  find_program(TV_DOS_CLANG NAMES clang-14 clang HINTS ${TV_LLVM_BINDIR})
endif()
if(NOT TV_CLANG_CPP OR NOT TV_LLVM_LIB OR NOT TV_DOS_CLANG OR NOT EXISTS ${TV_LLVM_INCLUDE}/clang/Tooling/Tooling.h)
  message(STATUS "tintorvanel-cc is not built: it needs clang 14 and its libraries "
                 "(libclang-cpp14-dev libclang-14-dev llvm-14-dev clang, see scripts/deps.sh)")
  return()
endif()

set(_d ${CMAKE_CURRENT_SOURCE_DIR}/tintorvanel-cc)
add_executable(tintorvanel-cc ${_d}/main.cpp ${_d}/rewrite.cpp)
target_include_directories(tintorvanel-cc SYSTEM PRIVATE ${TV_LLVM_INCLUDE})
target_link_libraries(tintorvanel-cc PRIVATE ${TV_CLANG_CPP} ${TV_LLVM_LIB} vpc_files_objects)
# clang's classes come without run-time type information.
target_compile_options(tintorvanel-cc PRIVATE -fno-rtti)
# GCC's -Wnonnull fires inside clang's own inline code (ExternalASTSource.h)
# once it is inlined into the rewrite.
set_source_files_properties(${_d}/rewrite.cpp PROPERTIES COMPILE_OPTIONS -Wno-nonnull)
tv_warnings(tintorvanel-cc)

add_library(tintorvanel_dos_launcher STATIC ${_d}/launcher.cpp)
target_link_libraries(tintorvanel_dos_launcher PRIVATE vpc vpc_window vpc_launch)
tv_warnings(tintorvanel_dos_launcher)
# A built program links the shared libraries it runs on: the window and
# headless sessions, with the parts they build on.
set(TV_DOS_PARTS tintorvanel_launch_shared tintorvanel_window_shared tintorvanel_headless_shared
                 tintorvanel_script_shared tintorvanel_capture_shared tintorvanel_shared)
add_dependencies(tintorvanel-cc tintorvanel_dos_launcher ${TV_DOS_PARTS})

set(TV_DOS_RESOURCE_DIR ${TV_LLVM_LIBDIR}/clang/${TV_LLVM_VERSION} CACHE INTERNAL "clang's own headers")
set(_dosrt "")
if(TARGET vpc_dosrt)
  set(_dosrt "$<TARGET_FILE:vpc_dosrt> ")
  add_dependencies(tintorvanel-cc vpc_dosrt)
endif()
file(GENERATE OUTPUT $<TARGET_FILE_DIR:tintorvanel-cc>/tintorvanel-cc.cfg CONTENT
"# Where tintorvanel-cc finds what it builds with, in the build tree.
dos_include=${PROJECT_SOURCE_DIR}/vpc/dos-include
system_include=${PROJECT_SOURCE_DIR}/vpc/include
launcher_source=${_d}/launcher.cpp
resource_dir=${TV_DOS_RESOURCE_DIR}
cc=${TV_DOS_CLANG}
cxx=${CMAKE_CXX_COMPILER}
link=$<TARGET_FILE:tintorvanel_dos_launcher> ${_dosrt}$<TARGET_FILE:tintorvanel_launch_shared> $<TARGET_FILE:tintorvanel_window_shared> $<TARGET_FILE:tintorvanel_headless_shared> $<TARGET_FILE:tintorvanel_script_shared> $<TARGET_FILE:tintorvanel_capture_shared> $<TARGET_FILE:tintorvanel_shared> -Wl,-rpath,$<TARGET_FILE_DIR:tintorvanel_shared> -lpthread
")
# The build tree's programs use it through cmake/dos-program.cmake.
set(TINTORVANEL_CC $<TARGET_FILE:tintorvanel-cc> CACHE INTERNAL "the build command for DOS programs")
set(TINTORVANEL_CC_DEPENDS tintorvanel-cc CACHE INTERNAL "what the build command needs built")
include(${PROJECT_SOURCE_DIR}/cmake/dos-program.cmake)
