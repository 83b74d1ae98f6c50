#!/usr/bin/env python3
"""Checks of the API reference, run as tests.

    api_docs.py doxygen DOXYGEN DOXYFILE XML_DIR HEADER...
        Runs Doxygen with the reference's configuration (every warning for an
        undocumented name, parameter or result an error) and fails on any
        warning; then checks that every header has a documented \\file block
        (Doxygen does not warn about a file without one, and leaves out its
        names altogether) and prints how many routines each header documents.

    api_docs.py cheatsheet API_MD XML_DIR
        Checks docs/api.md against Doxygen's XML: every routine the headers
        declare has its line, naming the header that declares it; every line
        names a routine that exists; every type is named.
"""
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET


def compounds(xml_dir):
    index = ET.parse(os.path.join(xml_dir, "index.xml")).getroot()
    for c in index.findall("compound"):
        path = os.path.join(xml_dir, c.get("refid") + ".xml")
        yield c.get("kind"), ET.parse(path).getroot().find("compounddef")


def text_of(element):
    return "".join(element.itertext()).strip() if element is not None else ""


def free_routines(xml_dir):
    """{qualified name: header} of every function outside classes; helpers
    in a namespace named detail are implementation, not API."""
    found = {}
    for kind, c in compounds(xml_dir):
        if kind not in ("file", "namespace"):
            continue
        scope = c.find("compoundname").text if kind == "namespace" else ""
        if scope.split("::")[-1] == "detail":
            continue
        for m in c.iter("memberdef"):
            if m.get("kind") != "function":
                continue
            name = (scope + "::" if scope else "") + m.find("name").text
            found[name] = m.find("location").get("file")
    return found


def tally(xml_dir):
    """{header: {what: number}} of the documented declarations: routines
    (overloads each), member functions, constants and globals."""
    counts = {}
    for kind, c in compounds(xml_dir):
        if kind not in ("file", "namespace", "class", "struct", "union"):
            continue
        in_class = kind in ("class", "struct", "union")
        for m in c.iter("memberdef"):
            what = {"function": "member functions" if in_class else "routines",
                    "variable": None if in_class else "constants and globals"}.get(m.get("kind"))
            if what is None or m.get("prot") != "public":
                continue
            header = counts.setdefault(m.find("location").get("file"), {})
            header[what] = header.get(what, 0) + 1
    return counts


def types(xml_dir):
    """{qualified name: header} of every class, struct and union."""
    found = {}
    for kind, c in compounds(xml_dir):
        if kind in ("class", "struct", "union"):
            found[c.find("compoundname").text] = c.find("location").get("file")
    return found


def check_doxygen(doxygen, doxyfile, xml_dir, headers):
    run = subprocess.run([doxygen, doxyfile], capture_output=True, text=True)
    problems = [line for line in (run.stdout + run.stderr).splitlines()
                if "warning" in line or "error" in line]
    for line in problems:
        print(line)
    failed = bool(problems) or run.returncode != 0
    if run.returncode != 0 and not problems:
        print(f"doxygen ended with status {run.returncode}")

    documented = {}
    for kind, c in compounds(xml_dir):
        if kind == "file":
            loc = c.find("location").get("file")
            if text_of(c.find("briefdescription")) or text_of(c.find("detaileddescription")):
                documented[loc] = c
    counts = tally(xml_dir)
    for header in headers:
        rel = "/".join(os.path.normpath(header).split(os.sep)[-2:])
        if rel not in documented:
            print(f"{header}: no documented \\file block, so Doxygen leaves out its names")
            failed = True
            continue
        here = counts.get(rel, {})
        parts = [f"{here[w]} {w}" for w in ("routines", "member functions", "constants and globals") if here.get(w)]
        print(f"{rel}: documented {', '.join(parts) or 'types only'}")
    return 1 if failed else 0


# A routine's line: | `name()` arguments | header | what it does |
ROW = re.compile(r"^\|\s*`([^`(]+)(?:\([^`]*\))?`[^|]*\|\s*([^|]+?)\s*\|")


def check_cheatsheet(api_md, xml_dir):
    with open(api_md, encoding="utf-8") as f:
        text = f.read()
    listed = {}
    failed = False
    for n, line in enumerate(text.splitlines(), 1):
        m = ROW.match(line)
        if not m:
            continue
        name, header = m.group(1).strip(), m.group(2).strip()
        if name in listed:
            print(f"{api_md}:{n}: {name} is listed twice")
            failed = True
        listed[name] = (header, n)

    routines = free_routines(xml_dir)
    for name, header in sorted(routines.items()):
        if name not in listed:
            print(f"{api_md}: {name} ({header}) has no line")
            failed = True
        elif listed[name][0] != header:
            print(f"{api_md}:{listed[name][1]}: {name} is declared in {header}, not {listed[name][0]}")
            failed = True
    for name, (header, n) in sorted(listed.items()):
        if name not in routines:
            print(f"{api_md}:{n}: {name} is no routine of the headers")
            failed = True
    named = set(re.findall(r"`([A-Za-z_][A-Za-z0-9_:]*)`", text))
    for name, header in sorted(types(xml_dir).items()):
        if name not in named:
            print(f"{api_md}: the type {name} ({header}) is not named")
            failed = True
    if not failed:
        print(f"{api_md}: {len(routines)} routines and {len(types(xml_dir))} types, each listed")
    return 1 if failed else 0


def main(argv):
    if len(argv) >= 5 and argv[1] == "doxygen":
        return check_doxygen(argv[2], argv[3], argv[4], argv[5:])
    if len(argv) == 4 and argv[1] == "cheatsheet":
        return check_cheatsheet(argv[2], argv[3])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
