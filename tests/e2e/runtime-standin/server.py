#!/usr/bin/python3
"""Test-only HTTP helper that runs the page's runtime operations on the native python3.

Start it, read the first line it prints (its base URL), and give that URL to a test build of
the host as LUMERA_TEST_RUNTIME_URL. It listens on 127.0.0.1 only and answers only the
page's own origin. Every page runtime (one per loading attempt) is its own session with its
own namespace and root directory.
"""

import argparse
import json
import shutil
import sys
import tempfile
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlparse

from native_runtime import NativeRuntime

PAGE_ORIGIN = "lumera://app"


class Sessions:
    def __init__(self):
        self.base = tempfile.mkdtemp(prefix="lumera-runtime-")
        self.runtimes = {}

    def get(self, session):
        if session not in self.runtimes:
            self.runtimes[session] = NativeRuntime(tempfile.mkdtemp(dir=self.base))
        return self.runtimes[session]

    def close(self):
        shutil.rmtree(self.base, ignore_errors=True)


class Handler(BaseHTTPRequestHandler):
    sessions = None
    # Scripts share os.chdir and sys.stdout, as the page's one runtime would: run one at a time.
    turn = threading.Lock()

    def _allowed(self):
        return self.headers.get("Origin") == PAGE_ORIGIN

    def _send(self, status, body=None):
        data = json.dumps(body).encode() if body is not None else b""
        self.send_response(status)
        if self._allowed():
            self.send_header("Access-Control-Allow-Origin", PAGE_ORIGIN)
            self.send_header("Access-Control-Allow-Methods", "POST")
            self.send_header("Access-Control-Allow-Headers", "Content-Type")
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_OPTIONS(self):
        self._send(204 if self._allowed() else 403)

    def do_POST(self):
        url = urlparse(self.path)
        session = parse_qs(url.query).get("session", [""])[0]
        if url.path != "/call" or not session or not self._allowed():
            self._send(403, {"ok": False, "error": "refused"})
            return
        request = json.loads(self.rfile.read(int(self.headers.get("Content-Length", 0))))
        try:
            with self.turn:
                value = self.sessions.get(session).handle(request)
            self._send(200, {"ok": True, "value": value})
        except Exception as error:  # noqa: BLE001 - every failure goes back to the page as text
            self._send(200, {"ok": False, "error": str(error)})

    def log_message(self, *_):
        pass  # the page's requests carry code and data; keep them off the test log


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--port", type=int, default=0)
    port = parser.parse_args().port
    Handler.sessions = Sessions()
    # A thread per connection, so an idle connection the web view opened ahead of time never
    # holds up the requests behind it; the handler's lock keeps the scripts in turn.
    server = ThreadingHTTPServer(("127.0.0.1", port), Handler)
    server.daemon_threads = True
    print(f"http://127.0.0.1:{server.server_address[1]}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        Handler.sessions.close()
        server.server_close()


if __name__ == "__main__":
    sys.exit(main())
