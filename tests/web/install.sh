#!/usr/bin/env bash
# Installs the page tests' node modules (playwright-core, the version
# package-lock.json pins) from the npm registry into tests/web/node_modules:
#
#   tests/web/install.sh           npm ci, always (a clean install)
#   tests/web/install.sh --keep    only when they are missing or older
#                                  than package-lock.json
#
# No browser is downloaded: the tests drive the system's Chromium.
#
# Tests run side by side call it at once: one installs while the others wait
# for it (a lock beside the modules), and none removes the modules another
# is using.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
exec 9>.install.lock
flock 9
if [ "${1:-}" = --keep ] && [ node_modules/.package-lock.json -nt package-lock.json ]; then
    exit 0
fi
command -v npm >/dev/null 2>&1 || { echo "tests/web: npm is missing (Debian package npm)" >&2; exit 1; }
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
