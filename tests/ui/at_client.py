#!/usr/bin/python3
"""An assistive-technology client for the window tests: reads a program's accessible tree over
AT-SPI as a screen reader does, then presses keys on the X server and reports where the focus
lands after each, as the focus events tell it.

Usage: at_client.py PID KEY...   (KEY as xdotool names it: Tab, shift+Tab, Down)
Prints one JSON object: {"tree": [...], "moves": [...]}; a move that brings no focus event within
the wait is reported as null.
"""
import json
import subprocess
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

WAIT_MS = 5000


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def describe(node):
    states = node.get_state_set().get_states()
    return {
        "role": node.get_role_name(),
        "name": node.get_name(),
        "states": sorted(Atspi.StateType(s).value_nick for s in states),
        "children": node.get_child_count(),
    }


def tree(node, depth=0, out=None):
    out = [] if out is None else out
    entry = describe(node)
    entry["depth"] = depth
    out.append(entry)
    # A list's rows are the program's data, not its controls: the first few are enough.
    limit = 3 if entry["role"] == "list" else entry["children"]
    for i in range(min(limit, entry["children"])):
        child = node.get_child_at_index(i)
        if child is not None:
            tree(child, depth + 1, out)
    return out


def main():
    pid = int(sys.argv[1])
    keys = sys.argv[2:]
    app = None
    loop = GLib.MainLoop()
    for _ in range(100):
        app = application(pid)
        if app is not None and app.get_child_count() > 0:
            break
        GLib.usleep(100000)
    if app is None:
        print(json.dumps({"error": "program not on the accessibility bus"}))
        return 1

    result = {"tree": tree(app), "moves": []}
    pending = {"event": None, "timer": 0}

    def focused(event):
        if event.detail1 != 1 or event.source.get_process_id() != pid:
            return
        pending["event"] = {
            "role": event.source.get_role_name(),
            "name": event.source.get_name(),
            "parent": event.source.get_parent().get_name() if event.source.get_parent() else "",
        }
        # Later focus events of the same key press replace an earlier one: a short settle.
        if pending["timer"]:
            GLib.source_remove(pending["timer"])
        pending["timer"] = GLib.timeout_add(300, finish_move)

    def finish_move():  # from its own timer, which ends by returning False
        pending["timer"] = 0
        result["moves"].append(pending["event"])
        pending["event"] = None
        GLib.idle_add(next_key)
        return False

    def next_key():
        if len(result["moves"]) == len(keys):
            loop.quit()
            return False
        subprocess.run(["xdotool", "key", keys[len(result["moves"])]], check=True)
        pending["timer"] = GLib.timeout_add(WAIT_MS, finish_move)
        return False

    listener = Atspi.EventListener.new(focused)
    listener.register("object:state-changed:focused")
    GLib.idle_add(next_key)
    loop.run()
    listener.deregister("object:state-changed:focused")
    print(json.dumps(result, ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main())
