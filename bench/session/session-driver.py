#!/usr/bin/python3
"""A session of real work on the program as its user does it, on the desktop it runs on: the
program itself started in the current folder (which holds its tag library), driven with X input
(xdotool) under the window manager and read by an accessibility client on the AT-SPI bus (this
script, listening to the program's events as a screen reader does), its own file dialogs
answered by typing. First "Загрузить" opens a 40 KB page; then each cycle appends a template
(the page grows), saves it through "Сохранить", previews it and waits until the page shown
holds the new template, closes the preview window, and opens the page again through
"Загрузить". The preview is left out with --no-preview.

Usage: session-driver.py PROGRAM CYCLES [--no-preview]
(PROGRAM may be a wrapper, a heap profiler's, that runs the program "tagpad" as its child.)
After cycle 50 and the last (and every TAGPAD_BENCH_TRACE_EVERY cycles, on stderr) it measures
the program's processes, from /proc, a second after the cycle: the main program alone and the
rest of its tree (the preview program and the engine's processes under it). Prints one line:
cycles, then for the main program and for the rest its resident set, proportional set and own
memory (anonymous and shared memory, shared out), kB, after cycle 50 and after the last.
TAGPAD_BENCH_NO_LISTENERS: the client reads the tree but listens to no event (to tell what the
events cost).
TAGPAD_BENCH_KILL_AT_END: the program and its preview are killed after the last cycle instead of
closed, so that a heap profiler's record (heaptrack's "leaked") holds what was live then; two
sessions of different lengths, compared (heaptrack_print --diff), show what grows with the
cycles. The preview program is profiled from an installed layout: the program copied to
DIR/bin/tagpad (PROGRAM), the engine's module to DIR/lib/tagpad/, the preview program to
DIR/lib/tagpad/ under another name, and in its own name's place a script that runs that copy under
the profiler (`exec heaptrack -o FILE DIR/lib/tagpad/COPY "$@"`): the program starts it as its
preview, and the copy, from its own folder, loads the module beside it.
"""
import os
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Atspi, Gdk, GLib  # noqa: E402

# The tag library's two templates (bench/session/SessionBench.cpp writes it), each a style that
# paints the page in a colour of its own: appended last, it says which cycle's page is shown.
COLOURS = [(0xc0, 0x20, 0x20), (0x20, 0xc0, 0x20)]

SETTLED = 50
WAIT_S = 60


def fail(why):
    print("session-driver: " + why, file=sys.stderr)
    sys.exit(1)


def xdo(*arguments):
    done = subprocess.run(["xdotool", *map(str, arguments)], capture_output=True, text=True)
    return done.stdout.split()


def pump(seconds=0.0):
    """Runs the accessibility client's event loop: the events the program sends are taken."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while True:
        while context.iteration(False):
            pass
        if time.monotonic() >= end:
            return
        time.sleep(0.005)


def wait_for(what, why):
    end = time.monotonic() + WAIT_S
    while time.monotonic() < end:
        found = what()
        if found:
            return found
        pump(0.02)
    if os.environ.get("TAGPAD_BENCH_DUMP"):
        for app in applications(processes_under(int(os.environ["TAGPAD_BENCH_DUMP"]))):
            dump(app)
    fail("timed out waiting for " + why)


# --- the processes and their memory -------------------------------------------------------

def processes_under(root):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                text = stat.read()
        except OSError:
            continue
        parent = int(text[text.rfind(")") + 2:].split()[1])
        children.setdefault(parent, []).append(int(entry))
    found, pending = [], [root]
    while pending:
        pid = pending.pop()
        found.append(pid)
        pending.extend(children.get(pid, []))
    return found


def fields(path):
    values = {}
    try:
        with open(path) as lines:
            for line in lines:
                name, _, rest = line.partition(":")
                if rest.strip().endswith("kB"):
                    values[name] = int(rest.split()[0])
    except OSError:
        pass
    return values


def usage(pids):
    """Resident set, proportional set, own memory (anonymous and shared, shared out), kB."""
    rss = pss = own = 0
    for pid in pids:
        rollup = fields("/proc/%d/smaps_rollup" % pid)
        rss += rollup.get("Rss", 0)
        pss += rollup.get("Pss", 0)
        own += rollup.get("Pss_Anon", 0) + rollup.get("Pss_Shmem", 0)
    return [rss, pss, own]


def measure(main):
    rest = [pid for pid in processes_under(main) if pid != main]
    return usage([main]) + usage(rest) + [len(rest)]


def kind(pid):
    """The preview program, or the engine's process by its --type (renderer, zygote, gpu...)."""
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as line:
            # The engine's processes write their title over their arguments, spaces between.
            arguments = line.read().decode(errors="replace").replace("\0", " ").split()
    except OSError:
        return "gone"
    for argument in arguments:
        if argument.startswith("--type="):
            return argument[len("--type="):]
    return "preview" if any(a.startswith("--preview-channel") for a in arguments) else comm(pid)


def each_process(main):
    """The own memory (kB) of each process under the main program's, by kind."""
    return ", ".join("%s %d" % (kind(pid), usage([pid])[2])
                     for pid in sorted(processes_under(main)) if pid != main)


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
            pass  # gone meanwhile
    return found


def find(node, role, name=None):
    """The first node of `role` (and `name`) under `node`, not looking into web documents."""
    try:
        if node.get_role_name() == role and (name is None or node.get_name() == name):
            return node
        if node.get_role_name() == "document web":
            return None
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            found = find(child, role, name) if child is not None else None
            if found is not None:
                return found
    except GLib.Error:
        pass
    return None


def dump(node, depth=0):
    try:
        print("  " * depth, node.get_role_name(), repr(node.get_name()), node.get_child_count(),
              file=sys.stderr)
        for i in range(min(node.get_child_count(), 8) if depth < 12 else 0):
            child = node.get_child_at_index(i)
            if child is not None:
                dump(child, depth + 1)
    except GLib.Error:
        pass


def click(node):
    extents = node.get_extents(Atspi.CoordType.SCREEN)
    xdo("mousemove", "--sync", extents.x + extents.width // 2, extents.y + extents.height // 2)
    xdo("click", "1")


def screen_colour(x, y):
    pixels = Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), x, y, 1, 1)
    return tuple(pixels.get_pixels()[:3]) if pixels is not None else None


# --- the windows --------------------------------------------------------------------------

def visible_windows(pid):
    return set(xdo("search", "--all", "--onlyvisible", "--pid", pid, "--class", "."))


def answer_file_dialog(program, main_windows, button, path):
    """Presses `button`, types `path` into the file dialog it opens, and waits for it to go."""
    click(button)
    dialog = wait_for(lambda: visible_windows(program) - main_windows, "the file dialog")
    window = sorted(dialog)[0]
    xdo("windowactivate", "--sync", window)
    xdo("key", "--clearmodifiers", "ctrl+a")
    xdo("type", "--delay", "0", path)
    xdo("key", "Return")
    wait_for(lambda: not (visible_windows(program) - main_windows), "the file dialog to close")


def geometry(window):
    """The window's place and size; None while the X server can't tell (it is being mapped)."""
    values = dict(line.split("=", 1) for line in subprocess.run(
        ["xdotool", "getwindowgeometry", "--shell", window], capture_output=True,
        text=True).stdout.split() if "=" in line)
    keys = ("X", "Y", "WIDTH", "HEIGHT")
    return [int(values[key]) for key in keys] if all(key in values for key in keys) else None


def preview_windows():
    return xdo("search", "--onlyvisible", "--name", "^Form2$")


def main():
    program_file, cycles = sys.argv[1], int(sys.argv[2])
    preview = "--no-preview" not in sys.argv[3:]
    trace_every = int(os.environ.get("TAGPAD_BENCH_TRACE_EVERY", "0") or 0)
    folder = os.getcwd()
    page = os.path.join(folder, "page.html")
    # A 40 KB page of forty paragraphs; each cycle's template adds one more.
    line = "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor. "
    with open(page, "wb") as out:
        out.write(b"<!DOCTYPE html>\r\n<title>session</title>\r\n")
        for _ in range(40):
            out.write(b"<p>" + (line * 12).encode() + b"</p>\r\n")

    # A screen reader's listeners: the program's bridge sends what they ask for.
    listener = Atspi.EventListener.new(lambda event: None)
    listened = () if os.environ.get("TAGPAD_BENCH_NO_LISTENERS") else ("object:state-changed", "object:children-changed", "object:text-changed",
                 "object:property-change", "object:text-caret-moved", "window:activate",
                 "document:load-complete")
    for event in listened:
        listener.register(event)

    main_pid = None
    program = subprocess.Popen([program_file], cwd=folder, start_new_session=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        # PROGRAM may be a wrapper (a heap profiler's, say) that runs the program as its child.
        main_pid = wait_for(lambda: next((pid for pid in processes_under(program.pid)
                                          if comm(pid) == "tagpad"), None), "the program")
        os.environ["TAGPAD_BENCH_DUMP"] = str(main_pid)
        app = wait_for(lambda: (applications([main_pid]) or [None])[0]
                       if find_main(main_pid) else None, "the main window on the bus")
        names = ("Сохранить", "Загрузить", "Вставить тег со всеми параметрами",
                 "Просмотр результата")
        save, load, insert, show = (wait_for(lambda n=n: find(app, "push button", n), n)
                                    for n in names)
        tags = wait_for(lambda: find(app, "list", "Теги"), "the tag list")
        main_windows = wait_for(lambda: visible_windows(main_pid), "the main window")
        tag_rows = [wait_for(lambda i=i: tags.get_child_at_index(i), "a tag") for i in (0, 1)]
        answer_file_dialog(main_pid, main_windows, load, page)
        report = []
        for cycle in range(1, cycles + 1):
            click(tag_rows[cycle % 2])
            click(insert)
            answer_file_dialog(main_pid, main_windows, save, page)
            if preview:
                click(show)
                window = wait_for(preview_windows, "the preview window")[0]
                # Inside the page's margin, halfway down: the page's own colour.
                left, top, _, height = wait_for(lambda: geometry(window), "the preview's place")
                wait_for(lambda: screen_colour(left + 3, top + height // 2) ==
                         COLOURS[cycle % 2], "the page in the preview")
                xdo("windowactivate", "--sync", window)
                xdo("key", "--clearmodifiers", "alt+F4")
                wait_for(lambda: not preview_windows(), "the preview window to close")
            answer_file_dialog(main_pid, main_windows, load, page)
            traced = trace_every and cycle % trace_every == 0
            checkpoint = cycle in (min(SETTLED, cycles), cycles)
            if checkpoint or traced:
                pump(1.0)  # the deferred work of the program and the engine done
                figures = measure(main_pid)
                print("cycle %d main rss %d pss %d own %d; rest rss %d pss %d own %d (%d "
                      "processes: %s)" % (cycle, *figures, each_process(main_pid)),
                      file=sys.stderr, flush=True)
                if checkpoint:
                    report.append(figures[:6])
        report = report * 2 if len(report) == 1 else report
        print(cycles, *(value for column in zip(*report) for value in column))
    finally:
        if os.environ.get("TAGPAD_BENCH_KILL_AT_END") and main_pid:
            # What was live after the last cycle stays in a profiler's record: the program and
            # its preview killed (not a profiler's own processes under them).
            for pid in [pid for pid in processes_under(main_pid)
                        if kind(pid) not in (comm(pid), "gone")] + [main_pid]:
                os.kill(pid, 9)
        # The user closes the main window; the program ends its preview itself.
        for window in visible_windows(program.pid) | (
                visible_windows(main_pid) if main_pid else set()):
            xdo("windowactivate", "--sync", window)
            xdo("key", "--clearmodifiers", "alt+F4")
        try:
            program.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(program.pid, 9)
            program.wait()


def comm(pid):
    try:
        with open("/proc/%d/comm" % pid) as name:
            return name.read().strip()
    except OSError:
        return ""


def find_main(pid):
    return any(True for _ in applications([pid]))


if __name__ == "__main__":
    main()
