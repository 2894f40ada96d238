#!/usr/bin/python3
"""Types the same two records into two running windows, one at scale factor 1 and one at 2,
takes a screenshot of each, and compares the first line's glyphs as drawn: the text is there in
its fields' colours, the glyphs are twice as tall and as wide at 2, and drawn at the screen's
own pixels there, not a picture at 1 blown up (which would be made of 2 x 2 blocks of one
colour). The line's place comes from the editor's character rectangles, read through AT-SPI.
Usage: editor_pixels.py PID_AT_1 PID_AT_2 FOLDER_FOR_THE_SCREENSHOTS"""
import os
import subprocess
import sys
import time

import pyatspi

from atspi_window import EDITOR, WINDOW_TITLE, descendants, fail, failures, find_window, x_window

LINES = [":0100000000FF", ":00000001FF"]


def run(*args):
    return subprocess.run(args, check=True, timeout=10, capture_output=True, text=True).stdout


def main_window(pid, seconds=30):
    """The application's main window on the accessibility bus, found by its process."""
    return find_window(lambda app: app.get_process_id() == pid, WINDOW_TITLE, seconds)


def main_x_window(pid, seconds=10):
    """The X window of process pid titled as the main window, once it shows."""
    return x_window("--all", "--pid", str(pid), "--name", "^Sarvik v\\.1\\.1$", seconds=seconds)


def read_ppm(data):
    """Width, height and rows of (r, g, b) from a binary PPM with 8-bit channels."""
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    assert fields[0] == b"P6" and fields[3] == b"255", fields
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at + 1:]
    return width, height, [[tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3])
                            for x in range(width)] for y in range(height)]


def crop(shot, box):
    x, y, width, height = box
    data = subprocess.run(["convert", shot, "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                           "ppm:-"], check=True, timeout=20, capture_output=True).stdout
    return read_ppm(data)[2]


def ink(rows):
    """The pixels that differ clearly from the background (the line's most common colour)."""
    counts = {}
    for row in rows:
        for pixel in row:
            counts[pixel] = counts.get(pixel, 0) + 1
    background = max(counts, key=counts.get)
    return [[max(abs(a - b) for a, b in zip(pixel, background)) > 96 for pixel in row]
            for row in rows]


def hue(pixel):
    """The pixel's hue in twelfths of the colour circle, or None for a grey."""
    r, g, b = pixel
    high, low = max(pixel), min(pixel)
    if high - low < 64:
        return None
    if high == r:
        turn = ((g - b) / (high - low)) % 6
    elif high == g:
        turn = (b - r) / (high - low) + 2
    else:
        turn = (r - g) / (high - low) + 4
    return int(turn * 2) % 12


def extent(marks):
    """The ink's bounding box (left, top, right, bottom), exclusive, or None without ink."""
    ys = [y for y, row in enumerate(marks) if any(row)]
    xs = [x for row in marks for x, on in enumerate(row) if on]
    if not ys:
        return None
    return (min(xs), min(ys), max(xs) + 1, max(ys) + 1)


def blocky(rows, box):
    """The least share, over the four ways to lay a grid of 2 x 2 blocks on the ink's box, of
    blocks whose four pixels are not all one colour: 0 for a picture blown up two times."""
    left, top, right, bottom = box
    shares = []
    for dx in (0, 1):
        for dy in (0, 1):
            mixed = total = 0
            for y in range(top + dy, bottom - 1, 2):
                for x in range(left + dx, right - 1, 2):
                    total += 1
                    mixed += len({rows[y][x], rows[y][x + 1], rows[y + 1][x],
                                  rows[y + 1][x + 1]}) > 1
            shares.append(mixed / max(total, 1))
    return min(shares)


def drawn_line(pid, scale, folder):
    """Types the records into the window of process pid, and returns its screenshot's first
    line, in the screen's pixels, with that line's ink."""
    window = main_window(pid)
    if window is None:
        fail(f"no window of process {pid} on the accessibility bus")
        return None
    wid = main_x_window(pid)
    run("xdotool", "windowfocus", "--sync", wid)
    run("xdotool", "key", "ctrl+n")
    editor = None
    end = time.monotonic() + 10
    while editor is None and time.monotonic() < end:
        editor = next((n for n in descendants(window) if n.getRole() == pyatspi.ROLE_TEXT and
                       n.name == EDITOR and n.getState().contains(pyatspi.STATE_SHOWING)), None)
        time.sleep(0.1)
    if editor is None:
        fail(f"at scale {scale} the editor does not show after New")
        return None
    run("xdotool", "type", "--delay", "15", LINES[0])
    # The caret goes to the second line, out of the first line's picture.
    run("xdotool", "key", "Return")
    run("xdotool", "type", "--delay", "15", LINES[1])
    text = editor.queryText()
    want = "\n".join(LINES)
    end = time.monotonic() + 5
    while text.getText(0, -1) != want and time.monotonic() < end:
        time.sleep(0.05)
    if text.getText(0, -1) != want:
        fail(f"at scale {scale} the editor has {text.getText(0, -1)!r}, not {want!r}")
        return None
    time.sleep(0.3)
    # The toolkit's accessibility reports places in its own units, not the screen's pixels.
    origin = window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    first = text.getCharacterExtents(0, pyatspi.DESKTOP_COORDS)
    last = text.getCharacterExtents(len(LINES[0]) - 1, pyatspi.DESKTOP_COORDS)
    box = ((first[0] - origin.x) * scale, (first[1] - origin.y) * scale,
           (last[0] + last[2] - first[0]) * scale, first[3] * scale)
    shot = os.path.join(folder, f"sarvik-editor-{scale}x.png")
    run("import", "-window", wid, shot)
    rows = crop(shot, box)
    print(f"scale {scale}: {shot}, the first line at {box}", flush=True)
    return rows, ink(rows)


def main():
    pid1, pid2, folder = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    # The window at 1 beside the one at 2, which fills the screen's left.
    beside = main_x_window(pid1)
    if beside is None:
        fail("the window at scale factor 1 does not show")
        return 1
    run("xdotool", "windowmove", "--sync", beside, "1450", "0")
    drawn = {scale: drawn_line(pid, scale, folder) for scale, pid in ((1, pid1), (2, pid2))}
    if failures:
        return 1
    boxes = {}
    for scale, (rows, marks) in drawn.items():
        box = extent(marks)
        count = sum(map(sum, marks))
        hues = sorted({hue(pixel) for row, row_marks in zip(rows, marks)
                       for pixel, on in zip(row, row_marks) if on} - {None})
        print(f"scale {scale}: ink box {box}, {count} ink pixels, hues {hues}", flush=True)
        # A record's fields are drawn in their colours (length, address, type): blank or grey is
        # not the text.
        if box is None or count < 40 * scale * scale or len(hues) < 3:
            fail(f"at scale {scale} the first line's picture does not show the text")
        boxes[scale] = box
    if failures:
        return 1
    heights = {s: b[3] - b[1] for s, b in boxes.items()}
    widths = {s: b[2] - b[0] for s, b in boxes.items()}
    if abs(heights[2] - 2 * heights[1]) > 2:
        fail(f"the glyphs are {heights[1]} pixels tall at 1 and {heights[2]} at 2")
    if abs(widths[2] - 2 * widths[1]) > 4:
        fail(f"the line is {widths[1]} pixels wide at 1 and {widths[2]} at 2")
    share = blocky(drawn[2][0], boxes[2])
    print(f"at scale 2, {share:.0%} of the 2 x 2 blocks over the ink mix colours", flush=True)
    if share < 0.15:
        fail(f"at scale 2 the line is a picture blown up: only {share:.0%} of its 2 x 2 blocks "
             "mix colours")
    if failures:
        return 1
    print("PASS: the editor's text at scale factor 2")
    return 0


sys.exit(main())
