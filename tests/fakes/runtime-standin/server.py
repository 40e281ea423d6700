#!/usr/bin/python3
"""Test-only HTTP helper that runs the page's runtime operations on the native python3.

Start it, read the first line it prints (its base URL), and give that URL to a test build of
the host as LUMERA_TEST_RUNTIME_URL. It listens on 127.0.0.1 only and answers only the
page's own origin. Every page runtime (one per loading attempt) is its own session with its
own namespace and root directory, in an interpreter process of its own, so that ending a
session (as the page ends a worker) stops whatever it runs.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlparse

PAGE_ORIGIN = "lumera://app"
NATIVE_RUNTIME = os.path.join(os.path.dirname(os.path.abspath(__file__)), "native_runtime.py")


class Session:
    """One page runtime: a native interpreter process answering one request at a time."""

    def __init__(self, root):
        self.process = subprocess.Popen(
            [sys.executable, NATIVE_RUNTIME, root], stdin=subprocess.PIPE, stdout=subprocess.PIPE
        )
        self.turn = threading.Lock()

    def call(self, request):
        with self.turn:
            try:
                self.process.stdin.write(json.dumps(request).encode() + b"\n")
                self.process.stdin.flush()
                line = self.process.stdout.readline()
            except (BrokenPipeError, ValueError):
                line = b""
        if not line:
            raise RuntimeError("the runtime stand-in session was stopped")
        answer = json.loads(line)
        if not answer["ok"]:
            raise RuntimeError(answer["error"])
        return answer["value"]

    def stop(self):
        self.process.kill()
        self.process.wait()


class Sessions:
    def __init__(self):
        self.base = tempfile.mkdtemp(prefix="lumera-runtime-")
        self.sessions = {}
        self.lock = threading.Lock()

    def get(self, name):
        with self.lock:
            if name not in self.sessions:
                self.sessions[name] = Session(tempfile.mkdtemp(dir=self.base))
            return self.sessions[name]

    def stop(self, name):
        with self.lock:
            session = self.sessions.pop(name, None)
        if session:
            session.stop()

    def close(self):
        for name in list(self.sessions):
            self.stop(name)
        shutil.rmtree(self.base, ignore_errors=True)


class Handler(BaseHTTPRequestHandler):
    sessions = None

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
        if url.path not in ("/call", "/dispose") or not session or not self._allowed():
            self._send(403, {"ok": False, "error": "refused"})
            return
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        if url.path == "/dispose":
            self.sessions.stop(session)
            self._send(200, {"ok": True})
            return
        try:
            value = self.sessions.get(session).call(json.loads(body))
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
    # holds up the requests behind it; each session keeps its own requests in turn.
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
