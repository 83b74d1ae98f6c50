#!/usr/bin/env bash
# Builds the web pages (WebAssembly, emscripten) in a build folder of their own.
#
#   scripts/build-web.sh BUILD_DIR TVPICS [CMAKE-ARGS...]
#
# TVPICS is a native build's picture maker (tools/tvpics): the pages carry
# the pictures it draws.  The pages end up in BUILD_DIR/www.  Release build,
# warnings as errors unless CMAKE-ARGS say otherwise.
set -euo pipefail
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:?build folder}
tvpics=${2:?native tvpics}
shift 2

for tool in emcmake em++ node; do
    command -v "$tool" >/dev/null 2>&1 || { echo "build-web: $tool is missing (Debian package emscripten)" >&2; exit 1; }
done
# Debian's emscripten finds its JavaScript modules (acorn and the others)
# only where Debian installs node modules.
export NODE_PATH="/usr/share/nodejs:/usr/lib/nodejs${NODE_PATH:+:$NODE_PATH}"

mkdir -p "$build"
log="$build/build-web.log"
if ! emcmake cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTV_WERROR=ON \
        -DTV_TVPICS="$(cd "$(dirname "$tvpics")" && pwd)/$(basename "$tvpics")" "$@" >"$log" 2>&1; then
    cat "$log" >&2
    echo "build-web: configuring $build failed (log: $log)" >&2
    exit 1
fi
# TV_JOBS caps the build jobs on a shared machine, as in ./run-tests.
if ! cmake --build "$build" -j"${TV_JOBS:-$(nproc 2>/dev/null | awk '{print ($1 > 8) ? 8 : $1}')}" >>"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "build-web: the build failed (log: $log)" >&2
    exit 1
fi
