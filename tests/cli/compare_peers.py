#!/usr/bin/python3
"""sarvik-check --compare against srec_cmp and python3-intelhex's hexdiff on generated pairs.

    compare_peers.py SARVIK_CHECK

Each pair is written with its own random layout (record sizes, order, extended linear address
records placed anew, some repeated): equal images, one byte changed, a gap, extra data, and one
image with records written again with the same bytes. sarvik-check's status must agree with
srec_cmp's (0 or 2) and, where intelhex reads both files (it refuses any overlap), with hexdiff's; its
ranges only in one file and its differing ranges must be those the two images' bytes give.
"""

import os
import random
import subprocess
import sys
import tempfile

CHECK = sys.argv[1]
HEXDIFF = "/usr/share/python3-intelhex/hexdiff.py"


def record(kind, address, data):
    body = bytes([len(data), address >> 8, address & 0xFF, kind]) + bytes(data)
    return ":" + (body + bytes([(-sum(body)) & 0xFF])).hex().upper()


def write_image(path, image, rng, repeat=False):
    """Writes image (address: byte) in chunks of random size that never cross 64 KiB, in
    random order, each with the extended linear address record it needs."""
    chunks = []
    addresses = sorted(image)
    i = 0
    while i < len(addresses):
        start = addresses[i]
        size = rng.randint(1, 32)
        data = []
        while (i < len(addresses) and len(data) < size and addresses[i] == start + len(data)
               and (addresses[i] >> 16) == (start >> 16)):
            data.append(image[addresses[i]])
            i += 1
        chunks.append((start, data))
    if rng.random() < 0.5:
        rng.shuffle(chunks)
    if repeat:
        chunks += rng.sample(chunks, max(1, len(chunks) // 5))
    lines = []
    upper = None
    for start, data in chunks:
        if upper != start >> 16 or rng.random() < 0.1:
            upper = start >> 16
            lines.append(record(4, 0, [upper >> 8, upper & 0xFF]))
        lines.append(record(0, start & 0xFFFF, data))
    lines.append(":00000001FF")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def random_image(rng):
    image = {}
    for _ in range(rng.randint(1, 6)):
        # Close together: hexdiff dumps every row from the lowest address to the highest.
        base = rng.choice([0, 0x8000, 0x1FF00, 0x30000]) + rng.randrange(0, 0x3000)
        for k in range(rng.randint(1, 700)):
            image[base + k] = rng.randrange(256)
    return image


def ranges_of(addresses):
    out = []
    for a in sorted(addresses):
        if out and out[-1][1] + 1 == a:
            out[-1][1] = a
        else:
            out.append([a, a])
    return [tuple(r) for r in out]


def sarvik_ranges(output):
    """The ranges under each heading of sarvik-check's comparison."""
    found = {"a": [], "b": [], "differ": []}
    heading = None
    for line in output.splitlines():
        if line.startswith("Только в a.hex"):
            heading = "a"
        elif line.startswith("Только в b.hex"):
            heading = "b"
        elif line.startswith("Различаются"):
            heading = "differ"
        elif line.startswith("  ") and heading:
            first, last = line.split(":")[0].strip().split("-")
            found[heading].append((int(first, 16), int(last, 16)))
        else:
            heading = None
    return found


def main():
    rng = random.Random(29)
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        a_path, b_path = os.path.join(work, "a.hex"), os.path.join(work, "b.hex")
        for round_ in range(40):
            kind = ["equal", "changed", "gap", "extra", "repeats"][round_ % 5]
            a = random_image(rng)
            b = dict(a)
            keys = sorted(b)
            if kind == "changed":
                k = rng.choice(keys)
                b[k] ^= 1 << rng.randrange(8)
            elif kind == "gap":
                start = rng.randrange(len(keys))
                for k in keys[start:start + rng.randint(1, 40)]:
                    del b[k]
            elif kind == "extra":
                base = rng.choice(keys) + rng.randint(1, 5000)
                for k in range(rng.randint(1, 50)):
                    b[base + k] = b.get(base + k, rng.randrange(256))
            write_image(a_path, a, rng)
            write_image(b_path, b, rng, repeat=kind == "repeats")

            run = subprocess.run([CHECK, "--encoding=UTF-8", "--compare", "a.hex", "b.hex"],
                                 cwd=work, capture_output=True, text=True)
            srec = subprocess.run(["srec_cmp", a_path, "-intel", b_path, "-intel"],
                                  capture_output=True, text=True)
            same = a == b
            problems = []
            if run.returncode != (0 if same else 1):
                problems.append(f"sarvik-check exit {run.returncode}: {run.stderr}")
            if srec.returncode != (0 if same else 2):
                problems.append(f"srec_cmp exit {srec.returncode}: {srec.stderr}")
            if kind != "repeats":
                diff = subprocess.run(["/usr/bin/python3", HEXDIFF, a_path, b_path],
                                      capture_output=True, text=True)
                if diff.returncode != 0 or (diff.stdout.strip() == "") != same:
                    problems.append(f"hexdiff disagrees: {diff.returncode} {diff.stdout[:300]}")
            want = {
                "a": ranges_of(set(a) - set(b)),
                "b": ranges_of(set(b) - set(a)),
                "differ": ranges_of(k for k in set(a) & set(b) if a[k] != b[k]),
            }
            if sarvik_ranges(run.stdout) != want:
                problems.append(f"ranges {sarvik_ranges(run.stdout)} want {want}")
            if problems:
                failures += 1
                print(f"round {round_} ({kind}):", *problems, sep="\n  ")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
