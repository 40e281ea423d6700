#!/usr/bin/python3
"""Waits until an application's accessible tree shows a text, through AT-SPI.

Usage: accessible-text.py APPLICATION TEXT TIMEOUT_SECONDS
Prints the wall-clock time in milliseconds once some accessible's name, description or text
contains TEXT, and exits 0; exits 1 after the timeout. For what WebDriver cannot see, such as a page that came back after
its web process died (the driver ends its session then).
"""

import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def texts(node, depth=0):
    if node is None or depth > 60:
        return
    for value in (node.get_name(), node.get_description()):
        if value:
            yield value
    try:
        text = node.get_text_iface()
        if text is not None:
            yield text.get_text(0, text.get_character_count())
    except Exception:
        pass
    for i in range(node.get_child_count()):
        try:
            yield from texts(node.get_child_at_index(i), depth + 1)
        except Exception:
            continue


def main():
    application, wanted, timeout = sys.argv[1], sys.argv[2], float(sys.argv[3])
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and application in (app.get_name() or "") and any(wanted in t for t in texts(app)):
                print(round(time.time() * 1000), flush=True)
                return 0
        time.sleep(0.2)
    return 1


sys.exit(main())
