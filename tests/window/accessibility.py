#!/usr/bin/python3
"""Reads the running window through AT-SPI as a screen reader does: the names of its controls,
where the keyboard focus is, the message list's rows with the current and the selected one, the
map's view menu with its entries and the checked one, and what is announced when the message list, the map's view and the map readout change. Drives the window as assistive tools do, through AT-SPI actions and text edits, and moves
the pointer with xdotool. Usage: accessibility.py APPLICATION_NAME; or, for the other window
tests, accessibility.py --answer-error-box APPLICATION_NAME (prints the error box's texts and
presses OK) and accessibility.py --focused APPLICATION_NAME TITLE (prints the focused control's
name)."""
import subprocess
import sys

import pyatspi
from gi.repository import GLib

from atspi_window import (EDITOR, WINDOW_TITLE, answer_box, descendants, fail, failures, find,
                          find_window, focused_name, x_window)

LIST = "Сообщения"
MAP = "Карта занятости"
SIXTEEN_BIT = "Адреса записей (16 бит)"
FAULTS = [":0000000", ":01000100x0FE", ":0100020000FD", ":00000001FF"]
FAULT_MESSAGES = ["ОШИБКА! В строке 1: не хватает 3 симв.",
                  'ОШИБКА! Строка 2, символ 10: "x" - не шестнадцатиричная цифра.',
                  "Информация. Строка 4 - признак конца файла."]
LINEAR = [":020000040800F2", ":0100000000FF", ":00000001FF"]
LINEAR_MESSAGES = ["Информация. Строка 1 задает смещение адреса 0800.",
                   "Информация. Строка 3 - признак конца файла."]
MENU_ITEMS = (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_RADIO_MENU_ITEM)


def answer_error_box(application):
    """Finds the application's error box, prints its texts and presses its OK button: run beside
    an edit that waits for the box to be answered."""
    texts = answer_box(application, 20, 0.2)
    if texts is None:
        return 1
    for text in texts:
        print(text, flush=True)
    return 0


def focused_control(application, title):
    """Prints the name of the control that has the keyboard focus in the application's window
    titled title, or nothing when none has it within a few seconds."""
    name = focused_name(application, title, 10, 0.2)
    if name is None:
        return 1
    print(name, flush=True)
    return 0


def main_x_window():
    """The main window's X id, or None when it does not show now."""
    return x_window("--name", "^Sarvik v\\.1\\.1$", seconds=0)


def main():
    window = find_window(sys.argv[1], WINDOW_TITLE, 30, 0.2)
    if window is None:
        print(f"FAIL: no window titled {WINDOW_TITLE!r} on the accessibility bus")
        return 1
    print("The window's tree:")
    for node in descendants(window):
        print(f"  {node.getRoleName()} {node.name!r} {node.description!r}")

    # Every control the keyboard reaches has a name to speak.
    for node in descendants(window):
        if pyatspi.STATE_FOCUSABLE in node.getState().getStates() and not node.name.strip():
            fail(f"a focusable {node.getRoleName()} has no name")
    for role, kind, name in [(pyatspi.ROLE_PUSH_BUTTON, "button", "Создать новый HEX-файл"),
                             (pyatspi.ROLE_PUSH_BUTTON, "button", "Открыть HEX-файл"),
                             (pyatspi.ROLE_PUSH_BUTTON, "button", "Сохранить HEX-файл"),
                             (pyatspi.ROLE_PUSH_BUTTON, "button", "Шрифт"),
                             (pyatspi.ROLE_CHECK_BOX, "check box", "Не проверять"),
                             (pyatspi.ROLE_TEXT, "text", EDITOR),
                             (pyatspi.ROLE_LIST, "list", LIST)]:
        if find(window, role, name) is None:
            fail(f"no {kind} named {name!r}")
    if not any(n.name == MAP for n in descendants(window)):
        fail("the map has no name")
    new_button = find(window, pyatspi.ROLE_PUSH_BUTTON, "Создать новый HEX-файл")
    editor = find(window, pyatspi.ROLE_TEXT, EDITOR)
    if new_button is None or editor is None:
        return 1

    heard = []  # (kind, name of the source, value)

    def listener(event):
        if event.type.endswith("accessible-description"):
            value = event.source.description
        else:
            value = event.detail1
        heard.append((event.type, event.source.name, value))
        if event.type.startswith("object:state-changed:focused") and value == 1 and \
                menu_name and event.source.getRole() in MENU_ITEMS:
            menu = event.source.parent
            entries = []
            for entry in (menu.getChildAtIndex(i) for i in range(menu.childCount)):
                if entry is not None and entry.getRole() in MENU_ITEMS:
                    states = entry.getState().getStates()
                    entries.append((entry.name, pyatspi.STATE_CHECKED in states))
            menus[menu_name.pop()] = entries

    for kind in ("object:property-change:accessible-description", "object:state-changed:focused",
                 "object:state-changed:selected"):
        pyatspi.Registry.registerEventListener(listener, kind)

    def focus_window():
        # Without a window manager the window is given the keyboard focus by hand.
        wid = main_x_window()
        if wid is None:
            fail("xdotool finds no X window titled Sarvik v.1.1")
            return
        subprocess.run(["xdotool", "windowfocus", "--sync", wid], timeout=10)

    def press_new():
        action = new_button.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        action.doAction(names.index("Press") if "Press" in names else 0)

    def type_fault():
        editor.queryEditableText().insertText(0, ":0000000", len(":0000000"))

    def mend_fault():
        # One data record: no message at all.
        editor.queryEditableText().setTextContents(":0100000000FF")

    def point_at_map():
        # Over map pixel (16, 9): the map's frame starts at (432, 48) in the window.
        subprocess.run(["xdotool", "mousemove", "--window", main_x_window(), str(432 + 16),
                        str(48 + 9)], timeout=10)

    lines = [":0100000000FF", ":0100010000FE", ":0100020000FD"]

    def three_lines():
        editor.queryEditableText().setTextContents("\n".join(lines))

    def caret_on_data():
        # The caret on the data byte of line 2, whose address is 0001.
        editor.queryText().setCaretOffset(len(lines[0]) + 1 + 9)

    def keys_on_map():
        # Tab from the editor to the map, then one byte right: the cursor is on 0001.
        subprocess.run(["xdotool", "key", "--window", main_x_window(), "Tab", "Right"], timeout=10)

    def read_extents():
        # A magnifier follows the caret by the characters' rectangles: each line's own.
        text = editor.queryText()
        starts = [sum(len(line) + 1 for line in lines[:i]) for i in range(len(lines))]
        boxes = [text.getCharacterExtents(start, pyatspi.DESKTOP_COORDS) for start in starts]
        print("the lines' first characters:", boxes)
        if not all(b[3] > 0 for b in boxes) or len({b[0] for b in boxes}) != 1 or \
                not boxes[0][1] < boxes[1][1] < boxes[2][1]:
            fail("the first characters of three lines are not one below the other")
        second = text.getCharacterExtents(starts[1] + 1, pyatspi.DESKTOP_COORDS)
        if not (second[1] == boxes[1][1] and second[0] > boxes[1][0]):
            fail(f"the second character of line 2 is at {second}, not right of the first")
        centre = (second[0] + second[2] // 2, second[1] + second[3] // 2)
        at = text.getOffsetAtPoint(*centre, pyatspi.DESKTOP_COORDS)
        if at != starts[1] + 1:
            fail(f"the point at the second character of line 2 is at offset {at}, not {starts[1] + 1}")

    message_list = find(window, pyatspi.ROLE_LIST, LIST)
    read = {}  # what the list showed at a step, by the step's name

    def read_list(name):
        # The rows as children and through the table a screen reader reads a list by.
        rows = [message_list.getChildAtIndex(i) for i in range(message_list.childCount)]
        table = message_list.queryTable()
        cells = [table.getAccessibleAt(r, 0) for r in range(table.nRows)]
        read[name] = {
            "roles": [row.getRole() for row in rows],
            "children": [row.name for row in rows],
            "cells": [cell.name for cell in cells],
            "columns": table.nColumns,
            "selected rows": list(table.getSelectedRows()),
            "selected": [row.name for row in rows
                         if pyatspi.STATE_SELECTED in row.getState().getStates()],
            "focused": [row.name for row in rows
                        if pyatspi.STATE_FOCUSED in row.getState().getStates()],
            "description": message_list.description,
        }

    def faults():
        editor.queryEditableText().setTextContents("\n".join(FAULTS))

    def keys(*names):
        subprocess.run(["xdotool", "key", "--delay", "100", *names], timeout=10)

    def tab_to_list():
        # From the map to the list, whose first row becomes current.
        keys("Tab")

    def next_row():
        keys("Down")

    def after_down():
        read_list("after Down")

    def linear():
        # Fewer rows than before: the rows read now are the new text's, none left over.
        editor.queryEditableText().setTextContents("\n".join(LINEAR))

    def after_linear():
        read_list("after the linear text")

    long_line = "x" * 20001
    refusals = []

    def edit_past_the_line_limit():
        # Set through the accessibility bus, the text would have a line past the editor's limit:
        # the edit waits for its refusal's box, which a second client reads and answers.
        answering = subprocess.Popen([sys.executable, __file__, "--answer-error-box", sys.argv[1]],
                                     stdout=subprocess.PIPE, text=True)
        editor.queryEditableText().setTextContents(":0100000000FF\n" + long_line)
        refusals.extend(answering.communicate(timeout=30)[0].splitlines())
        read["after an edit past the line limit"] = editor.queryText().getText(0, -1)

    menus = {}  # the view menu's entries as read at a step, by the step's name
    menu_name = []  # the name under which the menu's entries are read next

    def open_menu():
        # The map's menu, from the mouse still over the map.
        subprocess.run(["xdotool", "click", "3"], timeout=10)

    def read_menu(name):
        # A popup menu is in no window's tree: a screen reader finds it by the entry that takes
        # the focus, and the entries beside it in the menu it belongs to.
        menu_name[:] = [name]
        keys("Down")

    def choose_window():
        # From the first entry down to the second, the window.
        keys("Down", "Return")

    def close_menu():
        keys("Escape")

    steps = [focus_window, press_new, type_fault, mend_fault, point_at_map, three_lines,
             read_extents, caret_on_data, focus_window, keys_on_map, faults, tab_to_list,
             next_row, after_down, linear, after_linear, open_menu,
             lambda: read_menu("16-bit view"), choose_window, open_menu,
             lambda: read_menu("window view"), close_menu,
             edit_past_the_line_limit, lambda: None]
    loop = GLib.MainLoop()

    def next_step():
        if not steps:
            loop.quit()
            return False
        steps.pop(0)()
        return True

    # Each step a second after the last, for the window to answer and the events to arrive.
    GLib.timeout_add(1000, next_step)
    GLib.timeout_add_seconds(48, loop.quit)
    loop.run()

    print("What a screen reader heard:")
    for kind, name, value in heard:
        print(f"  {kind} on {name!r}: {value!r}")
    focused = [name for kind, name, value in heard
               if kind.startswith("object:state-changed:focused") and value == 1]
    if not focused:
        fail("no control announced the keyboard focus")
    elif not focused[0]:
        fail("the focus at start-up is on a control without a name")
    if EDITOR not in focused:
        fail("New did not announce the focus in the editor")
    counts = [value for kind, name, value in heard
              if kind.endswith("accessible-description") and name == LIST]
    if "1 сообщение" not in counts:
        fail("a fault typed into the editor was not announced as 1 сообщение")
    mended = counts[counts.index("1 сообщение"):] if "1 сообщение" in counts else []
    if "0 сообщений" not in mended:
        fail("the mended fault was not announced as 0 сообщений")
    readouts = [value for kind, name, value in heard
                if kind.endswith("accessible-description") and name == MAP]
    if SIXTEEN_BIT + ". Адрес байта (слова): 0210 (0108)" not in readouts:
        fail("the map's view and the readout under the pointer were not announced")
    if not any(value.startswith("Линейные адреса 0800 0000 – 0800 FFFF. Адрес байта (слова): ")
               for value in readouts):
        fail("the map's window view chosen from its menu was not announced")
    if SIXTEEN_BIT + ". Адрес байта (слова): 0001 (0000)" not in readouts:
        fail("the map's keyboard cursor was not announced")
    fields = [value for kind, name, value in heard
              if kind.endswith("accessible-description") and name == EDITOR]
    if "Данные, байт 1 из 1: адрес 0001 (слово 0000)" not in fields:
        fail("the field under the caret was not announced")

    # The message list's rows, the current one and the selected one.
    print("What the message list showed:")
    for name, shown in read.items():
        print(f"  {name}: {shown}")
    after_down = read.get("after Down", {})
    if after_down.get("children") != FAULT_MESSAGES or after_down.get("cells") != FAULT_MESSAGES:
        fail("the list's rows are not read as the three messages")
    if after_down.get("roles") != [pyatspi.ROLE_LIST_ITEM] * 3 or after_down.get("columns") != 1:
        fail("the list's rows are not list items in one column")
    if after_down.get("description") != "3 сообщения":
        fail("the list's description is not its count, 3 сообщения")
    if after_down.get("focused") != FAULT_MESSAGES[1:2] or \
            after_down.get("selected") != FAULT_MESSAGES[1:2] or \
            after_down.get("selected rows") != [1]:
        fail("after Down the second row is not the focused and selected one")
    rows_heard = [(kind.rsplit(":", 1)[1], name) for kind, name, value in heard
                  if kind.startswith("object:state-changed:") and value == 1]
    for state, row in [("focused", FAULT_MESSAGES[0]), ("focused", FAULT_MESSAGES[1]),
                       ("selected", FAULT_MESSAGES[1])]:
        if (state, row) not in rows_heard:
            fail(f"the row {row!r} was not announced {state}")
    if read.get("after the linear text", {}).get("children") != LINEAR_MESSAGES:
        fail("after an edit the list's rows are not the new text's messages")

    # An edit past the line limit refused with the window's box, the text as it was.
    print("The box after an edit past the line limit:", refusals)
    if "Строка 2 длиннее 20000 символов: такую строку редактор не принимает." not in refusals:
        fail("an edit through the accessibility bus past the line limit was not refused")
    if read.get("after an edit past the line limit") != "\n".join(LINEAR):
        fail("an edit through the accessibility bus past the line limit changed the text")

    # The view menu: its entries, the view shown the one checked. (The toolkit's bridge tells
    # checked entries only, not which may be checked.)
    print("What the map's view menu showed:")
    for name, entries in menus.items():
        print(f"  {name}: {entries}")
    window_entry = "0800 0000 – 0800 FFFF: 1 байт"
    for name, checked in [("16-bit view", SIXTEEN_BIT), ("window view", window_entry)]:
        entries = menus.get(name, [])
        if [entry[0] for entry in entries] != [SIXTEEN_BIT, window_entry]:
            fail(f"the view menu in the {name} is not read as its two entries: {entries}")
        elif [entry[0] for entry in entries if entry[1]] != [checked]:
            fail(f"in the {name} the view menu's checked entry is not {checked!r}: {entries}")

    if failures:
        return 1
    print("PASS: accessibility")
    return 0


if len(sys.argv) == 3 and sys.argv[1] == "--answer-error-box":
    sys.exit(answer_error_box(sys.argv[2]))
if len(sys.argv) == 4 and sys.argv[1] == "--focused":
    sys.exit(focused_control(sys.argv[2], sys.argv[3]))
sys.exit(main())
