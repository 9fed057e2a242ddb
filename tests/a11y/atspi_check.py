#!/usr/bin/python3
"""Reads the gallery's scenes over the accessibility bus as a screen reader does (a check run by
hand, not by ctest: its findings are still being worked through).

For each scene it starts the gallery on its own X display with the accessibility bridge on,
waits for its window to reach the bus, and walks everything that is showing. It fails when a
control that can be pressed or typed into has no name, when two of them share one name, when a
control that can be pressed offers no action, or when a page tab's own action does not choose
its page.

    dbus-run-session -- /usr/bin/python3 atspi_check.py --gallery PATH [--scene NAME ...] [--dark]
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

PRESSABLE = {
    Atspi.Role.PUSH_BUTTON,
    Atspi.Role.TOGGLE_BUTTON,
    Atspi.Role.CHECK_BOX,
    Atspi.Role.RADIO_BUTTON,
    Atspi.Role.PAGE_TAB,
    Atspi.Role.LIST_ITEM,
    Atspi.Role.MENU_ITEM,
    Atspi.Role.COMBO_BOX,
    Atspi.Role.LINK,
}
TYPED = {Atspi.Role.ENTRY, Atspi.Role.PASSWORD_TEXT, Atspi.Role.SPIN_BUTTON, Atspi.Role.TEXT}

DEFAULT_SCENES = [
    "page", "dialog", "form", "confirm", "menu", "login", "register", "main", "main-find",
    "main-empty", "console", "fullscreen", "key", "connection", "sessions", "collabs",
    "collab-details", "collab-create", "collab-join", "builder", "builder-project",
    "builder-collection", "builder-exchange", "builder-edit-request", "builder-body",
    "faker-running", "faker-editor", "faker-field", "faker-header", "sync-conflict",
    "key-chooser", "key-paste", "key-generated",
]


def wait_for(what, predicate, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise TimeoutError("no " + what + " within " + str(seconds) + " s")


def start_display():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                break
            number += chunk
    if not number.strip():
        xvfb.kill()
        raise RuntimeError("Xvfb did not start")
    return xvfb, ":" + number.decode().strip()


def application_of(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_process_id() == pid and app.get_child_count() > 0:
                return app
        except gi.repository.GLib.Error:
            continue
    return None


def showing(node):
    states = node.get_state_set()
    return states.contains(Atspi.StateType.SHOWING) and states.contains(Atspi.StateType.VISIBLE)


def walk(node, found):
    try:
        if not showing(node):
            return
        found.append(node)
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            if child is not None:
                walk(child, found)
    except gi.repository.GLib.Error:
        pass


def controls(app):
    nodes = []
    for i in range(app.get_child_count()):
        window = app.get_child_at_index(i)
        if window is not None:
            walk(window, nodes)
    return [n for n in nodes if n.get_role() in PRESSABLE or n.get_role() in TYPED]


def describe(node):
    return "%s \"%s\"" % (node.get_role_name(), node.get_name())


def action_names(node):
    action = node.get_action_iface()
    if action is None:
        return []
    return [action.get_action_name(i) for i in range(action.get_n_actions())]


def check_scene(gallery, scene, dark, display):
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    env.pop("WAYLAND_DISPLAY", None)
    args = [gallery, "--scene", scene] + (["--dark"] if dark else [])
    log = tempfile.TemporaryFile()
    proc = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=log)
    problems = []
    try:
        app = wait_for("window of scene " + scene + " on the bus", lambda: application_of(proc.pid), 60)
        # The scene is drawn when the number of showing controls stops changing.
        last = [None]

        def settled():
            count = len(controls(app))
            done = count > 0 and count == last[0]
            last[0] = count
            return done

        wait_for("settled scene " + scene, settled, 30)
        found = controls(app)
        names = {}
        for node in found:
            name = node.get_name().strip()
            if not name:
                problems.append("no name: " + node.get_role_name())
                continue
            names.setdefault(name, []).append(node)
            if node.get_role() in PRESSABLE and node.get_role() != Atspi.Role.COMBO_BOX \
                    and not action_names(node):
                problems.append("no action: " + describe(node))
        for name, nodes in sorted(names.items()):
            if len(nodes) > 1:
                problems.append("%d controls named \"%s\": %s" % (
                    len(nodes), name, ", ".join(n.get_role_name() for n in nodes)))
        for tab in [n for n in found if n.get_role() == Atspi.Role.PAGE_TAB]:
            action = tab.get_action_iface()
            if action is None or action.get_n_actions() == 0:
                continue
            action.do_action(0)
            try:
                wait_for("selected tab", lambda: tab.get_state_set().contains(Atspi.StateType.SELECTED), 5)
            except TimeoutError:
                problems.append("its action does not choose the page: " + describe(tab))
            except gi.repository.GLib.Error:
                problems.append("the program ended on a page tab's action")
                break
        return len(found), problems
    except TimeoutError:
        log.seek(0)
        sys.stdout.write(log.read().decode(errors="replace")[-4000:])
        raise
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--gallery", required=True)
    parser.add_argument("--scene", action="append")
    parser.add_argument("--dark", action="store_true")
    options = parser.parse_args()
    scenes = options.scene or DEFAULT_SCENES

    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    xvfb, display = start_display()
    failed = 0
    try:
        Atspi.init()
        for scene in scenes:
            try:
                count, problems = check_scene(options.gallery, scene, options.dark, display)
            except TimeoutError as error:
                count, problems = 0, [str(error)]
            status = "ok" if not problems else "FAILED"
            print("%-24s %3d controls  %s" % (scene, count, status))
            for problem in problems:
                print("    " + problem)
            failed += 1 if problems else 0
    finally:
        xvfb.terminate()
        xvfb.wait()
        launcher.terminate()
        launcher.wait()
    print("%d passed, %d failed" % (len(scenes) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
