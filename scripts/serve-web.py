#!/usr/bin/env python3
"""Serves the built web pages on 127.0.0.1 (or another address, --host) as a
plain static file server
(no special response headers) and prints their addresses: the editor, the
library demo and, when the build made it (Doxygen), the API reference at
/api/.

    serve-web.py FOLDER [--host ADDRESS] [--port N] [--demo] [--idle-timeout SECONDS]
                                                (port 0, the default: a free one)

--host 0.0.0.0 (every address of this machine) or one address of it lets
other machines, a phone on the same network say, open the pages; a warning
says what that exposes.  The addresses printed are then this machine's
address on the network where one is known.

With --demo the library demo's address comes first, the editor's after it.
A file with a gzip copy beside it (FILE.gz, made by the build) is sent as
that copy, with "Content-Encoding: gzip", to a browser that accepts gzip,
and as it is to any other.  A client that cuts a download short (a reload
while the .wasm comes) is let go without a word; a path that no file can have (a NUL byte in it) gets 400;
a connection that sends nothing for the idle timeout (30 s unless given) is
closed, so half-sent requests hold no thread for long.
"""
import argparse
import functools
import http.server
import ipaddress
import os
import socket
import sys
import urllib.parse


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm",
                      ".webmanifest": "application/manifest+json"}
    timeout = 30   # seconds a connection may stay silent (set from --idle-timeout)

    def log_message(self, *args):
        pass

    def send_head(self):
        if "\0" in urllib.parse.unquote(urllib.parse.urlsplit(self.path).path):
            self.send_error(400, "No file has such a name")
            return None
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            return super().send_head()   # its index, or the redirect to its name with "/"
        gz = path + ".gz"
        if os.path.isfile(path) and os.path.isfile(gz) and self.accepts_gzip() and \
                os.path.getmtime(gz) >= os.path.getmtime(path):
            return self.send_file(gz, self.guess_type(path), "gzip")
        return super().send_head()

    def accepts_gzip(self):
        """Whether the request's Accept-Encoding takes gzip (q above 0)."""
        for part in self.headers.get("Accept-Encoding", "").split(","):
            coding, _, params = part.strip().partition(";")
            if coding.strip().lower() in ("gzip", "x-gzip", "*"):
                q = params.strip()
                if q.startswith("q="):
                    try:
                        return float(q[2:]) > 0
                    except ValueError:
                        return False
                return True
        return False

    def send_file(self, path, ctype, encoding):
        try:
            f = open(path, "rb")
        except OSError:
            self.send_error(404, "File not found")
            return None
        st = os.fstat(f.fileno())
        self.send_response(200)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Encoding", encoding)
        self.send_header("Content-Length", str(st.st_size))
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("Last-Modified", self.date_time_string(st.st_mtime))
        self.end_headers()
        return f

    def end_headers(self):
        # Caches keep the two forms of a file apart.
        if not self._headers_buffer or b"Vary:" not in b"".join(self._headers_buffer):
            path = self.translate_path(self.path)
            if os.path.isfile(path + ".gz"):
                self.send_header("Vary", "Accept-Encoding")
        super().end_headers()


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client gone in the middle of an answer is no fault of the server.
        if isinstance(sys.exc_info()[1], (ConnectionError, TimeoutError)):
            return
        super().handle_error(request, client_address)


def shown_host(host):
    """The address to print for a server listening on `host`: for every
    address (0.0.0.0), the one this machine reaches others by, when known."""
    if host not in ("0.0.0.0", ""):
        return host
    try:
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.connect(("192.0.2.1", 9))   # no packet is sent: picks the outgoing address
            return s.getsockname()[0]
    except OSError:
        return "127.0.0.1"


def is_loopback(host):
    try:
        return ipaddress.ip_address(host).is_loopback
    except ValueError:
        return host == "localhost"


def main():
    ap = argparse.ArgumentParser(description="Serves Tintorvanel's web pages on 127.0.0.1.")
    ap.add_argument("folder")
    ap.add_argument("--host", default="127.0.0.1",
                    help="the address to listen on (default 127.0.0.1; 0.0.0.0 for every address)")
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--demo", action="store_true", help="print the library demo's address first")
    ap.add_argument("--idle-timeout", type=float, default=30.0, metavar="SECONDS",
                    help="close a connection that sends nothing this long (default 30)")
    args = ap.parse_args()
    Handler.timeout = args.idle_timeout
    try:
        httpd = Server((args.host, args.port), functools.partial(Handler, directory=args.folder))
    except (OSError, OverflowError) as e:
        why = e.strerror if isinstance(e, OSError) and e.strerror else str(e)
        print(f"tintorvanel: cannot serve on {args.host}:{args.port}: {why}", file=sys.stderr)
        return 1
    port = httpd.server_address[1]
    host = shown_host(args.host)
    if not is_loopback(args.host):
        print(f"tintorvanel: warning: listening on {args.host}, not on 127.0.0.1 only: anyone who can reach\n"
              f"this machine on port {port} can read every file of {args.folder} (the pages, the\n"
              "pictures, the API reference) while the server runs. Nothing else is served, and\n"
              "nothing can be written. Stop it with Ctrl+C when done.", file=sys.stderr, flush=True)
    editor = f"Tintorvanel in the browser: http://{host}:{port}/"
    demo = f"The library demo:           http://{host}:{port}/demo.html"
    for line in ([demo, editor] if args.demo else [editor, demo]):
        print(line, flush=True)
    if os.path.isfile(os.path.join(args.folder, "api", "index.html")):
        print(f"The API reference:          http://{host}:{port}/api/", flush=True)
    print(f"The example programs:       http://{host}:{port}/examples/", flush=True)
    print("Serving the folder " + args.folder + " (any static file server will do). Ctrl+C stops.",
          file=sys.stderr, flush=True)
    print("After a first visit the pages start without the server too (their service workers keep them;\n"
          "browsers allow those on https:// and on 127.0.0.1 or localhost only).", file=sys.stderr, flush=True)
    try:
        httpd.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
