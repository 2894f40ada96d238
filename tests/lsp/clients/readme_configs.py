"""The README's client configurations as they stand. Kate's LSP client and VS Code through a
generic LSP client, which CI has no editor for: each block must parse as JSON; the command line it
names is started exactly as given (the built program first on PATH), and for every file type it
names a whole exchange must complete: initialize, didOpen, the publish of the file's
diagnostics, shutdown and exit with status 0. Neovim's and eglot's blocks are loaded by the real
editors, which open a file of each type and must receive its diagnostics (the block for Neovim
0.8 and later only where Neovim is that new).

Usage: readme_configs.py README.md PROGRAM_DIR FIXTURE.hex NVIM EMACS
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile


def fail(what):
    print("FAIL: " + what, file=sys.stderr)
    sys.exit(1)


def blocks(readme):
    """The indented code blocks of the language server's section, each with the paragraph
    before it."""
    start = readme.find("- `sarvik-lsp`")
    end = readme.find("\n## ", start)
    if start < 0 or end < 0:
        fail("the README has no section on sarvik-lsp")
    out, prose, code = [], [], []
    for line in readme[start:end].split("\n"):
        if line.startswith("      ") or (code and not line.strip()):
            code.append(line[6:])
            continue
        if code:
            out.append((" ".join(prose), "\n".join(code).strip()))
            prose, code = [], []
        if line.strip():
            prose.append(line.strip())
    if code:
        out.append((" ".join(prose), "\n".join(code).strip()))
    return out


def block_after(all_blocks, words):
    found = [code for prose, code in all_blocks if all(w in prose for w in words)]
    if len(found) != 1:
        fail("expected one README block after a paragraph naming %s, found %d" % (words, len(found)))
    return found[0]


def frame(message):
    body = json.dumps(message).encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


class Reader:
    """The messages of a server's output, one at a time."""

    def __init__(self, stream):
        self.stream = stream

    def next(self):
        head = b""
        while not head.endswith(b"\r\n\r\n"):
            byte = self.stream.read(1)
            if not byte:
                return None
            head += byte
        length = int(re.search(rb"Content-Length: *(\d+)", head, re.I).group(1))
        return json.loads(self.stream.read(length))

    def until(self, found, what):
        """The messages up to the first one found accepts, which must come."""
        seen = []
        while True:
            message = self.next()
            if message is None:
                fail("the server ended before %s; it sent %s" % (what, seen))
            seen.append(message)
            if found(message):
                return seen


def exchange(command, env, ext, language, options, text):
    """Runs one session of command on a file of type ext, as a client does: the publish awaited
    before the shutdown; gives the diagnostics published."""
    uri = "file:///tmp/readme-config." + ext
    try:
        server = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
    except FileNotFoundError:
        fail("%s: the command %s is not found on PATH" % (ext, command))
    send = lambda message: (server.stdin.write(frame(message)), server.stdin.flush())
    reader = Reader(server.stdout)
    send({"jsonrpc": "2.0", "id": 1, "method": "initialize",
          "params": {"processId": None, "rootUri": None, "capabilities": {},
                     "initializationOptions": options}})
    answer = reader.until(lambda m: m.get("id") == 1, "the initialize result")[-1]
    if "capabilities" not in answer.get("result", {}):
        fail("%s: no initialize result: %s" % (ext, answer))
    send({"jsonrpc": "2.0", "method": "initialized", "params": {}})
    send({"jsonrpc": "2.0", "method": "textDocument/didOpen",
          "params": {"textDocument": {"uri": uri, "languageId": language, "version": 1,
                                      "text": text}}})
    publish = reader.until(lambda m: m.get("method") == "textDocument/publishDiagnostics",
                           "the publish")[-1]["params"]
    if publish["uri"] != uri:
        fail("%s: a publish for %s" % (ext, publish["uri"]))
    send({"jsonrpc": "2.0", "id": 2, "method": "shutdown"})
    answer = reader.until(lambda m: m.get("id") == 2, "the shutdown result")[-1]
    if "result" not in answer or answer["result"] is not None:
        fail("%s: no shutdown result: %s" % (ext, answer))
    send({"jsonrpc": "2.0", "method": "exit"})
    server.stdin.close()
    try:
        status = server.wait(timeout=20)
    except subprocess.TimeoutExpired:
        server.kill()
        fail("%s: the server did not exit" % ext)
    if status != 0:
        fail("%s: %s exited with %d" % (ext, command, status))
    return publish["diagnostics"]


def run_editor(name, command, env):
    run = subprocess.run(command, env=env, capture_output=True, timeout=60)
    if run.returncode != 0:
        fail("%s: status %d: %s%s" % (name, run.returncode, run.stdout.decode(),
                                      run.stderr.decode()))
    print("%s: %s" % (name, run.stdout.decode().strip()))


def editors(all_blocks, env, fixture, nvim, emacs):
    """Neovim and Emacs with the README's blocks, on a copy of the fixture of each file type."""
    here = os.path.dirname(os.path.abspath(__file__))
    with tempfile.TemporaryDirectory() as work:
        files = []
        for ext in ["hex", "ihx", "ihex"]:
            files.append(os.path.join(work, "faults." + ext))
            shutil.copyfile(fixture, files[-1])
        env = dict(env, SARVIK_FILES=" ".join(files), HOME=work)
        version = subprocess.run([nvim, "--version"], capture_output=True).stdout.decode()
        major, minor = map(int, re.search(r"v(\d+)\.(\d+)", version).groups())
        for words, least in [(["Neovim 0.7"], (0, 7)), (["Neovim 0.8"], (0, 8))]:
            if (major, minor) < least:
                print("%s: skipped, %s is older" % (words[0], version.split("\n")[0]))
                continue
            init = os.path.join(work, "init.lua")
            with open(init, "w", encoding="utf-8") as f:
                f.write(block_after(all_blocks, words))
            run_editor(words[0], [nvim, "--headless", "-n", "-i", "NONE", "-u", init,
                                  "-c", "luafile " + os.path.join(here, "readme_neovim.lua")], env)
        snippet = os.path.join(work, "eglot-config.el")
        with open(snippet, "w", encoding="utf-8") as f:
            f.write(block_after(all_blocks, ["eglot"]))
        run_editor("eglot", [emacs, "-q", "--batch", "-l", os.path.join(here, "readme_eglot.el")],
                   dict(env, SARVIK_SNIPPET=snippet))


def main():
    readme_path, program_dir, fixture, nvim, emacs = sys.argv[1:6]
    with open(readme_path, encoding="utf-8") as f:
        all_blocks = blocks(f.read())
    with open(fixture, encoding="utf-8") as f:
        text = f.read()
    env = dict(os.environ, PATH=os.path.abspath(program_dir) + os.pathsep + os.environ.get("PATH", ""))
    # What the fixture's faults give, whatever client asks: a checksum, two characters that are
    # no hex digits, a line without its colon, and the end record's notice.
    expected = ["checksum", "not-hex-digit", "not-hex-digit", "no-colon", "end-of-file"]
    configs = []

    kate_prose = [p for p, c in all_blocks if "Kate" in p]
    kate = json.loads(block_after(all_blocks, ["Kate"]))
    kate_types = re.findall(r"\*\.(\w+)", kate_prose[0])
    for name, server in kate["servers"].items():
        if not re.search(server["highlightingModeRegex"], "Intel HEX"):
            fail("Kate's server %s is not chosen for the mode Intel HEX" % name)
        configs.append(("Kate " + name, server["command"], kate_types, "intel hex",
                        server.get("initializationOptions")))

    code = json.loads(block_after(all_blocks, ["VS Code"]))
    languages = code["glspc.server.languageId"]
    code_types = []
    for pattern, language in code["files.associations"].items():
        if language not in languages:
            fail("VS Code starts no server for %s (language %s)" % (pattern, language))
        code_types.append(re.fullmatch(r"\*\.(\w+)", pattern).group(1))
    configs.append(("VS Code", [code["glspc.server.command"]] + code["glspc.server.commandArguments"],
                    code_types, languages[0], code.get("glspc.server.initializationOptions")))

    for name, command, types, language, options in configs:
        if sorted(types) != ["hex", "ihex", "ihx"]:
            fail("%s names the file types %s" % (name, types))
        for ext in types:
            codes = [d["code"] for d in exchange(command, env, ext, language, options, text)]
            if codes != expected:
                fail("%s, .%s: diagnostics %s, expected %s" % (name, ext, codes, expected))
        print("%s: %s on %s: every exchange complete" % (name, command, ", ".join(types)))
    editors(all_blocks, env, fixture, nvim, emacs)


main()
