# The documentation, the examples, tvcheck, the web library, and the two
# Debian packages' metadata (included from install.cmake).
#
# Under share/doc/tintorvanel/ (the development package): the API reference
# (api/, made by Doxygen, and its cheatsheet api.md), the tutorial, the
# gallery (examples.md) and the other guides, and examples/: every example's
# source, script and picture with the CMakeLists.txt that builds them all, so
#
#   cmake -S /usr/share/doc/tintorvanel/examples -B build-examples
#
# builds the gallery against the installed library. The headers' "Example:"
# lines name files under share/doc/tintorvanel/examples/ (and .../demo/).
set(TV_DOC_DIR ${CMAKE_INSTALL_DOCDIR})
if(TARGET api-docs)
  install(DIRECTORY ${TV_API_HTML}/ DESTINATION ${TV_DOC_DIR}/api COMPONENT dev)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/docs/api.md ${PROJECT_SOURCE_DIR}/docs/tutorial.md
              ${PROJECT_SOURCE_DIR}/docs/examples.md ${PROJECT_SOURCE_DIR}/docs/library.md
              ${PROJECT_SOURCE_DIR}/docs/scripts.md ${PROJECT_SOURCE_DIR}/docs/web.md
              ${PROJECT_SOURCE_DIR}/docs/sound.md ${PROJECT_SOURCE_DIR}/docs/files.md
        DESTINATION ${TV_DOC_DIR} COMPONENT dev)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${TV_DOC_DIR}/examples COMPONENT dev)
# The library demo's source, which the headers name as an example too.
install(FILES ${PROJECT_SOURCE_DIR}/demo/demo.cpp DESTINATION ${TV_DOC_DIR}/demo COMPONENT dev)
# The script that drives the editor from start to end (vpc/script.h).
install(FILES ${PROJECT_SOURCE_DIR}/tests/scripts/full_run.txt DESTINATION ${TV_DOC_DIR}/scripts COMPONENT dev)

# tvcheck: runs a program under its script and checks the script's "#>"
# lines. The ROM font its text check reads goes beside the pictures.
file(READ ${PROJECT_SOURCE_DIR}/vpc/src/machine/font.cpp _font_src)
string(REGEX MATCHALL "R\\(\"[.X][.X][.X][.X][.X][.X][.X][.X]\"\\)" _font_rows "${_font_src}")
set(_font_text "")
foreach(_row ${_font_rows})
  string(SUBSTRING "${_row}" 3 8 _bits)
  string(APPEND _font_text "${_bits}\n")
endforeach()
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/tvcheck/romfont.txt CONTENT "${_font_text}")
install(FILES ${PROJECT_BINARY_DIR}/tvcheck/romfont.txt DESTINATION ${CMAKE_INSTALL_DATADIR}/tintorvanel
        COMPONENT dev)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/tvcheck.py DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME tvcheck
        COMPONENT dev)
tv_install_gzipped(${PROJECT_SOURCE_DIR}/docs/man/tvcheck.1 ${CMAKE_INSTALL_MANDIR}/man1 dev)

# The CMake function that ships a program of one's own (a .deb, a page).
install(FILES ${PROJECT_SOURCE_DIR}/cmake/TintorvanelShip.cmake ${PROJECT_SOURCE_DIR}/cmake/TintorvanelDeb.cmake
              ${PROJECT_SOURCE_DIR}/cmake/tintorvanel-inline.py
        DESTINATION ${TV_CMAKE_DIR} COMPONENT dev)

# The web library: an installed web build (cmake --install BUILD-WEB --prefix
# DIR) goes whole into lib/tintorvanel-web/, a root of its own for
# emscripten's toolchain:
#
#   emcmake cmake -S . -B build-web -DCMAKE_FIND_ROOT_PATH=/usr/lib/tintorvanel-web
#
# DIR is TV_PACKAGE_WEB, given when configuring or in the environment of the
# install (TV_PACKAGE_WEB=DIR cpack -G DEB); without it the development
# package has no web library.
set(TV_PACKAGE_WEB "" CACHE PATH "An installed web build of the library to put in the development package")
set(TV_WEB_ROOT lib/tintorvanel-web)
install(CODE "
  set(_web \"${TV_PACKAGE_WEB}\")
  if(NOT _web AND DEFINED ENV{TV_PACKAGE_WEB})
    set(_web \"\$ENV{TV_PACKAGE_WEB}\")
  endif()
  if(_web)
    if(NOT EXISTS \"\${_web}/lib/cmake/Tintorvanel/TintorvanelConfig.cmake\")
      message(FATAL_ERROR \"TV_PACKAGE_WEB=\${_web} holds no installed web build (lib/cmake/Tintorvanel)\")
    endif()
    message(STATUS \"Web library from \${_web}\")
    file(INSTALL \"\${_web}/\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${TV_WEB_ROOT}\"
         USE_SOURCE_PERMISSIONS PATTERN doc EXCLUDE)
  endif()" COMPONENT dev)

# Each package's copyright and changelog, where Debian keeps them.
set(_changelog ${PROJECT_BINARY_DIR}/packaging/changelog)
# (SOURCE_DATE_EPOCH, when set, gives the date.)
string(TIMESTAMP _date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(READ ${PROJECT_SOURCE_DIR}/packaging/changelog _changes)
foreach(pkg tintorvanel libtintorvanel-dev)
  if(pkg STREQUAL tintorvanel)
    set(_component runtime)
  else()
    set(_component dev)
  endif()
  file(WRITE ${PROJECT_BINARY_DIR}/packaging/${pkg}/changelog
       "${pkg} (${PROJECT_VERSION}) unstable; urgency=medium\n\n${_changes}\n -- Tintorvanel developers <tintorvanel@example.org>  ${_date}\n")
  tv_install_gzipped(${PROJECT_BINARY_DIR}/packaging/${pkg}/changelog ${CMAKE_INSTALL_DATADIR}/doc/${pkg} ${_component})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${pkg}
          COMPONENT ${_component})
endforeach()

# The Debian packages: tintorvanel (run time) and libtintorvanel-dev.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
set(CPACK_PACKAGE_NAME tintorvanel)
set(CPACK_PACKAGE_VENDOR "Tintorvanel developers")
set(CPACK_PACKAGE_CONTACT "Tintorvanel developers <tintorvanel@example.org>")
# The programs and the shared library stripped (install --strip leaves the
# static library's symbols).
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tintorvanel.invalid/")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME tintorvanel)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS
    "libc6, libstdc++6, libgcc-s1, libsdl2-2.0-0, libpng16-16, libgif7, libadplug-2.3.3-0, libboost-context${Boost_VERSION_MAJOR}.${Boost_VERSION_MINOR}.${Boost_VERSION_PATCH}")
# (A description's first line is its synopsis; cpack indents the rest.)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "mode-13h paint program and game library on a virtual VGA PC
A small full-screen paint program in 256 colours and the demo of the
mode-13h game and graphics library it is built on, running on a virtual
VGA PC (timer, retrace, mouse, keyboard, game port, sound card, FM chip)
in a window or headless, with its picture and sound tools and the shared
library.")
# The shared library's shlibs file and ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/triggers)

# The development package names every -dev package the CMake package and the
# pkg-config file look for, and pkg-config itself (the CMake package asks it
# for SDL2 and AdPlug).
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libtintorvanel-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
    "tintorvanel (= ${PROJECT_VERSION}), libsdl2-dev, libpng-dev, libgif-dev, libboost-context-dev, libadplug-dev, libbinio-dev, pkg-config, python3")
# tintorvanel-cc runs clang's libraries, compiles with clang and links with
# the C++ compiler.
if(TARGET tintorvanel-cc)
  string(APPEND CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
                ", libc6, libstdc++6, libgcc-s1, libclang-cpp14, libllvm14, clang-14, libclang-common-14-dev, g++")
endif()
set(CPACK_DEBIAN_DEV_PACKAGE_RECOMMENDS "cmake, g++")
set(CPACK_DEBIAN_DEV_PACKAGE_SUGGESTS "emscripten, libgtest-dev")
set(CPACK_DEBIAN_DEV_DESCRIPTION "Tintorvanel game library: development files, web library and documentation
The headers, the static library, the CMake package and the pkg-config
file of the Tintorvanel mode-13h game and graphics library and its
virtual PC; its web build for emscripten; the API reference, the
tutorial, the example programs with their scripts and pictures; tvcheck,
which checks a program's drawing and sound against its script; and a CMake
function that makes a Debian package and a web page of one's own game.")
# The web build's library is WebAssembly, in which lintian finds no code.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/libtintorvanel-dev.lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME libtintorvanel-dev COMPONENT dev)
include(CPack)
