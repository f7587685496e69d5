#!/usr/bin/python3
"""Prints, as JSON lines, what a screen reader finds through the
accessibility bus: for each application, its accessible tree as
(depth, role, name) — bounded in nodes and depth. Run with Debian's own
Python, which has the bus's bindings."""
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

LIMIT, DEPTH = 4000, 80


def walk(node, depth, out):
    if node is None or len(out) >= LIMIT or depth > DEPTH:
        return
    try:
        out.append([depth, node.get_role_name(), node.get_name() or ""])
        for i in range(min(node.get_child_count(), 500)):
            walk(node.get_child_at_index(i), depth + 1, out)
    except gi.repository.GLib.Error:
        pass  # a node gone while it was read


def main():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        out = []
        walk(app, 0, out)
        print(json.dumps(out, ensure_ascii=False), flush=True)


if __name__ == "__main__":
    sys.exit(main())
