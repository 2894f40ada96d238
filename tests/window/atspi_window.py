"""What the window tests share to read the running program through AT-SPI, as a screen reader
does: its windows and boxes found on the accessibility bus, their trees walked, a box answered,
and its X windows found with xdotool; and the failures a test has met."""
import subprocess
import time

import pyatspi

WINDOW_TITLE = "Sarvik v.1.1"
EDITOR = "Текст HEX-файла"
failures = []


def fail(text):
    """Notes a failure and prints it at once, so that a run that hangs later still shows it."""
    failures.append(text)
    print("FAIL: " + text, flush=True)


def wait_for(find, seconds, pause=0.1):
    """Calls find until it gives something other than None or seconds have passed, and returns
    its last answer: the program answers in its own time."""
    end = time.monotonic() + seconds
    while True:
        found = find()
        if found is not None or time.monotonic() >= end:
            return found
        time.sleep(pause)


def descendants(node):
    """Every node below node, depth first, leaving out the children AT-SPI cannot give."""
    for child in (node.getChildAtIndex(i) for i in range(node.childCount)):
        if child is not None:
            yield child
            yield from descendants(child)


def find(window, role, name):
    """The first node below window of role named name, or None."""
    return next((n for n in descendants(window) if n.getRole() == role and n.name == name), None)


def top_levels(application):
    """The top-level windows of the applications on the bus that application names (a name, or
    a test of the application's node)."""
    matches = application if callable(application) else lambda app: app.name == application
    desktop = pyatspi.Registry.getDesktop(0)
    for app in (desktop.getChildAtIndex(i) for i in range(desktop.childCount)):
        if app is None or not matches(app):
            continue
        for window in (app.getChildAtIndex(i) for i in range(app.childCount)):
            if window is not None:
                yield window


def find_window(application, title, seconds, pause=0.1):
    """The application's top-level window titled title, once it shows within seconds, or None."""
    return wait_for(lambda: next((w for w in top_levels(application) if w.name == title), None),
                    seconds, pause)


def answer_box(application, seconds=10, pause=0.1):
    """Finds the application's message box, presses its button and returns the box's texts,
    or None when no box shows within seconds."""
    def press():
        for box in top_levels(application):
            if box.name != "Sarvik":
                continue
            nodes = list(descendants(box))
            button = next((n for n in nodes if n.getRole() == pyatspi.ROLE_PUSH_BUTTON), None)
            if button is None:
                continue
            texts = [n.name for n in nodes if n.getRole() == pyatspi.ROLE_LABEL and n.name]
            button.queryAction().doAction(0)
            return texts
        return None
    return wait_for(press, seconds, pause)


def focused_name(application, title, seconds, pause=0.1):
    """The name of the control that has the keyboard focus in the application's window titled
    title, or None when none has it within seconds."""
    def focused():
        for window in (w for w in top_levels(application) if w.name == title):
            node = next((n for n in descendants(window)
                         if pyatspi.STATE_FOCUSED in n.getState().getStates()), None)
            if node is not None:
                return node.name
        return None
    return wait_for(focused, seconds, pause)


def x_window(*search, seconds=10):
    """The id of the first X window that `xdotool search` finds with the arguments search, once
    one shows within seconds, or None."""
    def first():
        ids = subprocess.run(["xdotool", "search", *search], capture_output=True, text=True,
                             timeout=10).stdout.split()
        return ids[0] if ids else None
    return wait_for(first, seconds)
