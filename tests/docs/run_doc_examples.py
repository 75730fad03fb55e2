#!/usr/bin/env python3
"""Runs the command examples of the README and the user guide on simulated
rigs and fails when one no longer works as written.

An example is a ```console block right after a marker comment:

    <!-- example: rig=default -->
    ```console
    $ romgen --type 11 --firmware 3.5.0 --dir images
    $ adapterctl --yes update CV_NIC --dir images
    Firmware version of image : 3.5.0
    update: Erasing flash (0%, ...)
    $ adapterctl list
    (exit status 3)
    ```

rig= names mkrig's layout (default, fiber, four, blades, cable, gap) or
"none" (a machine without an adapter). Each block runs in a scratch folder
of its own with a fresh rig (CV_NIC_SIM) and the built programs first on
PATH; its "$ " lines run one after another through bash, standard error
merged into standard output. A command must exit 0 unless the line
"(exit status N)" follows it; the other lines after a command must appear in
its output in that order (other lines may come between; leading and
trailing blanks do not count), "..." standing for any text.

usage: run_doc_examples.py BIN_DIR MARKDOWN...
"""
import os
import pathlib
import re
import subprocess
import sys
import tempfile

MARKER = re.compile(r"^\s*<!--\s*example:(.*?)-->\s*$")  # alone on its line
STATUS = re.compile(r"^\(exit status (\d+)\)$")
NO_ADAPTER_RIG = "# a machine without an adapter\n"


class Example:
    def __init__(self, source, line, options):
        self.source, self.line, self.options = source, line, options
        self.steps = []  # [command, expected lines, status]

    def name(self):
        return f"{self.source}:{self.line}"


def options_of(text):
    return dict(item.split("=", 1) for item in text.split() if "=" in item)


def examples_of(path):
    lines = path.read_text(encoding="utf-8").splitlines()
    found = []
    for number, line in enumerate(lines):
        marker = MARKER.search(line)
        if not marker:
            continue
        if number + 1 >= len(lines) or lines[number + 1].strip() != "```console":
            raise SystemExit(f"{path}:{number + 1}: an example marker must precede a ```console block")
        example = Example(path.name, number + 1, options_of(marker.group(1)))
        for body in lines[number + 2:]:
            body = body.rstrip()
            if body.strip() == "```":
                break
            body = body.strip()
            if body.startswith("$ "):
                example.steps.append([body[2:], [], 0])
            elif STATUS.match(body):
                example.steps[-1][2] = int(STATUS.match(body).group(1))
            elif body and example.steps:
                example.steps[-1][1].append(body)
        found.append(example)
    return found


def pattern_of(expected):
    return re.compile("^" + ".*".join(re.escape(part) for part in expected.split("...")) + "$")


def make_rig(bin_dir, folder, layout):
    rig = folder / "rig"
    if layout == "none":
        rig.mkdir()
        (rig / "rig.txt").write_text(NO_ADAPTER_RIG)
        return rig
    subprocess.run([str(bin_dir / "mkrig"), str(rig), "--layout", layout], check=True, capture_output=True)
    return rig


def run_example(bin_dir, example):
    problems = []
    with tempfile.TemporaryDirectory(prefix="doc-example-") as scratch:
        folder = pathlib.Path(scratch)
        env = dict(os.environ)
        env["CV_NIC_SIM"] = str(make_rig(bin_dir, folder, example.options.get("rig", "default")))
        env["PATH"] = f"{bin_dir}{os.pathsep}{env.get('PATH', '')}"
        env["TMPDIR"] = str(folder)  # the runs' default logs
        env.pop("COLUMNS", None)
        for command, expected, status in example.steps:
            done = subprocess.run(["bash", "-c", command], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
            output = done.stdout.decode("utf-8", errors="replace").splitlines()
            if done.returncode != status:
                problems.append(f"$ {command}: exit status {done.returncode}, the docs say {status}")
            at = 0
            for line in expected:
                pattern = pattern_of(line)
                while at < len(output) and not pattern.match(output[at].strip()):
                    at += 1
                if at == len(output):
                    problems.append(f"$ {command}: no line (in order) like {line!r}")
                    break
                at += 1
            if problems:
                problems.append("output:\n    " + "\n    ".join(output))
                break
    return problems


def main():
    bin_dir = pathlib.Path(sys.argv[1]).resolve()
    examples = [example for path in sys.argv[2:] for example in examples_of(pathlib.Path(path))]
    if not examples:
        print("no marked examples found")
        return 1
    failed = 0
    for example in examples:
        problems = run_example(bin_dir, example)
        print(f"{'FAIL' if problems else 'ok  '} {example.name()} ({len(example.steps)} commands)")
        for problem in problems:
            print(f"  {problem}")
        failed += bool(problems)
    print(f"{len(examples)} examples, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
