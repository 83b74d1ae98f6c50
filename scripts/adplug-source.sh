#!/usr/bin/env bash
# Fetches Debian's source packages of AdPlug (the FM chip's emulator and the
# music players, which the web build compiles with em++) and of libbinio (the
# binary streams AdPlug's players read files with) and unpacks them into a
# folder:
#
#   scripts/adplug-source.sh DEST
#
# prints the unpacked AdPlug tree (DEST/adplug-VERSION) on its last line;
# libbinio's is beside it (DEST/libbinio-VERSION).  Trees already unpacked
# there are used as they are.  apt-get source needs a
# deb-src line for Debian's own archive: when apt has none, one matching the
# deb line already there is added (as root) in a file of its own,
# /etc/apt/sources.list.d/tintorvanel-src.sources (or .list), and the lists
# are updated.  Needs dpkg-dev (scripts/deps.sh installs it).
set -euo pipefail
dest=${1:?destination folder}
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)

# The unpacked source of PACKAGE in the destination, if one holds both
# files: its folder.
unpacked() {   # unpacked PACKAGE FILE FILE
    local d
    for d in "$dest"/"$1"-*/; do
        if [ -f "$d/$2" ] && [ -f "$d/$3" ]; then
            echo "${d%/}"
            return 0
        fi
    done
    return 1
}
found() { unpacked adplug src/nukedopl.c src/nemuopl.cpp; }
found_binio() { unpacked libbinio src/binio.cpp src/binio.h.in; }

if found >/dev/null && found_binio >/dev/null; then
    found
    exit 0
fi

command -v apt-get >/dev/null 2>&1 || { echo "adplug-source: apt-get is missing (not a Debian system)" >&2; exit 1; }
command -v dpkg-source >/dev/null 2>&1 || { echo "adplug-source: dpkg-source is missing (Debian package dpkg-dev)" >&2; exit 1; }

# Whether apt knows a source package's versions (any deb-src line at all).
have_sources() {
    apt-cache showsrc adplug 2>/dev/null | grep -q '^Version:' &&
        apt-cache showsrc libbinio 2>/dev/null | grep -q '^Version:'
}

if ! have_sources; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "adplug-source: apt has no deb-src line for Debian's archive; as root, add one matching the deb line" >&2
        exit 1
    fi
    added=""
    # deb822 files first (Debian 12's debian.sources): the stanza whose URIs
    # is Debian's archive (not its security archive), as Types: deb-src.
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        stanza=$(awk '
            BEGIN { RS = ""; FS = "\n" }
            /(^|\n)Types:[^\n]*deb([ \t]|\n|$)/ && /(^|\n)URIs:[^\n]*debian\.org\/debian([ \t\/]|\n|$)/ && !/debian-security/ {
                out = ""
                for (i = 1; i <= NF; i++) {
                    line = $i
                    if (line ~ /^#/) continue
                    if (line ~ /^Types:/) line = "Types: deb-src"
                    out = out line "\n"
                }
                printf "%s", out
                exit
            }' "$f")
        if [ -n "$stanza" ]; then
            printf '# Added by Tintorvanel'"'"'s scripts/adplug-source.sh: the source packages\n# of the archive in %s.\n%s' "$f" "$stanza" \
                >/etc/apt/sources.list.d/tintorvanel-src.sources
            added=/etc/apt/sources.list.d/tintorvanel-src.sources
            break
        fi
    done
    # One-line files: the first "deb URI SUITE COMPONENTS" of Debian's archive.
    if [ -z "$added" ]; then
        for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
            [ -f "$f" ] || continue
            line=$(grep -E '^[[:space:]]*deb[[:space:]]' "$f" | grep -E 'debian\.org/debian([/[:space:]]|$)' |
                   grep -v debian-security | head -n 1 || true)
            if [ -n "$line" ]; then
                printf '# Added by Tintorvanel'"'"'s scripts/adplug-source.sh.\n%s\n' \
                    "$(echo "$line" | sed -E 's/^([[:space:]]*)deb([[:space:]])/\1deb-src\2/')" \
                    >/etc/apt/sources.list.d/tintorvanel-src.list
                added=/etc/apt/sources.list.d/tintorvanel-src.list
                break
            fi
        done
    fi
    if [ -z "$added" ]; then
        echo "adplug-source: no deb line for Debian's archive to match with a deb-src line" >&2
        exit 1
    fi
    echo "adplug-source: added $added; updating apt's lists" >&2
    apt-get update -qq >&2
fi

# The version installed natively (libadplug-dev), so that both builds
# compile the same emulator; else whatever apt offers.
fetch() {   # fetch PACKAGE DEV-PACKAGE: the source of the version installed, else apt's
    local version wanted=$1
    version=$(dpkg-query -W -f='${Version}' "$2" 2>/dev/null || true)
    [ -n "$version" ] && wanted="$1=$version"
    (cd "$dest" && apt-get source -qq "$wanted" >&2) || (cd "$dest" && apt-get source -qq "$1" >&2)
}
found >/dev/null || fetch adplug libadplug-dev
found_binio >/dev/null || fetch libbinio libbinio-dev
found_binio >/dev/null || { echo "adplug-source: the unpacked libbinio has no src/binio.cpp and src/binio.h.in" >&2; exit 1; }
found || { echo "adplug-source: the unpacked source has no src/nukedopl.c and src/nemuopl.cpp" >&2; exit 1; }
