#!/usr/bin/env python3
"""The commands the README shows still run, and print what it shows.

A fenced block right after a line `<!-- readme-test: runs -->` is run as a bash script (with
`set -euo pipefail`) and must succeed; one after `<!-- readme-test: output -->` is a console
session: each line starting with `$ ` is a command, the lines up to the next command are what
it prints (standard output and error, CR LF read as LF), and they must be exactly that. The
blocks run in the order of the README, in one temporary folder holding a copy of samples/,
with the built programs first on PATH, as the README's reader has them.

    readme_commands_test.py README.md BIN_DIR SAMPLES_DIR
"""
import difflib
import os
import shutil
import subprocess
import sys
import tempfile

MARK = "<!-- readme-test: "
COMMAND_LIMIT_SECONDS = 240


def marked_blocks(lines):
    """(line number, kind, block lines) of every marked block."""
    blocks = []
    for index, line in enumerate(lines):
        if not line.startswith(MARK):
            continue
        kind = line[len(MARK):].removesuffix("-->").strip()
        if kind not in ("runs", "output"):
            raise SystemExit(f"README.md:{index + 1}: unknown mark {kind!r}")
        if index + 1 >= len(lines) or not lines[index + 1].startswith("```"):
            raise SystemExit(f"README.md:{index + 1}: the mark is not followed by a fenced block")
        end = index + 2
        while end < len(lines) and not lines[end].startswith("```"):
            end += 1
        blocks.append((index + 1, kind, lines[index + 2:end]))
    return blocks


def run(script, folder, env):
    done = subprocess.run(["bash", "-c", script], cwd=folder, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=COMMAND_LIMIT_SECONDS)
    return done.returncode, done.stdout.decode("utf-8", "replace").replace("\r\n", "\n")


def session(block):
    """The commands of a console block, each with the lines it is shown to print."""
    steps = []
    for line in block:
        if line.startswith("$ "):
            steps.append((line[2:], []))
        elif steps:
            steps[-1][1].append(line)
        else:
            raise SystemExit(f"a console block starts with output: {line!r}")
    return steps


def check_block(where, kind, block, folder, env):
    """The faults found in one block, as messages."""
    if kind == "runs":
        status, output = run("set -euo pipefail\n" + "\n".join(block), folder, env)
        print(f"README.md:{where}: runs, exit code {status}\n{output}", end="")
        return [] if status == 0 else [f"README.md:{where}: exit code {status}"]
    faults = []
    for command, shown in session(block):
        _, output = run(command, folder, env)
        printed = output.splitlines()
        print(f"README.md:{where}: $ {command}\n{output}", end="")
        if printed != shown:
            diff = "\n".join(difflib.unified_diff(shown, printed, "README", "printed", lineterm=""))
            faults.append(f"README.md:{where}: `{command}` printed otherwise:\n{diff}")
    return faults


def main():
    readme, bin_dir, samples = sys.argv[1:4]
    with open(readme, encoding="utf-8") as file:
        blocks = marked_blocks(file.read().splitlines())
    kinds = {kind for _, kind, _ in blocks}
    if kinds != {"runs", "output"}:
        print(f"FAILED: the README marks blocks of kinds {sorted(kinds)}, not both kinds", file=sys.stderr)
        return 1
    folder = tempfile.mkdtemp(prefix="readme_commands.")
    try:
        shutil.copytree(samples, os.path.join(folder, "samples"))
        env = dict(os.environ, PATH=os.path.abspath(bin_dir) + os.pathsep + os.environ.get("PATH", ""))
        faults = []
        for where, kind, block in blocks:
            faults += check_block(where, kind, block, folder, env)
    finally:
        shutil.rmtree(folder)
    for fault in faults:
        print("FAILED: " + fault, file=sys.stderr)
    print(f"{len(blocks)} marked blocks, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
