#!/usr/bin/env bash
# One step of the test command as ctest runs it (tests/suite.cmake lists the
# steps as tests, with their labels and fixtures):
#
#   tests/suite.sh build PRESET          configure and build a preset's tree
#   tests/suite.sh ctest DIR             run the ctest tests of a built tree
#   tests/suite.sh fuzz BINARY           a libFuzzer target for TV_FUZZ_SECONDS
#                                        (default 20) from a copy of its seeds
#   tests/suite.sh web-pages WEB NATIVE  the web pages into WEB, the pictures
#                                        drawn by NATIVE's tvpics
#   tests/suite.sh web-examples WEB NATIVE  the gallery, against WEB installed
#   tests/suite.sh web-test WEB          the pages' tests (tests/web/) on WEB
#   tests/suite.sh web-dos-page CC PREFIX  a DOS program's page (tests/web/dos-page.mjs)
#
# TV_JOBS caps the jobs of builds and of nested test runs (default: the
# number of processors).
set -euo pipefail
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${TV_JOBS:-$(nproc)}
step=${1:?step}
shift
case $step in
    build)
        preset=${1:?preset}
        cd "$src"
        log=$(mktemp)
        trap 'rm -f "$log"' EXIT
        cmake --preset "$preset" >"$log" 2>&1 || { cat "$log"; echo "configuring the preset $preset failed"; exit 1; }
        cmake --build --preset "$preset" -j"$jobs"
        ;;
    ctest)
        exec ctest --test-dir "${1:?build tree}" -j"$jobs" --output-on-failure --timeout 600
        ;;
    fuzz)
        binary=${1:?fuzz target}
        name=$(basename "$binary")
        corpus=$src/fuzz/corpus_${name#fuzz_}
        work=$(mktemp -d)
        trap 'rm -rf "$work"' EXIT
        [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
        # No RSS-watching thread (-rss_limit_mb=0): in a process of one thread
        # the C library's stdio takes no locks, which halves the cost of
        # readers that read a byte at a time; any one allocation stays capped.
        # Every canvas input colours the same pixels, so its seeds all give
        # the same coverage and the length limit would grow from the 1-byte
        # one too slowly to reach whole and over-long files in 20 s: no length
        # control.
        extra=()
        [ "$name" = fuzz_canvas ] && extra=(-len_control=0)
        exec "$binary" -max_total_time="${TV_FUZZ_SECONDS:-20}" -print_final_stats=0 -rss_limit_mb=0 \
            -malloc_limit_mb=256 "${extra[@]}" "$work"
        ;;
    web-pages)
        exec env TV_JOBS="$jobs" "$src/scripts/build-web.sh" --no-examples "${1:?web tree}" "${2:?native tree}/tools/tvpics"
        ;;
    web-examples)
        # The examples' pages built as an outside user builds theirs: against
        # the installed web build of the library, with emcmake, into the
        # gallery.
        exec env TV_JOBS="$jobs" "$src/scripts/build-web.sh" --examples-only "${1:?web tree}" "${2:?native tree}/tools/tvpics"
        ;;
    web-test)
        # playwright-core as package-lock.json pins it, from the npm
        # registry; the system's Chromium, no browser downloaded.  Installed
        # once for every step that uses them (a clean install would take them
        # from under a step running beside this one).
        "$src/tests/web/install.sh" --keep
        exec env TV_WEB_BUILD="$(cd "${1:?web tree}" && pwd)" node --test "$src/tests/web/pages.test.mjs"
        ;;
    web-dos-page)
        "$src/tests/web/install.sh" --keep
        exec node "$src/tests/web/dos-page.mjs" "${1:?tintorvanel-cc}" "${2:?web prefix}"
        ;;
    *)
        echo "suite.sh: unknown step $step" >&2
        exit 2
        ;;
esac
