#!/usr/bin/env python3
"""Serves the built web pages on 127.0.0.1 as a plain static file server
(no special response headers) and prints their addresses.

    serve-web.py FOLDER [--port N]     (port 0, the default: a free one)
"""
import argparse
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm",
                      ".webmanifest": "application/manifest+json"}

    def log_message(self, *args):
        pass


def main():
    ap = argparse.ArgumentParser(description="Serves Tintorvanel's web pages on 127.0.0.1.")
    ap.add_argument("folder")
    ap.add_argument("--port", type=int, default=0)
    args = ap.parse_args()
    try:
        httpd = http.server.ThreadingHTTPServer(("127.0.0.1", args.port),
                                                functools.partial(Handler, directory=args.folder))
    except OSError as e:
        print(f"tintorvanel: cannot serve on 127.0.0.1:{args.port}: {e.strerror}", file=sys.stderr)
        return 1
    port = httpd.server_address[1]
    print(f"Tintorvanel in the browser: http://127.0.0.1:{port}/", flush=True)
    print(f"The library demo:           http://127.0.0.1:{port}/demo.html", flush=True)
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
