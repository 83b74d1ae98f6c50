#!/usr/bin/env bash
# Makes the animated GIFs of the README and docs/demo.md from the scripts in
# docs/gifs/, headless, in virtual time:
#
#   scripts/make-doc-gifs.sh [BUILD_DIR [OUT_DIR]]   (default: build, docs/screenshots)
#
# editor.gif (the editor in use, from docs/gifs/editor.script with the real
# pictures drawn by tvpics) and demo-transitions.gif, demo-polygons.gif,
# demo-sprites.gif (from docs/gifs/demo.script).  Needs the targets
# tintorvanel, tintorvanel-demo and tvpics built.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
mkdir -p "${2:-$repo/docs/screenshots}"
out=$(cd "${2:-$repo/docs/screenshots}" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/doc-gifs.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/tools/tvpics" --out "$work" >/dev/null
(cd "$work" && "$build/editor/tintorvanel" --headless --script "$repo/docs/gifs/editor.script")
(cd "$work" && BLASTER="A220 I5 D1 H5" "$build/demo/tintorvanel-demo" --headless --script "$repo/docs/gifs/demo.script" 2>/dev/null)
for f in editor.gif demo-transitions.gif demo-polygons.gif demo-sprites.gif; do
    cp "$work/$f" "$out/$f"
done
echo "made editor.gif demo-transitions.gif demo-polygons.gif demo-sprites.gif in $out"
