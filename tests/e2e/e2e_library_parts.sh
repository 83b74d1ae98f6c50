#!/usr/bin/env bash
# The installed library in its parts, as a user links them: the build is
# installed into a scratch prefix; a game that runs in a window only and a
# program that uses the game library alone are built against it with the
# CMake package (shared and static) and with pkg-config.  Neither may need
# headless sessions (libtintorvanel-headless, Boost.Context), and the one
# without a window none of SDL2, libpng or giflib; the window game runs in a
# real window (Xvfb) and checks what it drew.
#
#   tests/e2e/e2e_library_parts.sh BUILD_DIR
E2E_NAME=e2e_library_parts
. "$(dirname "${BASH_SOURCE[0]}")/window-lib.sh" "$@"
e2e_need "xvfb" Xvfb readelf pkg-config
tmp=$(mktemp -d)
prefix="$tmp/prefix"
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log"; fail "install"; }
libdir=$(dirname "$(find "$prefix" -name 'libtintorvanel.so.0' | head -1)")
[ -d "$libdir" ] || fail "no libtintorvanel.so.0 installed"

cmake -S "$here/library_parts" -B "$tmp/cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" >"$tmp/build.log" 2>&1 &&
    cmake --build "$tmp/cmake" -j"${TV_JOBS:-4}" >>"$tmp/build.log" 2>&1 || { cat "$tmp/build.log"; fail "CMake build"; }
export PKG_CONFIG_PATH="$libdir/pkgconfig"
mkdir -p "$tmp/pc"
# shellcheck disable=SC2046
c++ -std=c++20 -O1 "$here/library_parts/window_game.cpp" -o "$tmp/pc/window_game" \
    $(pkg-config --cflags --libs tintorvanel-window) || fail "pkg-config build (tintorvanel-window)"
# shellcheck disable=SC2046
c++ -std=c++20 -O1 "$here/library_parts/draw.cpp" -o "$tmp/pc/draw" \
    $(pkg-config --cflags --libs tintorvanel-gamelib) || fail "pkg-config build (tintorvanel-gamelib)"

# needed FILE: the libraries FILE names (ELF NEEDED), one a line.
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
# lacks FILE PATTERN...: none of FILE's needed libraries matches a PATTERN.
lacks() {
    local file=$1 p; shift
    local libs; libs=$(needed "$file")
    for p in "$@"; do
        if grep -q "$p" <<<"$libs"; then fail "$(basename "$file") needs $(grep "$p" <<<"$libs" | tr '\n' ' ')"; fi
    done
}
# has FILE PATTERN: one of FILE's needed libraries matches PATTERN.
has() { needed "$1" | grep -q "$2" || fail "$(basename "$1") does not need $2: $(needed "$1" | tr '\n' ' ')"; }

lacks "$libdir/libtintorvanel.so.0" libSDL2 libpng libgif boost_context tintorvanel-
for f in "$tmp/cmake/window_game" "$tmp/pc/window_game"; do
    has "$f" libtintorvanel-window.so.0
    lacks "$f" tintorvanel-headless boost_context
done
for f in "$tmp/cmake/draw" "$tmp/pc/draw"; do
    has "$f" libtintorvanel.so.0
    lacks "$f" tintorvanel- libSDL2 libpng libgif boost_context
done
for f in "$tmp/cmake/window_game_static" "$tmp/cmake/draw_static"; do
    lacks "$f" tintorvanel boost_context
done
lacks "$tmp/cmake/draw_static" libSDL2 libpng libgif
echo "each program needs only the parts it uses"

e2e_start_xvfb
for f in "$tmp/cmake/window_game" "$tmp/cmake/window_game_static" "$tmp/pc/window_game"; do
    LD_LIBRARY_PATH="$libdir" SDL_AUDIODRIVER=dummy timeout 60 "$f" >"$tmp/program.log" 2>&1 ||
        fail "$(basename "$f") in $(basename "$(dirname "$f")") ended with status $?"
done
echo "the window game drew what it should in a window, built three ways"
echo "$E2E_NAME: PASS"
