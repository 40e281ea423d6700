"""A native stand-in for the page's Python runtime, for tests only.

It runs scripts the way the page's runtime does: one shared global namespace, the value of
the last expression as the result, files in a root directory of their own. It executes
whatever it is given with the user's rights, so it must never ship.
"""

import ast
import base64
import json
import os
import sys
import traceback


class ScriptError(Exception):
    """A script failed to compile or raised; the text carries the Python traceback."""


def _to_wire(value):
    # The page's runtime converts a tuple to a list and None to absent.
    if isinstance(value, tuple):
        return [_to_wire(item) for item in value]
    return value


def _accept_debian_xlrd():
    # Debian ships xlrd 1.2, which reads .xls as the runtime's xlrd 2 does; pandas asks for 2.
    try:
        from pandas.compat import _optional
    except ImportError:
        return
    _optional.VERSIONS["xlrd"] = "1.2.0"


class NativeRuntime:
    def __init__(self, root):
        self.root = root
        self.namespace = {"__name__": "__main__"}
        _accept_debian_xlrd()

    def set_global(self, name, value):
        self.namespace[name] = value

    def run(self, source):
        previous = os.getcwd()
        os.chdir(self.root)
        try:
            tree = ast.parse(source, "<exec>")
            last = tree.body.pop() if tree.body and isinstance(tree.body[-1], ast.Expr) else None
            exec(compile(tree, "<exec>", "exec"), self.namespace)
            if last is None:
                return None
            expression = ast.Expression(last.value)
            return _to_wire(eval(compile(expression, "<exec>", "eval"), self.namespace))
        except BaseException as error:  # SystemExit too: the page sees a rejected run
            raise ScriptError("".join(traceback.format_exception(error)).strip()) from None
        finally:
            os.chdir(previous)

    def _path(self, path):
        # The runtime's root "/" is this runtime's own directory; names never leave it.
        name = path.lstrip("/")
        if name in ("", ".", "..") or "/" in name:
            raise OSError(f"unsupported path: {path}")
        return os.path.join(self.root, name)

    def write_file(self, path, data):
        with open(self._path(path), "wb") as file:
            file.write(data)

    def readdir(self, path):
        if path != "/":
            raise OSError(f"unsupported directory: {path}")
        return [".", ".."] + sorted(os.listdir(self.root))

    def is_file(self, path):
        return os.path.isfile(self._path(path))

    def unlink(self, path):
        os.unlink(self._path(path))

    def handle(self, request):
        """Answers one protocol request (as JSON-decoded) with its value; raises on failure."""
        op = request["op"]
        if op in ("load", "loadPackage", "micropipInstall"):
            return None  # the native interpreter brings its packages with it
        if op == "setGlobal":
            return self.set_global(request["name"], request["value"])
        if op == "runPythonAsync":
            return self.run(request["source"])
        if op == "writeFile":
            return self.write_file(request["path"], base64.b64decode(request["data"]))
        if op == "readdir":
            return self.readdir(request["path"])
        if op == "isFile":
            return self.is_file(request["path"])
        if op == "unlink":
            return self.unlink(request["path"])
        raise ValueError(f"unknown operation: {op}")


def serve(root):
    """Answers requests, one JSON line each on standard input, with one JSON line each.

    The protocol keeps the process's original standard input and output for itself; what
    scripts print goes to standard error, so it can never be mistaken for an answer.
    """
    requests = os.fdopen(os.dup(0), "r", encoding="utf-8")
    answers = os.fdopen(os.dup(1), "w", encoding="utf-8")
    os.dup2(os.open(os.devnull, os.O_RDONLY), 0)
    os.dup2(2, 1)
    runtime = NativeRuntime(root)
    for line in requests:
        try:
            answer = {"ok": True, "value": runtime.handle(json.loads(line))}
        except Exception as error:  # noqa: BLE001 - every failure goes back to the page as text
            answer = {"ok": False, "error": str(error)}
        answers.write(json.dumps(answer) + "\n")
        answers.flush()


if __name__ == "__main__":
    serve(sys.argv[1])
