#!/usr/bin/env bash
# Makes the gallery's pictures: every example (or the ones named) built
# against the library installed from BUILD_DIR, run headless under its
# script, and the picture the script writes (NAME.png or NAME.gif) put
# beside the example's source, examples/NAME/.
#
#   scripts/make-example-pictures.sh [BUILD_DIR [NAME ...]]    (default: build)
#
# The library is installed into BUILD_DIR/examples-prefix and the examples
# are built in BUILD_DIR/examples, as an outside user builds them.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
shift || true
jobs=${TV_JOBS:-$(nproc)}
cmake --build "$build" -j"$jobs" >/dev/null
cmake --install "$build" --prefix "$build/examples-prefix" >/dev/null
cmake -S "$repo/examples" -B "$build/examples" -DCMAKE_PREFIX_PATH="$build/examples-prefix" >/dev/null
cmake --build "$build/examples" -j"$jobs" >/dev/null
python3 "$repo/tests/examples/run_examples.py" "$build/examples" "$@" --pictures "$repo/examples" \
    --data "$build/examples-prefix/share/tintorvanel"
