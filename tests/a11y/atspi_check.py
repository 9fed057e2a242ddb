#!/usr/bin/python3
"""Reads the gallery's scenes over the accessibility bus as a screen reader does.

For each scene it starts the gallery on its own X display with the accessibility bridge on,
waits for its window to reach the bus, and walks everything that is showing. A scene fails when
a control that can be pressed or typed into has no name, when two of them share one name, when
anything else that takes the focus (a pane, a viewport) has no name, when a control that can be
pressed offers no action, when a drop-down gives no value (its text, and the same item selected in
its list), when nothing in it has the keyboard focus, or when
a control's own action does not do what a click does: a page tab's action must choose its page, a
check box's or a switch's must flip its mark (and a second one flip it back), a list row's press
must select or open it.

    dbus-run-session -- /usr/bin/python3 atspi_check.py --gallery PATH
        [--scene NAME ...] [--part K/N] [--dark]

--part K/N checks every N-th scene of the list from the K-th on, so that N runs share the list.
"""

import argparse
import ctypes
import os
import signal
import subprocess
import sys
import tempfile
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

# The bindings mark the interface getters deprecated; the calls through them are not.
warnings.filterwarnings("ignore", category=DeprecationWarning)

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
FLIPPING = {Atspi.Role.CHECK_BOX, Atspi.Role.TOGGLE_BUTTON}

SCENES = [
    # the kit
    "page", "dialog", "form", "busy", "confirm", "progress", "menu", "toggle",
    # sign-in, the console and its dialogs
    "login", "register", "main", "main-find", "main-empty", "main-empty-collab", "main-offline",
    "console", "tree", "selection", "fullscreen", "key", "connection", "sessions", "collabs",
    "collab-details", "collab-create", "collab-join", "collab-confirm",
    # sync and the key
    "sync-nokey", "sync-key", "sync-loading", "sync-busy", "sync-conflict", "sync-decrypt",
    "sync-keymgmt", "sync-forget", "sync-foreign", "cloud-list", "cloud-nokey", "cloud-error",
    "cloud-empty", "cloud-loading", "key-chooser", "key-paste", "key-generated", "entropy",
    "entropy-pressed", "entropy-done",
    # the documentation builder and its dialogs
    "builder", "builder-drawer", "builder-project", "builder-exchange", "builder-collection",
    "builder-long-collection",
    "builder-delete-collection", "builder-delete-request", "builder-edit-request",
    "builder-add-path-param", "builder-body", "builder-body-json", "builder-body-graphql",
    "builder-body-graphql-filled", "builder-body-file", "builder-body-file-chosen", "builder-send",
    "builder-send-runner",
    "docs-request", "docs-request-new", "docs-request-error", "docs-project",
    "docs-collection-error", "docs-response", "docs-template", "docs-template-error",
    "docs-dictionary", "docs-header", "docs-auth", "docs-auth-basic", "docs-param",
    "docs-param-empty", "docs-param-nested", "docs-path", "docs-path-found", "docs-body",
    "docs-body-nested", "docs-body-error", "docs-body-file", "docs-body-empty",
    # the request runner
    "payload", "runner-json", "runner-json-long", "runner-html", "runner-preview", "runner-text",
    "runner-image", "runner-progress", "runner-failure",
    # the mock section
    "faker-onboarding", "faker-running", "faker-editor", "faker-field", "faker-field-object",
    "faker-header", "faker-group", "faker-delete", "faker-help", "faker-example",
]

# What some scenes must read: a control or a pane of that role (None: any) and that name. A
# drop-down is called by its label, not by its value; menus, panes and dialogs have names too.
EXPECTED = {
    "login": [(Atspi.Role.PUSH_BUTTON, "Вход"), (Atspi.Role.PUSH_BUTTON, "Регистрация")],
    "builder": [(None, "Проекты и коллекции"), (None, "Рабочая область")],
    "builder-body": [(Atspi.Role.COMBO_BOX, "Тип тела запроса")],
    "builder-exchange": [(Atspi.Role.DIALOG, "Импорт и экспорт")],
    "docs-request": [(Atspi.Role.COMBO_BOX, "Метод")],
    "fullscreen": [(Atspi.Role.DIALOG, "payments")],
    "runner-json": [(Atspi.Role.PAGE_TAB, "Ответ")],
    "faker-editor": [(None, "Список роутов"), (None, "Редактор роута"),
                     (Atspi.Role.COMBO_BOX, "Метод"), (Atspi.Role.COMBO_BOX, "Тип")],
}
# Names that are no user's words (object names) and must not be read.
NOT_READ = {"fullscreenView"}

# Children started here die with this process, even when it is killed without a chance to clean
# up (a test run's time-out).
PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)


def die_with_parent():
    _libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


def start(args, **kwargs):
    return subprocess.Popen(args, preexec_fn=die_with_parent, **kwargs)


def stop(proc):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def stop_group(proc):
    """Ends a process started in a session of its own together with what it started there (the
    bus launcher leaves its bus running when it is ended alone)."""
    try:
        os.killpg(proc.pid, signal.SIGTERM)
        proc.wait(timeout=5)
        os.killpg(proc.pid, signal.SIGKILL)  # what is left of the group
    except (ProcessLookupError, subprocess.TimeoutExpired):
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    proc.wait()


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
        pass_fds=(write_end,), preexec_fn=die_with_parent,
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                break
            number += chunk
    if not number.strip():
        stop(xvfb)
        raise RuntimeError("Xvfb did not start")
    return xvfb, ":" + number.decode().strip()


def bus_ready():
    """The session bus knows the accessibility bus's launcher, so its address can be asked."""
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    reply = session.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                              "NameHasOwner", GLib.Variant("(s)", ("org.a11y.Bus",)),
                              GLib.VariantType("(b)"), Gio.DBusCallFlags.NONE, 5000, None)
    return reply.unpack()[0]


def application_of(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_process_id() == pid and app.get_child_count() > 0:
                return app
        except GLib.Error:
            continue
    return None


def has_state(node, state):
    try:
        return node.get_state_set().contains(state)
    except GLib.Error:
        return False


def showing(node):
    return has_state(node, Atspi.StateType.SHOWING) and has_state(node, Atspi.StateType.VISIBLE)


def walk(node, found):
    try:
        if not showing(node):
            return
        found.append(node)
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            if child is not None:
                walk(child, found)
    except GLib.Error:
        pass


def everything(app):
    """What a user can reach: the topmost modal dialog while one shows, else every window."""
    nodes = []
    for i in range(app.get_child_count()):
        window = app.get_child_at_index(i)
        if window is not None:
            walk(window, nodes)
    modal = [n for n in nodes if role(n) == Atspi.Role.DIALOG and has_state(n, Atspi.StateType.MODAL)]
    if modal:
        nodes = []
        walk(modal[-1], nodes)
    return nodes


def role(node):
    try:
        return node.get_role()
    except GLib.Error:  # gone while it was read
        return None


def controls(nodes):
    return [n for n in nodes if role(n) in PRESSABLE or role(n) in TYPED]


def describe(node):
    try:
        return "%s \"%s\"" % (node.get_role_name(), node.get_name())
    except GLib.Error:
        return "a control that is gone"


def action_names(node):
    try:
        if node.get_action_iface() is None:
            return []
        return [Atspi.Action.get_action_name(node, i) for i in range(Atspi.Action.get_n_actions(node))]
    except GLib.Error:
        return []


def act(node, name=None):
    """Runs the node's action called name (its first one without a name); False when it has none."""
    names = action_names(node)
    if not names:
        return False
    index = names.index(name) if name in names else 0
    Atspi.Action.do_action(node, index)
    return True


def unique_names(found, problems):
    names = {}
    for node in found:
        try:
            name = node.get_name().strip()
        except GLib.Error:  # gone while it was read
            continue
        if not name:
            problems.append("no name: " + node.get_role_name())
            continue
        names.setdefault(name, []).append(node)
        if role(node) in PRESSABLE and role(node) != Atspi.Role.COMBO_BOX and enabled(node) \
                and not action_names(node):
            problems.append("no action: " + describe(node))
    for name, nodes in sorted(names.items()):
        if len(nodes) > 1:
            problems.append("%d controls named \"%s\": %s" % (
                len(nodes), name, ", ".join(n.get_role_name() for n in nodes)))


def unnamed_panes(nodes, problems):
    """Whatever takes the focus is read by name when it gets it: a pane or a viewport too."""
    for node in nodes:
        try:
            if role(node) in PRESSABLE or role(node) in TYPED or not has_state(node, Atspi.StateType.FOCUSABLE):
                continue
            if not node.get_name().strip():
                extents = node.get_extents(Atspi.CoordType.SCREEN)
                problems.append("a %s that takes the focus has no name (%dx%d at %d,%d)" % (
                    node.get_role_name(), extents.width, extents.height, extents.x, extents.y))
        except GLib.Error:
            continue


def expected(scene, nodes, problems):
    named = set()
    for node in nodes:
        try:
            named.add((role(node), node.get_name()))
            if node.get_name() in NOT_READ:
                problems.append("reads an object name: " + describe(node))
        except GLib.Error:
            continue
    for kind, name in EXPECTED.get(scene, []):
        if not any(n == name and (kind is None or r == kind) for r, n in named):
            problems.append("no %s \"%s\"" % (Atspi.role_get_name(kind) if kind else "pane", name))


def text_of(node):
    """The node's text over the Text interface; None when it has none."""
    try:
        if node.get_text_iface() is None:
            return None
        return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))
    except GLib.Error:
        return None


def selected_items(node):
    """The names of the selected items in the lists under a drop-down."""
    names = []
    try:
        for i in range(node.get_child_count()):
            listing = node.get_child_at_index(i)
            if listing is None:
                continue
            for j in range(listing.get_child_count()):
                item = listing.get_child_at_index(j)
                if item is not None and has_state(item, Atspi.StateType.SELECTED):
                    names.append(item.get_name())
    except GLib.Error:
        pass
    return names


def drop_down_values(found, problems):
    """A drop-down is read with its value: its text is the choice, and its list has that item, and
    only that one, selected."""
    for node in [n for n in found if role(n) == Atspi.Role.COMBO_BOX]:
        value = text_of(node)
        if not value:
            problems.append("a drop-down gives no value: " + describe(node))
            continue
        selected = selected_items(node)
        if selected != [value]:
            problems.append("a drop-down's list has %s selected, not its value \"%s\": %s" % (
                ", ".join("\"%s\"" % n for n in selected) or "nothing", value, describe(node)))


# The lists a scene shows, by name: how many rows each reads, whether its rows begin with a
# request's method, and each shown row's description ends with its position in the list.
LISTS = {
    "builder": [("Проекты", 2, False)],
    "builder-long-collection": [("Запросы коллекции Без коллекции", 150, True)],
    "builder-collection": [("Запросы коллекции Orders", 3, True)],
}
METHODS = {"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD", "OPTIONS"}


def lists(scene, nodes, problems):
    for name, count, methods in LISTS.get(scene, []):
        found = [n for n in nodes if role(n) == Atspi.Role.LIST and n.get_name() == name]
        if not found:
            problems.append("no list \"%s\"" % name)
            continue
        node = found[0]
        total = node.get_child_count()
        if count is not None and total != count:
            problems.append("the list \"%s\" reads %d rows, not %d" % (name, total, count))
        shown = [c for c in (node.get_child_at_index(i) for i in range(total))
                 if c is not None and showing(c)]
        if not shown:
            problems.append("the list \"%s\" shows no row" % name)
        for row in shown:
            row_name, where = row.get_name(), row.get_description()
            position = "%d из %d" % (row.get_index_in_parent() + 1, total)
            if role(row) != Atspi.Role.LIST_ITEM or (methods and row_name.split(" ")[0] not in METHODS) \
                    or not where.endswith(position):
                problems.append("a row of \"%s\" reads \"%s\" (%s), not its %s and position %s" % (
                    name, row_name, where, "method, name" if methods else "name", position))


def enabled(node):
    return has_state(node, Atspi.StateType.SENSITIVE) and has_state(node, Atspi.StateType.ENABLED)


def flips(app, found, problems):
    """A check box's or a toggle's own action flips its mark, and a second one puts it back. A part
    that redraws on the change makes a new control of the same role and name: it is read instead."""
    for node in [n for n in found if role(n) in FLIPPING and enabled(n)]:
        kind, name = role(node), node.get_name()

        def current():
            if showing(node):
                return node
            return next((n for n in everything(app) if role(n) == kind and n.get_name() == name), None)

        before = has_state(node, Atspi.StateType.CHECKED)
        for expected in (not before, before):
            target = current()
            try:
                act(target, "Toggle")
                wait_for("flip", lambda: (lambda n: n is not None and
                                          has_state(n, Atspi.StateType.CHECKED) == expected)(current()), 5)
            except (TimeoutError, GLib.Error, AttributeError):
                problems.append("its action does not flip the mark: %s \"%s\"" % (
                    Atspi.role_get_name(kind), name))
                break


def tabs(found, problems):
    for tab in [n for n in found if role(n) == Atspi.Role.PAGE_TAB]:
        try:
            if not act(tab):
                continue
            # The kit's tabs read as selected once chosen; Qt's own tab bar marks its chosen tab
            # as the focused one and none as selectable.
            chosen = Atspi.StateType.SELECTED if has_state(tab, Atspi.StateType.SELECTABLE) \
                else Atspi.StateType.FOCUSED
            wait_for("chosen tab", lambda: has_state(tab, chosen), 5)
        except TimeoutError:
            problems.append("its action does not choose the page: " + describe(tab))
        except GLib.Error:
            problems.append("the program ended on a page tab's action")
            break


def row_press(app, found, problems):
    """The first row that is not chosen yet: its press selects it or opens what it stands for."""
    rows = [n for n in found if role(n) == Atspi.Role.LIST_ITEM and enabled(n)
            and "Press" in action_names(n) and has_state(n, Atspi.StateType.SELECTABLE)
            and not has_state(n, Atspi.StateType.SELECTED)]
    if not rows:
        return
    row = rows[0]
    label = describe(row)
    before = len(everything(app))
    act(row, "Press")
    try:
        # Opened: the row is gone or the page around it changed.
        wait_for("pressed row", lambda: has_state(row, Atspi.StateType.SELECTED) or not showing(row)
                 or len(everything(app)) != before, 5)
    except TimeoutError:
        problems.append("its press neither selects nor opens it: " + label)


def check_scene(gallery, scene, dark, display):
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    env.pop("WAYLAND_DISPLAY", None)
    args = [gallery, "--scene", scene] + (["--dark"] if dark else [])
    log = tempfile.TemporaryFile()
    proc = start(args, env=env, stdout=subprocess.DEVNULL, stderr=log)
    problems = []
    try:
        app = wait_for("window of scene " + scene + " on the bus", lambda: application_of(proc.pid), 60)
        # The scene is drawn when the number of showing nodes stops changing.
        last = [None]

        def settled():
            count = len(everything(app))
            done = count > 0 and count == last[0]
            last[0] = count
            return done

        wait_for("settled scene " + scene, settled, 60)
        focus_problems = []
        try:
            wait_for("focus", lambda: any(has_state(n, Atspi.StateType.FOCUSED) for n in everything(app)), 3)
        except TimeoutError:
            focus_problems.append("nothing has the focus")
        # A control may go while it is read (a toast that times out, a row drawn again): the
        # scene is then read again once it has settled, at most three times.
        for attempt in range(3):
            try:
                problems = list(focus_problems)
                found = controls(everything(app))
                unique_names(found, problems)
                unnamed_panes(everything(app), problems)
                expected(scene, everything(app), problems)
                drop_down_values(found, problems)
                lists(scene, everything(app), problems)
                flips(app, found, problems)
                tabs(found, problems)
                row_press(app, controls(everything(app)), problems)
                break
            except GLib.Error:
                if attempt == 2:
                    raise
                last[0] = None
                wait_for("settled scene " + scene, settled, 60)
        if proc.poll() is not None:
            problems.append("the program ended with %d" % proc.returncode)
        return len(found), problems
    except (TimeoutError, GLib.Error) as error:
        log.seek(0)
        sys.stdout.write(log.read().decode(errors="replace")[-4000:])
        raise TimeoutError("the scene could not be read: %s" % error) from error
    finally:
        stop(proc)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--gallery", required=True)
    parser.add_argument("--scene", action="append")
    parser.add_argument("--part", default="1/1")
    parser.add_argument("--dark", action="store_true")
    parser.add_argument("--deadline", type=int, default=0,
                        help="seconds after which the run stops and cleans up (0: none)")
    options = parser.parse_args()
    part, parts = (int(x) for x in options.part.split("/"))
    scenes = (options.scene or SCENES)[part - 1::parts]

    # A time-out (our own deadline or the test runner's SIGTERM) ends the run through the
    # clean-up below.
    def give_up(*_):
        print("stopped: the run took too long", flush=True)
        sys.exit(1)

    signal.signal(signal.SIGTERM, give_up)
    signal.signal(signal.SIGALRM, give_up)
    signal.alarm(options.deadline)
    # The accessibility bus's socket lives in the runtime folder: one of our own, so that runs
    # side by side do not meet.
    runtime = tempfile.TemporaryDirectory(prefix="atspi-check-")
    os.environ["XDG_RUNTIME_DIR"] = runtime.name
    launcher = start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    xvfb = None
    failed = 0
    try:
        xvfb, display = start_display()
        wait_for("accessibility bus", bus_ready, 30)
        Atspi.init()
        for scene in scenes:
            try:
                count, problems = check_scene(options.gallery, scene, options.dark, display)
            except TimeoutError as error:
                count, problems = 0, [str(error)]
            status = "ok" if not problems else "FAILED"
            print("%-28s %3d controls  %s" % (scene, count, status), flush=True)
            for problem in problems:
                print("    " + problem, flush=True)
            failed += 1 if problems else 0
    finally:
        signal.alarm(0)
        if xvfb is not None:
            stop(xvfb)
        stop_group(launcher)
        runtime.cleanup()
    print("%d passed, %d failed" % (len(scenes) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
