# The Debian packages Tintorvanel needs, for sourcing from bash:
#
#   . scripts/deps.sh
#   tv_packages [build|web|all]      print the package names, one a line
#   tv_missing_packages [build|all]  print those that are not installed
#   tv_ensure_packages [build|all]   install the missing ones when root
#                                    (apt-get), otherwise say exactly what to
#                                    install and return 1
#
# "build" is what the program and its picture maker need; "web" adds
# emscripten for the web pages and doxygen for the API reference; "all" (the
# default) adds the tests, benchmarks, fuzzers, the end-to-end tests in a
# virtual X server and the browser the pages are tested in.

tv_packages() {
    local set=${1:-all}
    # Boost.Context runs a headless session's program as a coroutine;
    # libadplug (with libbinio, which its pkg-config file names) is the FM
    # music chip's emulator; CLI11 (header-only) reads the programs' command
    # lines; clang 14 and its libraries are what tintorvanel-cc parses,
    # rewrites and compiles DOS programs with.
    printf '%s\n' build-essential cmake pkg-config libsdl2-dev libpng-dev libgif-dev libboost-context-dev \
        libadplug-dev libbinio-dev libcli11-dev clang-14 libclang-cpp14-dev libclang-14-dev llvm-14-dev
    [ "$set" = build ] && return 0
    # emscripten brings node and binaryen; python3 serves the pages; doxygen
    # writes the API reference served beside them (and checked by the tests);
    # dpkg-dev's dpkg-source unpacks AdPlug's source package, which the web
    # build compiles (scripts/adplug-source.sh).
    printf '%s\n' emscripten python3 doxygen dpkg-dev
    [ "$set" = web ] && return 0
    # npm installs the page tests' playwright-core (tests/web/install.sh);
    # a node of other origin may carry its own npm (and conflict with
    # Debian's package).
    command -v npm >/dev/null 2>&1 || printf '%s\n' npm
    printf '%s\n' chromium clang-format libgtest-dev googletest libbenchmark-dev libsdl2-image-dev xvfb xauth xdotool imagemagick clang
    # xev watches what the X server sends a window (the desktop's key repeats).
    printf '%s\n' x11-utils
    # zlib for the tests' hand-built PNG files; setpriv, unshare and mount
    # for the tests of files a user may not write and of a full disk;
    # giflib's tools to decode the GIFs the window records; gifsicle, the
    # reference the benchmarks hold the documentation GIFs against.
    printf '%s\n' zlib1g-dev util-linux mount giflib-tools gifsicle
    # lintian judges the Debian packages; debootstrap makes the clean Debian
    # the package test installs them on.
    printf '%s\n' lintian debootstrap
    # The DOS benchmark's reference: bcc makes a .COM of the Mandelbrot that
    # DOSBox runs (scripts/bench-dos.sh).
    printf '%s\n' bcc dosbox
    # libFuzzer's run-time comes with the compiler-rt package of the clang
    # version at hand (a recommendation of clang, so name it).
    local major=""
    if command -v clang >/dev/null 2>&1; then
        major=$(clang -dumpversion 2>/dev/null | cut -d. -f1)
    elif command -v apt-cache >/dev/null 2>&1; then
        # Candidate version such as "1:14.0-55.7~deb12u1".
        major=$(apt-cache policy clang 2>/dev/null | sed -n 's/^ *Candidate: *\([0-9]*:\)\{0,1\}\([0-9][0-9]*\).*/\2/p')
    fi
    if [ -n "$major" ]; then
        printf 'libclang-rt-%s-dev\n' "$major"
    fi
}

tv_missing_packages() {
    local p
    for p in $(tv_packages "${1:-all}"); do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            echo "$p"
        fi
    done
}

tv_ensure_packages() {
    local set=${1:-all}
    if ! command -v dpkg-query >/dev/null 2>&1; then
        echo "tintorvanel: not a Debian system; install the equivalents of: $(tv_packages "$set" | tr '\n' ' ')" >&2
        return 0
    fi
    local missing
    missing=$(tv_missing_packages "$set" | tr '\n' ' ')
    missing=${missing% }
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing Debian packages: $missing" >&2
        export DEBIAN_FRONTEND=noninteractive
        # shellcheck disable=SC2086
        apt-get update -qq >&2 && apt-get install -y -qq $missing >&2 || {
            echo "tintorvanel: apt-get could not install: $missing" >&2
            return 1
        }
        # With clang newly installed the fuzzer run-time's name is known now.
        missing=$(tv_missing_packages "$set" | tr '\n' ' ')
        missing=${missing% }
        if [ -n "$missing" ]; then
            # shellcheck disable=SC2086
            apt-get install -y -qq $missing >&2 || {
                echo "tintorvanel: apt-get could not install: $missing" >&2
                return 1
            }
        fi
        return 0
    fi
    echo "tintorvanel: these Debian packages are missing: $missing" >&2
    echo "Install them with:  sudo apt-get install $missing" >&2
    return 1
}
