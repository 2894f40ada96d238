#!/usr/bin/python3
"""Drives the running window's editor from outside as a user does, through the X server: keys
and text typed with xdotool, mouse drags and clicks, the CLIPBOARD and PRIMARY selections read
and set with xclip, a file and a text dragged over from another X client (sarvik_drag_source),
and the editor's menu. After each step the editor's text, selection and caret are read back
through AT-SPI, as a screen reader reads them, and compared with what the step must leave.
Usage: editor_window.py APPLICATION_NAME DRAG_SOURCE FOLDER"""
import os
import select
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

from atspi_window import (EDITOR, WINDOW_TITLE, answer_box, fail, failures, find, find_window,
                          x_window)

DATA = ":0100000000FF"
END = ":00000001FF"
# The editor's menu under a Russian locale: the toolkit's own texts, each with its key.
MENU = ["Отменить действие", "Повторить действие", "Вырезать", "Копировать", "Вставить",
        "Удалить", "Выделить всё"]


class StepFailed(Exception):
    """A step left the editor other than it must: the steps after it start from a state the
    test does not know, so the run ends there."""


def run(*args, **kwargs):
    return subprocess.run(args, check=True, timeout=10, **kwargs)


def keys(*names):
    run("xdotool", "key", "--delay", "40", *names)


def type_text(text):
    run("xdotool", "type", "--delay", "15", text)


def pump(seconds):
    """Lets AT-SPI's events arrive for a while."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if not context.iteration(False):
            time.sleep(0.01)


def settled(read, want, seconds=8):
    """Reads until read() gives want or the time is up, and returns the last reading: the window
    answers each X event in its own time."""
    end = time.monotonic() + seconds
    while True:
        got = read()
        if got == want or time.monotonic() > end:
            return got
        pump(0.03)


def selection_text(name):
    result = subprocess.run(["xclip", "-o", "-selection", name], capture_output=True, text=True,
                            timeout=10)
    return result.stdout if result.returncode == 0 else None


class Owner:
    """Holds an X selection (CLIPBOARD or PRIMARY) with a text, as another program does after
    its own copy or its own selection, until closed or until another client takes it."""

    def __init__(self, name, text):
        self.process = subprocess.Popen(["xclip", "-quiet", "-i", "-selection", name],
                                        stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.process.stdin.write(text.encode())
        self.process.stdin.close()
        if settled(lambda: selection_text(name), text) != text:
            fail(f"xclip does not hold the {name} selection")

    def close(self):
        self.process.kill()
        self.process.wait()


class Editor:
    def __init__(self, node):
        self.node = node

    def text(self):
        return self.node.queryText().getText(0, -1)

    def caret(self):
        return self.node.queryText().caretOffset

    def selection(self):
        """The selected stretch as (start, end) offsets, or (caret, caret) when none is."""
        text = self.node.queryText()
        if text.getNSelections() == 0:
            return (text.caretOffset, text.caretOffset)
        return tuple(text.getSelection(0))

    def state(self):
        return (self.text(), self.selection())

    def box(self, offset):
        return self.node.queryText().getCharacterExtents(offset, pyatspi.DESKTOP_COORDS)

    def before(self, offset):
        """The screen point just right of the left edge of the character at offset: a click
        there puts the caret before it."""
        x, y, _, height = self.box(offset)
        return (x + 1, y + height // 2)

    def centre(self, offset):
        x, y, width, height = self.box(offset)
        return (x + width // 2, y + height // 2)


def shown(value):
    """value's repr, cut short in the middle when long (a line past the limit)."""
    text = repr(value)
    return text if len(text) <= 300 else text[:150] + " ... " + text[-150:]


def check(name, editor, text, selection, primary=None, clipboard=None):
    """Compares the editor's text and, unless None, its selection (and, when given, what
    PRIMARY and CLIPBOARD hold) with what the step must leave."""
    before = len(failures)
    if selection is None:
        want = text
        got = settled(editor.text, want)
    else:
        want = (text, selection)
        got = settled(editor.state, want)
    if got != want:
        fail(f"{name}: the editor has {shown(got)}, expected {shown(want)}")
    for selection_name, expected in (("primary", primary), ("clipboard", clipboard)):
        if expected is None:
            continue
        held = settled(lambda: selection_text(selection_name), expected)
        if held != expected:
            fail(f"{name}: {selection_name.upper()} holds {shown(held)}, expected "
                 f"{shown(expected)}")
    if len(failures) != before:
        raise StepFailed(name)
    print(f"ok: {name}", flush=True)


def mouse(*args):
    run("xdotool", *args)


def drag_from_outside(drag_source, option, value, to):
    """Starts sarvik_drag_source with a file or a text, drags from its window to the screen
    point to, drops there, and returns the source, still running, and what it was told of the
    drop. A drop refused is tried again, slower, up to three times: on a busy machine the
    button may come up before the target has answered the drag's last move."""
    for attempt in range(1, 4):
        source = subprocess.Popen([drag_source, option, value], stdout=subprocess.PIPE,
                                  text=True)
        window = x_window("--name", "^Sarvik drag source$")
        if window is None:
            fail("the drag source's window did not show")
            return source, None
        mouse("windowmove", "--sync", window, "800", "600")
        time.sleep(0.2)
        mouse("mousemove", "--sync", "860", "630")
        mouse("mousedown", "1")
        # Several moves, as a hand makes, for the XDND messages between the two clients.
        x, y = to
        for step in range(1, 9):
            mouse("mousemove", str(860 + (x - 860) * step // 8),
                  str(630 + (y - 630) * step // 8))
            time.sleep(0.05 * attempt)
        time.sleep(0.2 * attempt)
        mouse("mouseup", "1")
        told = None
        if select.select([source.stdout], [], [], 10)[0]:
            told = source.stdout.readline().strip()
        if told != "refused" or attempt == 3:
            return source, told
        print(f"the drop was refused; trying again ({attempt + 1} of 3)", flush=True)
        source.kill()
        source.wait()


def read_menu(editor, at):
    """Opens the editor's menu by a right click at the screen point at and returns its entries
    as (name, enabled) pairs, read from the menu that the first entry taking the focus belongs
    to (a popup menu is in no window's tree)."""
    menu = []

    def focused(event):
        if event.detail1 != 1 or menu or event.source.getRole() != pyatspi.ROLE_MENU_ITEM:
            return
        parent = event.source.parent
        for entry in (parent.getChildAtIndex(i) for i in range(parent.childCount)):
            if entry is not None and entry.getRole() == pyatspi.ROLE_MENU_ITEM:
                menu.append((entry.name, pyatspi.STATE_ENABLED in entry.getState().getStates()))

    pyatspi.Registry.registerEventListener(focused, "object:state-changed:focused")
    mouse("mousemove", "--sync", str(at[0]), str(at[1]))
    mouse("click", "3")
    time.sleep(0.4)
    keys("Down")
    end = time.monotonic() + 4
    while not menu and time.monotonic() < end:
        pump(0.05)
    pyatspi.Registry.deregisterEventListener(focused, "object:state-changed:focused")
    keys("Escape")
    return menu


def main():
    application, drag_source, folder = sys.argv[1:4]
    window = find_window(application, WINDOW_TITLE, 30)
    if window is None:
        print("FAIL: no window titled 'Sarvik v.1.1' on the accessibility bus")
        return 1
    node = find(window, pyatspi.ROLE_TEXT, EDITOR)
    if node is None:
        print(f"FAIL: no text named {EDITOR!r}")
        return 1
    editor = Editor(node)
    x_id = x_window("--name", "^Sarvik v\\.1\\.1$")
    # Without a window manager the window is given the keyboard focus by hand.
    run("xdotool", "windowfocus", "--sync", x_id)

    # New shows the editor, empty and not modified, so that a drop asks nothing.
    keys("ctrl+n")
    if settled(lambda: node.getState().contains(pyatspi.STATE_SHOWING), True) is not True:
        fail("New does not show the editor")
        return 1
    # A file dragged over from another client onto the editor opens as Open does: the caption
    # names it and the editor holds its lines. The drag also carries the file's URL as text,
    # which the editor must not paste.
    path = os.path.join(folder, "dropped.hex")
    with open(path, "w", newline="") as out:
        out.write(f"{DATA}\r\n{END}\r\n")
    editor_box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    source, told = drag_from_outside(drag_source, "--file", path,
                                     (editor_box.x + 100, editor_box.y + 100))
    if told != "copied":
        fail(f"the file's drag source was told {told!r}, not that the drop copied it")
    if x_window("--name", "^Sarvik \\{" + path.replace(".", "\\.") + "\\}$", seconds=5) is None:
        fail(f"after the file's drop no window is titled 'Sarvik {{{path}}}'")
    check("a file dropped from another client is opened", editor, f"{DATA}\n{END}\n", (0, 0))
    source.kill()
    run("xdotool", "windowfocus", "--sync", x_id)

    # Typing: over a selection, Return, and the joins of BackSpace and Delete, each step with
    # the text and the caret it leaves.
    one, two = DATA, END
    both = f"{one}\n{two}"
    typing = [
        ("Ctrl+A and typing replace the text", ["ctrl+a"], one, one, len(one)),
        ("Return starts a line", ["Return"], None, one + "\n", len(one) + 1),
        ("typing on the new line", [], two, both, len(both)),
        ("BackSpace at a line's start joins it to the line before",
         ["Home", "BackSpace"], None, one + two, len(one)),
        ("Return splits the line again", ["Return"], None, both, len(one) + 1),
        ("Delete at a line's end joins the next line", ["Up", "End", "Delete"], None, one + two,
         len(one)),
        # As in the toolkit's editors, undo leaves the caret after the text it puts back.
        ("Ctrl+Z undoes the join", ["ctrl+z"], None, both, len(one) + 1),
        ("Ctrl+Y redoes it", ["ctrl+y"], None, one + two, len(one)),
        ("Ctrl+Z undoes it again", ["ctrl+z"], None, both, len(one) + 1),
        ("Ctrl+Shift+Z redoes it", ["ctrl+shift+z"], None, one + two, len(one)),
        ("Ctrl+Z once more", ["ctrl+z"], None, both, len(one) + 1),
        ("typing at the end", ["ctrl+End"], "0A0B", both + "0A0B", len(both) + 4),
        ("one Ctrl+Z takes back the whole typed run", ["ctrl+z"], None, both, len(both)),
    ]
    for name, names, typed, text, caret in typing:
        if names:
            keys(*names)
        if typed:
            type_text(typed)
        check(name, editor, text, (caret, caret))

    # Selections by keyboard and mouse: each also becomes the PRIMARY selection.
    second = len(one) + 1  # the offset of the second line
    keys("ctrl+Home", "shift+Right", "shift+Right", "shift+Right")
    check("Shift+Right three times selects three characters", editor, both, (0, 3),
          primary=both[:3])
    keys("shift+Down")
    check("Shift+Down takes the selection to the next line", editor, both, (0, second + 3),
          primary=both[:second + 3])
    keys("ctrl+c")
    check("Ctrl+C puts the selection on the CLIPBOARD", editor, both, (0, second + 3),
          clipboard=both[:second + 3])
    keys("ctrl+End")
    start, end = editor.before(3), editor.before(9)
    mouse("mousemove", "--sync", *map(str, start))
    mouse("mousedown", "1")
    mouse("mousemove", str((start[0] + end[0]) // 2), str(start[1]))
    mouse("mousemove", *map(str, end))
    mouse("mouseup", "1")
    check("a drag of the mouse selects", editor, both, (3, 9), primary=both[3:9])
    # Clicks a little apart in time, as a hand makes them, within the double-click time.
    mouse("mousemove", "--sync", *map(str, editor.centre(5)))
    mouse("click", "--repeat", "2", "--delay", "80", "1")
    check("a double click selects the word", editor, both, (1, len(one)), primary=one[1:])
    time.sleep(0.6)
    mouse("click", "--repeat", "3", "--delay", "80", "1")
    check("a triple click selects the line with its break", editor, both, (0, second),
          primary=one + "\n")
    time.sleep(0.6)
    mouse("mousemove", "--sync", *map(str, editor.centre(second + 4)))
    mouse("click", "--repeat", "3", "--delay", "80", "1")
    check("a triple click on the last line selects it to the end", editor, both,
          (second, len(both)), primary=two)
    time.sleep(0.6)

    # Pastes from other programs: their CLIPBOARD by Ctrl+V, their PRIMARY by a middle click.
    pasted = ":0100010000FE\n"
    owner = Owner("clipboard", pasted)
    mouse("mousemove", "--sync", *map(str, editor.before(second)))
    mouse("click", "1")
    check("a click puts the caret", editor, both, (second, second))
    keys("ctrl+v")
    three = one + "\n" + pasted + two
    after = second + len(pasted)
    check("Ctrl+V pastes what another program put on the CLIPBOARD", editor, three,
          (after, after))
    owner.close()
    owner = Owner("primary", "AB")
    mouse("mousemove", "--sync", *map(str, editor.before(after + 3)))
    mouse("click", "2")
    check("a middle click pastes another program's PRIMARY selection where it clicks", editor,
          three[:after + 3] + "AB" + three[after + 3:], (after + 5, after + 5))
    owner.close()
    keys("ctrl+z")
    check("Ctrl+Z takes the middle click's paste back", editor, three, (after + 3, after + 3))

    # A text dragged over from another client is put where it is dropped.
    source, told = drag_from_outside(drag_source, "--text", "CD", editor.before(second + 1))
    if told != "copied":
        fail(f"the text's drag source was told {told!r}, not that the drop copied it")
    check("a text dropped from another client is inserted where it is dropped", editor,
          three[:second + 1] + "CD" + three[second + 1:], (second + 3, second + 3))
    source.kill()
    run("xdotool", "windowfocus", "--sync", x_id)

    # The menu has the toolkit's Russian texts; with no selection only Undo and Select All
    # apply, and Paste, as the CLIPBOARD has no text since its owner went.
    menu = read_menu(editor, editor.centre(second + 6))
    names = [name.split("\t")[0].replace("&", "") for name, _ in menu]
    print("the editor's menu:", menu, flush=True)
    if names[:len(MENU)] != MENU:
        fail(f"the editor's menu reads {names}, expected {MENU} first")
    enabled = [name for (name, on), plain in zip(menu, names) if on and plain in MENU]
    if len(enabled) != 2 or not (enabled[0].startswith("Отменить") and
                                 enabled[1].startswith("Выделить")):
        fail(f"the menu's enabled entries are {enabled}, expected Undo and Select All only")
    dropped = three[:second + 1] + "CD" + three[second + 1:]
    check("the menu closed with Escape leaves the text", editor, dropped,
          (second + 3, second + 3))

    # Cut takes the selection to the CLIPBOARD, and undo brings it back.
    keys("ctrl+Home", "shift+End", "ctrl+x")
    check("Ctrl+X cuts the selection to the CLIPBOARD", editor, dropped[len(one):], (0, 0),
          clipboard=one)
    keys("ctrl+z")
    check("Ctrl+Z brings the cut text back", editor, dropped, (len(one), len(one)))

    # A line past the editor's limit is refused from the other programs' entries too: the
    # PRIMARY selection and a drop. The window's box says why, and the text stays.
    long_line = "x" * 20001
    refusal = "Строка 3 длиннее 20000 символов: такую строку редактор не принимает."
    owner = Owner("primary", long_line)
    third = dropped.rindex("\n") + 1  # the offset of the third line
    mouse("mousemove", "--sync", *map(str, editor.before(third + 1)))
    mouse("click", "2")
    told = answer_box(application)
    if told != [refusal]:
        fail(f"a middle click of a line past the limit showed the box {told!r}")
    owner.close()
    check("a middle click of a line past the limit leaves the text", editor, dropped, None)
    source, told = drag_from_outside(drag_source, "--text", long_line, editor.before(third + 1))
    box = answer_box(application)
    if box != [refusal]:
        fail(f"a drop of a line past the limit showed the box {box!r}")
    check("a drop of a line past the limit leaves the text", editor, dropped, None)
    source.kill()

    if failures:
        return 1
    print("PASS: the editor driven from outside")
    return 0


try:
    sys.exit(main())
except StepFailed as step:
    print(f"FAIL: stopped after the step '{step}'")
    sys.exit(1)
