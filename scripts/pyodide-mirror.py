#!/usr/bin/python3
"""A local mirror of the pinned Python runtime distribution, for tests and offline work.

Copies the core files of the npm `pyodide` package in page/node_modules (the version the page
pins; package wheels are not part of it) into a mirror directory and, with --serve, serves
them on 127.0.0.1. Served files carry the headers a Worker of another origin needs to fetch
and import them. The first line printed is the distribution's base address (with --serve) or
the mirror directory. Give the address to a test build of the app as LUMERA_TEST_PYODIDE_URL.
"""

import argparse
import json
import os
import shutil
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PACKAGE_DIR = os.path.join(REPO, "page", "node_modules", "pyodide")
VERSION = "0.26.0"
# The loader, the interpreter and its standard library, and the package index the loader reads.
CORE_FILES = {
    "pyodide.js": "text/javascript",
    "pyodide.mjs": "text/javascript",
    "pyodide.asm.js": "text/javascript",
    "pyodide.asm.wasm": "application/wasm",
    "python_stdlib.zip": "application/zip",
    "pyodide-lock.json": "application/json",
}
BASE_PATH = f"/pyodide/v{VERSION}/full/"


def make_mirror(out_dir):
    """Copies the core files into out_dir; fails when the package is missing or not the pinned version."""
    try:
        with open(os.path.join(PACKAGE_DIR, "package.json"), encoding="utf-8") as file:
            version = json.load(file).get("version")
    except OSError as error:
        raise SystemExit(f"pyodide-mirror: the npm package is missing ({error}); run npm ci in page/") from None
    if version != VERSION:
        raise SystemExit(f"pyodide-mirror: page/node_modules/pyodide is {version}, not {VERSION}")
    os.makedirs(out_dir, exist_ok=True)
    for name in CORE_FILES:
        source, target = os.path.join(PACKAGE_DIR, name), os.path.join(out_dir, name)
        if not os.path.exists(target) or os.path.getsize(target) != os.path.getsize(source) \
                or os.path.getmtime(target) < os.path.getmtime(source):
            shutil.copy2(source, target)


class Handler(BaseHTTPRequestHandler):
    mirror_dir = ""
    alter_loader = False

    def _body(self, name):
        with open(os.path.join(self.mirror_dir, name), "rb") as file:
            data = file.read()
        # A loader that differs by one byte, for checking that the page refuses it.
        if self.alter_loader and name == "pyodide.js":
            data += b"\n"
        return data

    def _answer(self, with_body):
        path = self.path.split("?", 1)[0]
        name = path[len(BASE_PATH):] if path.startswith(BASE_PATH) else None
        if name not in CORE_FILES:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.send_header("Access-Control-Allow-Origin", "*")
            self.end_headers()
            return
        data = self._body(name)
        self.send_response(200)
        self.send_header("Content-Type", CORE_FILES[name])
        self.send_header("Content-Length", str(len(data)))
        # The page's Worker fetches with CORS (the loader with an integrity check, the
        # interpreter as a module import); no credentials travel, so any origin may read.
        self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Cross-Origin-Resource-Policy", "cross-origin")
        # Tests start mirrors that differ; the web view must not keep one for the next.
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if with_body:
            self.wfile.write(data)

    def do_GET(self):
        self._answer(True)

    def do_HEAD(self):
        self._answer(False)

    def log_message(self, *_):
        pass


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", default=os.path.join(REPO, "build", "pyodide-mirror", f"v{VERSION}"),
                        help="mirror directory (default: build/pyodide-mirror/v%(default)s)")
    parser.add_argument("--serve", action="store_true", help="serve the mirror on 127.0.0.1")
    parser.add_argument("--port", type=int, default=0, help="port to serve on (default: any free one)")
    parser.add_argument("--alter-loader", action="store_true", help="serve a changed loader (tests of its check)")
    args = parser.parse_args()

    make_mirror(args.out)
    if not args.serve:
        print(args.out, flush=True)
        return 0
    Handler.mirror_dir = args.out
    Handler.alter_loader = args.alter_loader
    # A thread per connection: the web view opens several at once and keeps some idle.
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    print(f"http://127.0.0.1:{server.server_address[1]}{BASE_PATH}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
