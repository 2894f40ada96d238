#!/usr/bin/env python3
"""sarvik-check's SARIF logs as Microsoft's SARIF validator reads them.

Validates the golden logs and the logs of generated faulty files (several files at once, standard
input, --strict, --max-messages) with the validator installed by sarif_validator_install.sh: none
may draw an error or a warning, while two broken logs must draw errors (so a validator that checks
nothing fails the test). Each generated log must also say what the GNU form says: one result per
message, in order, with its text, line, and byte column as --column-unit=byte gives it.

    sarif_valid.py SARVIK_CHECK VALIDATOR_DIR GOLDEN_DIR
"""

import atexit
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

check, validator_dir, golden_dir = sys.argv[1:4]
validator = os.path.join(validator_dir, "node_modules", "@microsoft", "sarif-multitool-linux",
                         "Sarif.Multitool")
failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text)


def record(count, address, kind, data):
    body = bytes([count, address >> 8, address & 0xFF, kind]) + data
    return ":" + (body + bytes([-sum(body) & 0xFF])).hex().upper()


def faulty_file(rng, lines):
    """Windows-1251 bytes of records with every kind of fault mixed in."""
    out = []
    for _ in range(lines):
        data = bytes(rng.randrange(256) for _ in range(rng.randrange(1, 17)))
        line = record(len(data), rng.randrange(0x10000), rng.choice([0, 0, 0, 1, 2, 4, 6]), data)
        fault = rng.randrange(8)
        if fault == 0:  # a wrong checksum
            line = line[:-1] + ("0" if line[-1] != "0" else "1")
        elif fault == 1:  # characters that are no hex digits, a tab, a quote, Cyrillic
            at = rng.randrange(1, len(line))
            line = line[:at] + rng.choice(["G", "\t", '"', "\\", "Ж", " x"]) + line[at:]
        elif fault == 2:  # too short or too long
            line = line[:-2] if rng.randrange(2) else line + "AB"
        elif fault == 3:
            line = rng.choice(["", ":", ":1", line[1:]])
        out.append(line + rng.choice(["\r\n", "\n", " \t\r\n"]))
    return "".join(out).encode("cp1251")


def run(args, stdin=None):
    result = subprocess.run([check] + args, stdin=stdin, capture_output=True,
                            env=dict(os.environ, LC_ALL="C.UTF-8"))
    if result.returncode not in (0, 1):
        fail(f"sarvik-check {' '.join(args)} exited {result.returncode}: {result.stderr!r}")
    return result.stdout


def results_of(log_bytes, name):
    try:
        log = json.loads(log_bytes.decode("utf-8"))
        return log["runs"][0]["results"]
    except (ValueError, KeyError, IndexError) as error:
        fail(f"{name}: not a SARIF log with a run: {error}")
        return []


GNU_LINE = re.compile(r"^(.*):(\d+):(\d+): (error|warning|note): (.*)$")
LEVELS = {"error": "error", "warning": "warning", "note": "note"}


def agrees_with_gnu(name, log_bytes, args):
    """The log's results are the GNU form's lines, in order, at the same lines and byte columns."""
    gnu = run(["--format=gnu", "--column-unit=byte"] + args).decode("utf-8").splitlines()
    results = results_of(log_bytes, name)
    if len(results) != len(gnu):
        fail(f"{name}: {len(results)} results for {len(gnu)} messages")
        return
    for result, line in zip(results, gnu):
        match = GNU_LINE.match(line)
        region = result["locations"][0]["physicalLocation"]["region"]
        got = (result["message"]["text"], region["startLine"], region["startColumn"],
               result["level"])
        want = (match.group(5), int(match.group(2)), int(match.group(3)),
                LEVELS[match.group(4)])
        if got != want:
            fail(f"{name}: result {got} where the GNU form says {want}")
            return
        if result["ruleId"] == "checksum" and set(result.get("properties", {})) != {"found",
                                                                                   "expected"}:
            fail(f"{name}: a checksum result without its found and expected values")


def agrees_with_file(name, log_bytes, path):
    """A checksum result stands on the line's checksum field and quotes it as found; a faulty
    character's result on the character its text names."""
    with open(path, "rb") as f:
        lines = f.read().replace(b"\r\n", b"\n").replace(b"\r", b"\n").split(b"\n")
    for result in results_of(log_bytes, name):
        region = result["locations"][0]["physicalLocation"]["region"]
        line = lines[region["startLine"] - 1].rstrip(bytes(range(33))).decode("cp1251")
        if result["ruleId"] == "checksum":
            want = (len(line) - 1, len(line) + 1, line[-2:].upper())
            got = (region["startColumn"], region["endColumn"], result["properties"]["found"])
        elif result["ruleId"] == "not-hex-digit":
            at = int(re.search(r", символ (\d+):", result["message"]["text"]).group(1))
            want = (at, at + 1, line[at - 1])
            got = (region["startColumn"], region["endColumn"],
                   re.search(r': "(.)" - ', result["message"]["text"], re.S).group(1))
        else:
            continue
        if got != want:
            fail(f"{name}: {result['ruleId']} at line {region['startLine']}: {got}, not {want}")
            return


work = tempfile.mkdtemp()
atexit.register(shutil.rmtree, work, ignore_errors=True)
logs = []
# The golden logs.
for golden in sorted(os.listdir(golden_dir)):
    if golden.startswith("sarif_"):
        path = os.path.join(work, golden.replace(".txt", ".sarif"))
        with open(os.path.join(golden_dir, golden), "rb") as source, open(path, "wb") as copy:
            copy.write(source.read())
        logs.append(path)

# Generated faulty files, alone, together, from standard input and under --strict.
rng = random.Random(31)
hex_files = []
# The last one spans several of the reader's pieces.
for i, lines in enumerate([60, 60, 60, 4000]):
    path = os.path.join(work, f"faulty {i}:Ж.hex")
    with open(path, "wb") as f:
        f.write(faulty_file(rng, lines))
    hex_files.append(path)
# The validator takes its time over each result: the big file's log is only compared.
cases = [([path], None) for path in hex_files]
cases.append((["--strict"] + hex_files[:3], None))
cases.append((["--stdin-filename=src/fw 1.hex", "-", hex_files[1]], hex_files[0]))
cases.append((["--max-messages=25", "--severity=warning"] + hex_files, None))
for i, (args, stdin_path) in enumerate(cases):
    stdin = open(stdin_path, "rb") if stdin_path else None
    log_bytes = run(["--format=sarif"] + args, stdin)
    path = os.path.join(work, f"generated_{i}.sarif")
    with open(path, "wb") as f:
        f.write(log_bytes)
    if args != [hex_files[3]]:
        logs.append(path)
    if stdin is None:
        agrees_with_gnu(path, log_bytes, args)
    else:
        stdin.close()
    if len(args) == 1:
        agrees_with_file(path, log_bytes, args[0])

# Two logs the validator must refuse: no version, and a region before the first line.
good = open(logs[0], "rb").read().decode("utf-8")
broken = {
    "broken_version.sarif": good.replace('"version":"2.1.0",', "", 1),
    "broken_region.sarif": re.sub(r'"startLine":\d+', '"startLine":0', good, count=1),
}
for name, text in broken.items():
    if text == good:
        fail(f"{name}: the golden log has nothing to break")
    with open(os.path.join(work, name), "w", encoding="utf-8") as f:
        f.write(text)

report = os.path.join(work, "validation.sarif")
subprocess.run([validator, "validate", "--output", report] + logs +
               [os.path.join(work, name) for name in broken],
               env=dict(os.environ, DOTNET_SYSTEM_GLOBALIZATION_INVARIANT="1"), check=False,
               stdout=subprocess.DEVNULL)
try:
    findings = results_of(open(report, "rb").read(), report)
except OSError as error:
    findings = []
    fail(f"the validator wrote no report: {error}")
per_file = {}
for finding in findings:
    if finding.get("level", "warning") not in ("error", "warning"):
        continue
    uri = finding["locations"][0]["physicalLocation"]["artifactLocation"]["uri"]
    name = os.path.basename(uri.replace("%20", " "))
    message = finding.get("message", {})
    text = message.get("text") or " ".join([message.get("id", "")] + message.get("arguments", []))
    per_file.setdefault(name, []).append(finding["ruleId"] + ": " + text)
for path in logs:
    for text in per_file.get(os.path.basename(path), []):
        fail(f"{os.path.basename(path)}: {text}")
for name in broken:
    if not per_file.get(name):
        fail(f"{name}: the validator found nothing wrong")

if failures:
    sys.exit(1)
print(f"PASS: {len(logs)} logs valid, {len(broken)} broken ones refused")
