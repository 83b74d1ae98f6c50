#!/usr/bin/env python3
"""The list of script commands and key names is printed by the
program itself (`tintorvanel --script-help`, from the script language's one
table).  This keeps docs/scripts.md in step with it:

    scripts/script-reference.py --check PROGRAM docs/scripts.md   # exit 1 when they differ
    scripts/script-reference.py --update PROGRAM docs/scripts.md  # rewrite the block
"""
import subprocess
import sys

BEGIN = "<!-- script-reference: made by tintorvanel --script-help -->"
END = "<!-- /script-reference -->"


def block(program):
    text = subprocess.run([program, "--script-help"], check=True, capture_output=True, text=True).stdout
    lines = ["    " + line if line else "" for line in text.rstrip("\n").split("\n")]
    return BEGIN + "\n\n" + "\n".join(lines) + "\n\n" + END


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("--check", "--update"):
        print(__doc__, file=sys.stderr)
        return 2
    mode, program, readme = sys.argv[1:]
    text = open(readme, encoding="utf-8").read()
    start, end = text.find(BEGIN), text.find(END)
    if start < 0 or end < start:
        print(f"{readme}: no block between {BEGIN!r} and {END!r}", file=sys.stderr)
        return 1
    new = text[:start] + block(program) + text[end + len(END):]
    if mode == "--update":
        open(readme, "w", encoding="utf-8").write(new)
        return 0
    if new != text:
        print(f"{readme}: the list of script commands differs from '{program} --script-help'; "
              f"run scripts/script-reference.py --update {program} {readme}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
