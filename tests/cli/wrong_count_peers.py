#!/usr/bin/python3
"""Address records of a wrong byte count in sarvik-check beside objcopy and srec_info.

    wrong_count_peers.py SARVIK_CHECK

Each row puts one address or start address record between a record setting upper address 0002
and a data record at 0100, and says what each program makes of it: sarvik-check warns (an error
under --strict) naming the line and sets no base, so the data stays at 0002 0100; srec_info
refuses it for its length field; objcopy refuses it, except a start linear address record of two
bytes, which it takes. A record of the right count sets its base in all three alike.
"""

import os
import re
import subprocess
import sys
import tempfile

CHECK = os.path.abspath(sys.argv[1])
SEGMENT_TEXT = "записи адреса сегмента или смещения не из 2 байтов, адрес не применен: строки 2."
START_TEXT = "записи адреса старта не из 4 байтов: строки 2."

# type, byte count, sarvik-check's whole-file text or None, the data record's linear address,
# whether objcopy reads the file
ROWS = [
    (0x02, 0, SEGMENT_TEXT, 0x20100, False),
    (0x02, 1, SEGMENT_TEXT, 0x20100, False),
    (0x02, 3, SEGMENT_TEXT, 0x20100, False),
    (0x02, 255, SEGMENT_TEXT, 0x20100, False),
    (0x04, 0, SEGMENT_TEXT, 0x20100, False),
    (0x04, 1, SEGMENT_TEXT, 0x20100, False),
    (0x04, 3, SEGMENT_TEXT, 0x20100, False),
    (0x04, 255, SEGMENT_TEXT, 0x20100, False),
    (0x03, 2, START_TEXT, 0x20100, False),
    (0x03, 5, START_TEXT, 0x20100, False),
    (0x05, 2, START_TEXT, 0x20100, True),
    (0x05, 5, START_TEXT, 0x20100, False),
    (0x02, 2, None, 0x10200, True),
    (0x04, 2, None, 0x10100100, True),
    (0x03, 4, None, 0x20100, True),
    (0x05, 4, None, 0x20100, True),
]


def record(kind, address, data):
    fields = [len(data), address >> 8, address & 0xFF, kind] + list(data)
    return ":" + "".join(f"{b:02X}" for b in fields) + f"{-sum(fields) & 0xFF:02X}"


def run(args, cwd):
    return subprocess.run(args, cwd=cwd, capture_output=True, text=True)


def main():
    problems = []
    with tempfile.TemporaryDirectory() as work:
        for kind, count, text, data_at, objcopy_reads in ROWS:
            row = f"type {kind:02X} with {count} bytes"
            lines = [record(0x04, 0, [0x00, 0x02]), record(kind, 0, [0x10] * count),
                     record(0x00, 0x0100, [1, 2]), record(0x01, 0, [])]
            with open(f"{work}/m.hex", "w") as f:
                f.write("\n".join(lines) + "\n")
            for strict, status, word in ((False, 0, "Внимание! "), (True, 1, "ОШИБКА! ")):
                args = [CHECK, "--encoding=UTF-8", "--ranges", "--linear", "m.hex"]
                got = run(args[:1] + ["--strict"] + args[1:] if strict else args, work)
                want_status = status if text else 0
                if got.returncode != want_status:
                    problems.append(f"{row}, strict {strict}: status {got.returncode}")
                found = [l for l in got.stdout.splitlines() if "не из " in l]
                want = [word + text[0].upper() + text[1:]] if text else []
                if found != want:
                    problems.append(f"{row}, strict {strict}: {found} instead of {want}")
                span = f"  {data_at:08X}-{data_at + 1:08X}"
                if span not in got.stdout.splitlines():
                    problems.append(f"{row}: the data record is not at {data_at:08X}")
            srec = run(["srec_info", "m.hex", "-Intel"], work)
            if text:
                length = "2" if kind in (0x02, 0x04) else "4"
                if srec.returncode == 0 or f"length field must be {length}" not in srec.stderr:
                    problems.append(f"{row}: srec_info took it ({srec.returncode})")
            else:
                data = re.search(r"Data:\s+([0-9A-F]+) - ([0-9A-F]+)", srec.stdout)
                if not data or int(data.group(1), 16) != data_at:
                    problems.append(f"{row}: srec_info places the data otherwise: {srec.stdout}")
            objcopy = run(["objcopy", "-I", "ihex", "-O", "binary", "m.hex", "m.bin"], work)
            if (objcopy.returncode == 0) != objcopy_reads:
                problems.append(f"{row}: objcopy exit {objcopy.returncode}")
    for p in problems:
        print(p)
    failed = len({p.split(":")[0].split(",")[0] for p in problems})
    print(f"{len(ROWS) - failed} passed, {failed} failed")
    return 1 if problems else 0


sys.exit(main())
