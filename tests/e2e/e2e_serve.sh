#!/usr/bin/env bash
# End-to-end test of the page server (scripts/serve-web.py) against clients
# that misbehave: a download cut short leaves no traceback, a path with a NUL
# byte gets 400, and a connection that sends half a request is closed after
# the idle timeout.  Prints PASS or FAIL.
#
#   tests/e2e/e2e_serve.sh [BUILD_DIR]     (the build is not used)
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/e2e_serve.XXXXXX")
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$tmp"' EXIT
fail() { echo "e2e_serve: FAIL: $*"; exit 1; }

mkdir "$tmp/www"
head -c 8000000 /dev/urandom >"$tmp/www/index.wasm"
echo "<p>page</p>" >"$tmp/www/index.html"
python3 "$root/scripts/serve-web.py" "$tmp/www" --idle-timeout 1 >"$tmp/out.txt" 2>"$tmp/err.txt" &
pid=$!
for _ in $(seq 100); do grep -q "http://127.0.0.1:" "$tmp/out.txt" && break; sleep 0.05; done
port=$(sed -n 's|.*http://127.0.0.1:\([0-9]*\)/$|\1|p' "$tmp/out.txt" | head -n 1)
[ -n "$port" ] || fail "the server printed no address: $(cat "$tmp/err.txt")"

python3 - "$port" <<'PYTHON' || fail "a client's misbehaviour was not handled"
import socket, sys, time
port = int(sys.argv[1])

def connect():
    return socket.create_connection(("127.0.0.1", port), timeout=10)

# A download cut short, twice.
for _ in range(2):
    s = connect()
    s.sendall(b"GET /index.wasm HTTP/1.1\r\nHost: x\r\n\r\n")
    s.recv(4096)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
    s.close()

# A NUL byte in the path: 400, at once.
s = connect()
s.sendall(b"GET /index%00.html HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
answer = s.recv(4096)
assert answer.startswith(b"HTTP/1.0 400") or answer.startswith(b"HTTP/1.1 400"), answer[:40]
s.close()

# Half a request: the server closes the connection after its idle timeout.
s = connect()
s.sendall(b"GET /index.html HTTP/1.1\r\nHost")
start = time.monotonic()
assert s.recv(4096) == b"", "the half-sent request got an answer"
waited = time.monotonic() - start
assert waited < 8, f"the idle connection was kept {waited:.1f} s"
s.close()

# And the server still serves.
s = connect()
s.sendall(b"GET /index.html HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
assert s.recv(4096).split(b"\r\n")[0].endswith(b"200 OK")
s.close()
PYTHON
sleep 0.2
grep -q "Traceback" "$tmp/err.txt" && fail "the server printed a traceback: $(cat "$tmp/err.txt")"
echo "cut downloads are let go quietly, a NUL byte gets 400, half-sent requests are closed after the idle timeout"
echo "e2e_serve: PASS"
