#!/usr/bin/env python3
"""Links the reference's examples: every installed example file the headers
name (share/doc/tintorvanel/examples/..., .../demo/demo.cpp) becomes, in
Doxygen's HTML, a link to that file relative to the reference's folder
(share/doc/tintorvanel/api/), where the package installs it.

    api-example-links.py HTML_DIR
"""
import os
import re
import sys

PATH = re.compile(r'share/doc/tintorvanel/((?:examples|demo|scripts)/[\w./-]*[\w/])')


def link(html):
    out, pos = [], 0
    # Only in text, never inside a tag or an existing link.
    for m in re.finditer(r'<a\b[^>]*>.*?</a>|<[^>]+>', html, re.S):
        out.append(PATH.sub(lambda p: f'<a class="el" href="../{p.group(1)}">{p.group(0)}</a>', html[pos:m.start()]))
        out.append(m.group(0))
        pos = m.end()
    out.append(PATH.sub(lambda p: f'<a class="el" href="../{p.group(1)}">{p.group(0)}</a>', html[pos:]))
    return "".join(out)


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    n = 0
    for name in os.listdir(sys.argv[1]):
        if not name.endswith(".html"):
            continue
        path = os.path.join(sys.argv[1], name)
        text = open(path, encoding="utf-8").read()
        new = link(text)
        if new != text:
            n += new.count('href="../') - text.count('href="../')
            open(path, "w", encoding="utf-8").write(new)
    print(f"api-example-links: {n} links to installed examples")
    return 0


if __name__ == "__main__":
    sys.exit(main())
