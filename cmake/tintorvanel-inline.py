#!/usr/bin/env python3
"""Makes one self-contained page of a page linked with -sSINGLE_FILE (its
WebAssembly and data already inside its script):

    tintorvanel-inline.py FOLDER NAME OUT.html

FOLDER/NAME.html's style sheets and scripts are put inline and its links to
the manifest and the icons (files of their own) left out, so that OUT.html
opens from a disk or any server on its own.
"""
import os
import re
import sys


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    folder, name, out = sys.argv[1:]
    html = open(os.path.join(folder, name + ".html"), encoding="utf-8").read()

    def style(m):
        return "<style>\n" + open(os.path.join(folder, m.group(1)), encoding="utf-8").read() + "\n</style>"

    def script(m):
        text = open(os.path.join(folder, m.group(1)), encoding="utf-8").read()
        # "</script" inside a script would end the element early.
        return "<script>\n" + text.replace("</script", "<\\/script") + "\n</script>"

    html = re.sub(r'<link rel="stylesheet" href="([^"/]+)">', style, html)
    html = re.sub(r'<script[^>]*\bsrc="([^"/]+)"[^>]*>\s*</script>', script, html)
    html = re.sub(r'<link rel="(?:manifest|icon|apple-touch-icon)"[^>]*>\n?', "", html)
    left = re.search(r'<(?:script|link)[^>]*\b(?:src|href)="(?!https?:|data:|#)([^"]+)"', html)
    if left:
        print(f"tintorvanel-inline: {name}.html still loads {left.group(1)}", file=sys.stderr)
        return 1
    tmp = out + ".tmp"
    open(tmp, "w", encoding="utf-8").write(html)
    os.replace(tmp, out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
