#!/usr/bin/env bash
# Builds the web pages (WebAssembly, emscripten) in a build folder of their own.
#
#   scripts/build-web.sh [--no-examples|--examples-only] BUILD_DIR TVPICS [CMAKE-ARGS...]
#
# TVPICS is a native build's picture maker (tools/tvpics): the pages carry
# the pictures it draws.  The pages end up in BUILD_DIR/www: the editor's
# (index.html) and the demo's (demo.html), the API reference in
# BUILD_DIR/www/api when Doxygen is installed, and in BUILD_DIR/www/examples the
# gallery of example programs.  The examples are built as an outside user
# builds a program: the web build of the library is installed into
# BUILD_DIR/install and examples/ configured against it with emcmake (in
# BUILD_DIR/examples).  --no-examples builds only the editor's and the demo's
# pages, --examples-only only the gallery (on a BUILD_DIR built before).
# The FM chip's emulator comes from Debian's source package of AdPlug,
# fetched with apt-get source into BUILD_DIR/adplug (scripts/adplug-source.sh).
# The web preset's build (Release, warnings as errors) unless CMAKE-ARGS say
# otherwise; TV_JOBS caps the build jobs.
set -euo pipefail
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
pages=1
examples=1
case ${1:-} in
    --no-examples) examples=0; shift ;;
    --examples-only) pages=0; shift ;;
esac
build=${1:?build folder}
tvpics=${2:?native tvpics}
shift 2

for tool in emcmake em++ node; do
    command -v "$tool" >/dev/null 2>&1 || { echo "build-web: $tool is missing (Debian package emscripten)" >&2; exit 1; }
done
# Debian's emscripten finds its JavaScript modules (acorn and the others)
# only where Debian installs node modules.
export NODE_PATH="/usr/share/nodejs:/usr/lib/nodejs${NODE_PATH:+:$NODE_PATH}"
# TV_JOBS caps the build jobs on a shared machine, as in ./run-tests.
jobs=${TV_JOBS:-$(nproc 2>/dev/null | awk '{print ($1 > 8) ? 8 : $1}')}

mkdir -p "$build"
build=$(cd "$build" && pwd)
log="$build/build-web.log"
if [ "$pages" = 1 ]; then
    # The FM chip's emulator is compiled from Debian's source package of
    # AdPlug, fetched into the build folder (cmake/adplug.cmake).
    if ! adplug=$(bash "$src/scripts/adplug-source.sh" "$build/adplug" 2>"$log" | tail -n 1); then
        cat "$log" >&2
        echo "build-web: fetching AdPlug's source failed (log: $log)" >&2
        exit 1
    fi
    # The web preset (CMakePresets.json: emscripten's toolchain, Release,
    # warnings as errors) into the folder given.
    if ! (cd "$src" && cmake --preset web -B "$build" \
            -DTV_TVPICS="$(cd "$(dirname "$tvpics")" && pwd)/$(basename "$tvpics")" \
            -DTV_ADPLUG_SOURCE_DIR="$adplug" "$@") >>"$log" 2>&1; then
        cat "$log" >&2
        echo "build-web: configuring $build failed (log: $log)" >&2
        exit 1
    fi
    if ! cmake --build "$build" -j"$jobs" >>"$log" 2>&1; then
        tail -n 60 "$log" >&2
        echo "build-web: the build failed (log: $log)" >&2
        exit 1
    fi
fi

if [ "$examples" = 1 ]; then
    log="$build/build-web-examples.log"
    # The DOS programs' pages are made by the native build's tintorvanel-cc
    # beside its tvpics, where it has one.
    tvcc=()
    native_cc="$(cd "$(dirname "$tvpics")" && pwd)/tintorvanel-cc"
    [ -x "$native_cc" ] && tvcc=(-DTINTORVANEL_CC="$native_cc")
    # The gallery beside the pages: the examples' pages link to the editor's
    # and the demo's one folder up.
    if ! { cmake --install "$build" --prefix "$build/install" &&
           emcmake cmake -S "$src/examples" -B "$build/examples" -DCMAKE_FIND_ROOT_PATH="$build/install" \
               -DCMAKE_BUILD_TYPE=Release -DEXAMPLES_WERROR=ON -DTV_WEB_OUTPUT_DIR="$build/www/examples" \
               -DEXAMPLES_SITE=.. "${tvcc[@]}" &&
           cmake --build "$build/examples" -j"$jobs"; } >"$log" 2>&1; then
        tail -n 60 "$log" >&2
        echo "build-web: the examples' pages failed (log: $log)" >&2
        exit 1
    fi
fi
