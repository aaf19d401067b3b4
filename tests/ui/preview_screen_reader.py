#!/usr/bin/python3
"""What a screen reader hears of the preview. The program is started as on a screen-reader
user's desktop: a screen reader has turned accessibility on over the session bus (as Orca does
when it starts) before the program starts, and nothing else; this client then listens to the
program's events and reads its tree over AT-SPI as a screen reader does. The user opens a small
page with "Загрузить" (the real dialog, typed into) and clicks "Просмотр результата" with the
real mouse: the window that opens is heard as the frame "Form2", activated once, the focus is
heard moving into the page's document, and the document is heard by its title with its
heading, its paragraph's text and its link; the same again once the user has closed the window
and previews once more.

Usage: preview_screen_reader.py PROGRAM   (under X with a window manager, on a session bus of
its own, in a process namespace of its own: see tests/ui/CMakeLists.txt)
"""
import os
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

WAIT_S = 60
PAGE = ("<!DOCTYPE html><html><head><title>Страница</title></head><body>"
        "<h1>Заголовок страницы</h1><p>Первый абзац текста.</p>"
        "<a href=\"other.html\">Ссылка дальше</a></body></html>")
# What the page's document holds, as a screen reader reads it: role, and name or text.
HEARD_IN_PAGE = [
    ("heading", "Заголовок страницы"),
    ("paragraph", "Первый абзац текста."),
    ("link", "Ссылка дальше"),
]

failures = []


def check(ok, what):
    print(("PASS: " if ok else "FAIL: ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def pump(seconds=0.0):
    """Takes the events that came meanwhile, for at least `seconds`."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        if time.monotonic() >= end:
            return
        time.sleep(0.02)


def wait_for(what, seconds=WAIT_S):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = what()
        if found:
            return found
        pump(0.1)
    return None


def xdo(*arguments):
    return subprocess.run(["xdotool", *map(str, arguments)], capture_output=True,
                          text=True).stdout.split()


def processes_under(root):
    """`root` and every process under it."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as stat:
                    parent = int(stat.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(parent, []).append(int(entry))
            except (OSError, IndexError, ValueError):
                pass
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


# --- the accessible tree ------------------------------------------------------------------

def applications(pids):
    desktop = Atspi.get_desktop(0)
    found = []
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_process_id() in pids:
                found.append(app)
        except GLib.Error:
            pass
    return found


def nodes(node, depth=0):
    """`node` and everything under it, depth first."""
    try:
        yield node
        if depth < 40:
            for i in range(node.get_child_count()):
                child = node.get_child_at_index(i)
                if child is not None:
                    yield from nodes(child, depth + 1)
    except GLib.Error:
        return


def find(roots, role, name=None):
    for root in roots:
        for node in nodes(root):
            try:
                if node.get_role_name() == role and (name is None or node.get_name() == name):
                    return node
            except GLib.Error:
                pass
    return None


def heard(node):
    """What a screen reader says of a node: its name, else its text, else its children's."""
    name = node.get_name()
    if name:
        return name
    if "Text" in node.get_interfaces():
        content = Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))
        # An embedded object's place in its parent's text is U+FFFC.
        if content.strip("\ufffc "):
            return content
    return " ".join(heard(child) for child in
                    (node.get_child_at_index(i) for i in range(node.get_child_count()))
                    if child is not None)


def states(node):
    return {Atspi.StateType(s).value_nick for s in node.get_state_set().get_states()}


def within(node, ancestor):
    while node is not None:
        if node == ancestor:
            return True
        node = node.get_parent()
    return False


def focus_on_document(event, form2):
    kind, detail, source, _ = event
    try:
        return (kind == "object:state-changed:focused" and detail == 1 and
                source.get_role_name() == "document web" and within(source, form2))
    except GLib.Error:  # gone since
        return False


def click(node):
    box = node.get_extents(Atspi.CoordType.SCREEN)
    xdo("mousemove", "--sync", box.x + box.width // 2, box.y + box.height // 2)
    xdo("click", "1")


def dump(node, depth=0):
    try:
        print("   ", "  " * depth, node.get_role_name(), repr(node.get_name()),
              node.get_child_count(), file=sys.stderr)
        for i in range(node.get_child_count() if depth < 40 else 0):
            child = node.get_child_at_index(i)
            if child is not None:
                dump(child, depth + 1)
    except GLib.Error:
        pass


def preview_heard(when, program_pid, events):
    """What the screen reader hears of a preview that the user has asked for: `events` are
    those heard since."""
    form2 = wait_for(lambda: find(applications(processes_under(program_pid)), "frame", "Form2"))
    if not check(form2 is not None, "%s: the preview is heard as the frame \"Form2\"" % when):
        return False
    check(wait_for(lambda: "active" in states(form2)) is not None,
          "%s: Form2 is the active window" % when)
    document = wait_for(lambda: find([form2], "document web"))
    if not check(document is not None, "%s: Form2 holds the page's document" % when):
        return False
    check(wait_for(lambda: document.get_name() == "Страница", 30) is not None,
          "%s: the document is heard by the page's title: %r" % (when, document.get_name()))
    for role, said in HEARD_IN_PAGE:
        found = wait_for(lambda role=role, said=said: next(
            (node for node in nodes(document)
             if node.get_role_name() == role and heard(node) == said), None), 30)
        check(found is not None, "%s: the page's %s %r is heard" % (when, role, said))
    # The focus heard in the page: on its document, where nothing in it has taken the focus.
    check(wait_for(lambda: any(focus_on_document(event, form2) for event in events), 30)
          is not None and "focused" in states(document),
          "%s: the focus is heard moving into the page" % when)
    pump(1.0)
    activations = sum(1 for kind, _, source, _ in events
                      if kind == "window:activate" and source == form2)
    check(activations == 1, "%s: Form2 is heard opening once (%d activations)" %
          (when, activations))
    if failures:
        print("Form2 as heard:", file=sys.stderr)
        dump(form2)
    return True


# --- the desktop --------------------------------------------------------------------------

def screen_reader_turns_accessibility_on():
    """Starts the accessibility bus on this session bus, as the desktop does, and turns
    accessibility on as a screen reader does when it starts (Orca sets IsEnabled)."""
    subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                    "/org/a11y/bus", "org.a11y.Bus.GetAddress"], check=True,
                   stdout=subprocess.DEVNULL)
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                  GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled",
                                         GLib.Variant("b", True))), None, 0, -1, None)


def main():
    program_file = sys.argv[1]
    folder = tempfile.mkdtemp()
    runtime = os.path.join(folder, "runtime")
    os.mkdir(runtime, 0o700)
    # The session's services (the accessibility bus among them) and the program share a
    # runtime folder of the test's own.
    os.environ.update(XDG_RUNTIME_DIR=runtime, GSETTINGS_BACKEND="memory", QT_QPA_PLATFORM="xcb")
    os.environ.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
    subprocess.run(["dbus-update-activation-environment", "XDG_RUNTIME_DIR",
                    "GSETTINGS_BACKEND", "HOME"], check=True)
    screen_reader_turns_accessibility_on()
    with open(os.path.join(folder, "Теги.txt"), "wb") as names:
        names.write(b"a\r\n")
    with open(os.path.join(folder, "Тег.txt"), "wb") as templates:
        templates.write(b"<a></a>\r\n")
    os.mkdir(os.path.join(folder, "Data"))
    page = os.path.join(folder, "page.html")
    with open(page, "w", encoding="utf-8") as out:
        out.write(PAGE)

    events = []

    def heard_event(event):
        try:
            events.append((event.type, event.detail1, event.source,
                           event.source.get_process_id()))
        except GLib.Error:
            pass

    listener = Atspi.EventListener.new(heard_event)
    for kind in ("object:state-changed", "object:children-changed", "object:text-changed",
                 "object:property-change", "window:activate", "window:deactivate",
                 "document:load-complete"):
        listener.register(kind)

    program = subprocess.Popen([program_file], cwd=folder, start_new_session=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        app = wait_for(lambda: next(iter(applications([program.pid])), None))
        if not check(app is not None, "the program is on the accessibility bus"):
            return 1
        load, show = (wait_for(lambda n=n: find([app], "push button", n))
                      for n in ("Загрузить", "Просмотр результата"))
        main_windows = wait_for(lambda: set(xdo("search", "--onlyvisible", "--pid",
                                                program.pid, "--class", ".")))
        click(load)
        dialog = wait_for(lambda: set(xdo("search", "--onlyvisible", "--pid", program.pid,
                                          "--class", ".")) - main_windows)
        if not check(bool(dialog), "the open dialog shows"):
            return 1
        xdo("windowactivate", "--sync", sorted(dialog)[0])
        xdo("key", "--clearmodifiers", "ctrl+a")
        xdo("type", "--delay", "5", page)
        xdo("key", "Return")
        wait_for(lambda: not set(xdo("search", "--onlyvisible", "--pid", program.pid,
                                     "--class", ".")) - main_windows)
        pump(0.5)

        # The first preview, and another after the user has closed the window.
        for when in ("first", "again"):
            events.clear()
            click(show)
            if not preview_heard(when, program.pid, events):
                return 1
            form2_window = wait_for(lambda: xdo("search", "--onlyvisible", "--name", "^Form2$"))
            xdo("windowactivate", "--sync", form2_window[0])
            xdo("key", "--clearmodifiers", "alt+F4")
            wait_for(lambda: not xdo("search", "--onlyvisible", "--name", "^Form2$"))
    finally:
        # The user closes the main window; the program ends its preview itself.
        for window in set(xdo("search", "--onlyvisible", "--pid", program.pid, "--class", ".")):
            xdo("windowactivate", "--sync", window)
            xdo("key", "--clearmodifiers", "alt+F4")
        try:
            program.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(program.pid, 9)
            program.wait()
        subprocess.run(["rm", "-rf", folder])
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
