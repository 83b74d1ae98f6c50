"""A small client of Chromium's DevTools protocol, for the page's tests and
benchmarks: starts headless Chromium on a free port, serves a folder over
HTTP on another, and talks to a page over a WebSocket of our own (standard
library only).

    with Browser() as b, Server(folder) as s:
        page = b.new_page()
        page.navigate(s.url("index.html"))
        page.eval("1 + 1")
"""
import base64
import functools
import http.server
import json
import os
import shutil
import socket
import struct
import subprocess
import tempfile
import threading
import time
import urllib.request


def find_chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    raise RuntimeError("Chromium is not installed (Debian package chromium)")


class WebSocket:
    """Just enough of RFC 6455 for the DevTools protocol: text frames."""

    def __init__(self, url):
        assert url.startswith("ws://")
        hostport, path = url[5:].split("/", 1)
        host, port = hostport.split(":")
        self.sock = socket.create_connection((host, int(port)), timeout=60)
        key = base64.b64encode(os.urandom(16)).decode()
        req = (f"GET /{path} HTTP/1.1\r\nHost: {hostport}\r\nUpgrade: websocket\r\n"
               f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n")
        self.sock.sendall(req.encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(1)
            if not chunk:
                raise RuntimeError("DevTools closed the connection during the handshake")
            head += chunk
        if b" 101 " not in head.split(b"\r\n")[0]:
            raise RuntimeError("DevTools refused the WebSocket: " + head.decode(errors="replace"))
        self.buf = b""

    def _read(self, n):
        while len(self.buf) < n:
            chunk = self.sock.recv(1 << 16)
            if not chunk:
                raise RuntimeError("DevTools closed the connection")
            self.buf += chunk
        out, self.buf = self.buf[:n], self.buf[n:]
        return out

    def send(self, text):
        data = text.encode()
        head = bytes([0x81])
        n = len(data)
        if n < 126:
            head += bytes([0x80 | n])
        elif n < 65536:
            head += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            head += bytes([0x80 | 127]) + struct.pack(">Q", n)
        mask = os.urandom(4)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(data))
        self.sock.sendall(head + mask + masked)

    def recv(self):
        message = b""
        while True:
            b0, b1 = self._read(2)
            op, n = b0 & 0x0F, b1 & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._read(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._read(8))[0]
            mask = self._read(4) if b1 & 0x80 else None
            payload = self._read(n)
            if mask:
                payload = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
            if op == 0x8:
                raise RuntimeError("DevTools closed the WebSocket")
            if op == 0x9:   # ping
                continue
            message += payload
            if b0 & 0x80:
                return message.decode()

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


class Page:
    def __init__(self, ws_url):
        self.ws = WebSocket(ws_url)
        self.next_id = 0
        self.events = []
        self.call("Page.enable")
        self.call("Runtime.enable")

    def call(self, method, **params):
        self.next_id += 1
        my_id = self.next_id
        self.ws.send(json.dumps({"id": my_id, "method": method, "params": params}))
        while True:
            msg = json.loads(self.ws.recv())
            if msg.get("id") == my_id:
                if "error" in msg:
                    raise RuntimeError(f"{method}: {msg['error']}")
                return msg.get("result", {})
            if "method" in msg:
                self.events.append(msg)

    def eval(self, expression, await_promise=False):
        r = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                      awaitPromise=await_promise)
        if "exceptionDetails" in r:
            raise RuntimeError(f"page: {expression[:80]}: {r['exceptionDetails']}")
        return r["result"].get("value")

    def wait_for(self, expression, timeout=10.0, interval=0.02, await_promise=False):
        """Polls a page expression (a promise's value with await_promise)
        until it is truthy; returns its value."""
        end = time.monotonic() + timeout
        while True:
            v = self.eval(expression, await_promise)
            if v:
                return v
            if time.monotonic() > end:
                return v
            time.sleep(interval)

    def emulate_touch(self, width, height, scale=3):
        """A phone or tablet: a viewport of width x height CSS pixels, a
        touch screen (coarse pointer, touch points), as mobile browsers lay
        pages out.  Set before navigating."""
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=scale,
                  mobile=True, screenOrientation={"type": "portraitPrimary" if height >= width else
                                                  "landscapePrimary", "angle": 0 if height >= width else 90})
        self.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)

    def touch(self, kind, points):
        """A real touch event: kind touchStart, touchMove, touchEnd or
        touchCancel; points [(x, y)] or [(x, y, id)] in CSS pixels of the
        viewport (the fingers down after the event)."""
        pts = [{"x": p[0], "y": p[1], "id": p[2] if len(p) > 2 else 0, "radiusX": 4, "radiusY": 4, "force": 1}
               for p in points]
        self.call("Input.dispatchTouchEvent", type=kind, touchPoints=pts)

    def navigate(self, url):
        self.events.clear()
        self.call("Page.navigate", url=url)

    def reload(self):
        self.call("Page.reload", ignoreCache=False)

    def screenshot(self, path):
        r = self.call("Page.captureScreenshot", format="png")
        with open(path, "wb") as f:
            f.write(base64.b64decode(r["data"]))

    def close(self):
        self.ws.close()


class Browser:
    """Headless Chromium with a profile of its own, on a free port."""

    def __init__(self, width=1200, height=800, profile_mb=None):
        """profile_mb: the profile on a disk of its own of that size (a
        tmpfs in a mount namespace of Chromium's own; needs root), which
        fill_disk() can fill."""
        self.size = (width, height)
        self.profile_mb = profile_mb
        self.proc = None

    def __enter__(self):
        self.profile = tempfile.mkdtemp(prefix="tv-chromium-")
        args = [find_chromium(), "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-extensions", "--mute-audio", "--password-store=basic",
                f"--window-size={self.size[0]},{self.size[1]}",
                f"--user-data-dir={self.profile}", "--remote-debugging-port=0", "about:blank"]
        if os.getuid() == 0:
            args.insert(1, "--no-sandbox")   # Chromium's sandbox does not run as root
        if self.profile_mb:
            args = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                    'mount -t tmpfs -o size="$0"m tmpfs "$1" && shift && exec "$@"',
                    str(self.profile_mb), self.profile] + args
        self.proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port_file = self.profile_path("DevToolsActivePort")
        end = time.monotonic() + 30
        while not os.path.exists(port_file) or os.path.getsize(port_file) == 0:
            if self.proc.poll() is not None or time.monotonic() > end:
                raise RuntimeError("Chromium did not start")
            time.sleep(0.05)
        time.sleep(0.05)
        with open(port_file) as f:
            self.port = int(f.readline().strip())
        return self

    def profile_path(self, name):
        """A file of the profile as the browser sees it (in its own mount
        namespace when its profile has a disk of its own)."""
        if self.profile_mb:
            return f"/proc/{self.proc.pid}/root{self.profile}/{name}"
        return os.path.join(self.profile, name)

    def fill_disk(self, leave_kib=0):
        """Fills the profile's own disk but `leave_kib`; returns the filler's
        path (remove it to free the space)."""
        path = self.profile_path("filler")
        st = os.statvfs(os.path.dirname(path))
        free = st.f_bavail * st.f_frsize
        size = max(0, free - leave_kib * 1024)
        with open(path, "ab") as f:
            block = b"\0" * (1 << 20)
            while size > 0:
                n = min(size, len(block))
                try:
                    f.write(block[:n])
                    f.flush()
                except OSError:
                    break
                size -= n
        return path

    def _json(self, path, method="GET"):
        req = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", method=method)
        with urllib.request.urlopen(req, timeout=30) as r:
            return json.loads(r.read().decode())

    def new_page(self):
        target = self._json("/json/new?about:blank", method="PUT")
        return Page(target["webSocketDebuggerUrl"])


    def pids(self):
        """Chromium's processes: the browser and all its descendants."""
        out = {self.proc.pid}
        changed = True
        while changed:
            changed = False
            for d in os.listdir("/proc"):
                if not d.isdigit() or int(d) in out:
                    continue
                try:
                    with open(f"/proc/{d}/stat") as f:
                        ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                except (OSError, IndexError, ValueError):
                    continue
                if ppid in out:
                    out.add(int(d))
                    changed = True
        return out

    def __exit__(self, *exc):
        if self.proc:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        shutil.rmtree(self.profile, ignore_errors=True)


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Server:
    """A plain static file server on 127.0.0.1 and a free port: no special
    response headers, as any static host would serve the page."""

    def __init__(self, folder):
        self.folder = folder

    def __enter__(self):
        handler = functools.partial(_QuietHandler, directory=self.folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()
        return self

    def url(self, name=""):
        return f"http://127.0.0.1:{self.port}/{name}"

    def stop(self):
        """Stops serving: the network is cut for the pages."""
        if self.httpd:
            self.httpd.shutdown()
            self.httpd.server_close()
            self.httpd = None

    def __exit__(self, *exc):
        self.stop()
