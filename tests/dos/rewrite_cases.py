#!/usr/bin/env python3
"""The rewrite of tintorvanel-cc on a table of small C programs.

Each program is rewritten (tintorvanel-cc -E), compiled and linked with
hooks.c, which reports every access the rewritten code makes in the
real-mode block ("R linear size", "W linear size") and counts loop
iterations.  The reports must be the table's, and where a program uses no
integer made a pointer it is also built as it stands (no rewrite, main as
the entry): its output and exit status must be the rewritten one's.

usage: rewrite_cases.py TINTORVANEL_CC CLANG DOS_INCLUDE
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PROLOGUE = "#include <stdio.h>\n#ifndef __cplusplus\nvoid *block(void);\n#endif\n"

# (name, program, reports in order (None: some, unchecked), loop iterations
# (None: unchecked), compared with the
# program built without the rewrite: True for output and exit status,
# "output" where the status is undefined without the rewrite (main without a
# return value), False where it cannot run without it, "cpp" for a C++ file
# compared on output and status).  block() is linear
# 10000h.
CASES = [
    ("unary star", r"""
int main(void) { unsigned char *p = block(); int x; *p = 7; x = *p; printf("%d\n", x); return x; }
""", ["W 10000 1", "R 10000 1"], 0, True),
    ("subscript on a pointer", r"""
int main(void) { int *q = block(); int r; q[3] = 5; r = q[3] + 1; printf("%d\n", r); return 0; }
""", ["W 1000c 4", "R 1000c 4"], 0, True),
    ("arrow and dot through a pointer", r"""
struct S { short a; int b; char name[4]; };
int main(void) {
  struct S *s = block(); int t;
  s->b = 9; (*s).a = 2; s[1].a = 3; s->name[2] = 'x';
  t = s->b + (*s).a + s[1].a + s->name[2];
  printf("%d\n", t); return 0; }
""", ["W 10004 4", "W 10000 2", "W 1000c 2", "W 1000a 1",
      "R 10004 4", "R 10000 2", "R 1000c 2", "R 1000a 1"], 0, True),
    ("compound assignment reads then writes", r"""
int main(void) { unsigned short *w = block(); int y; w[2] = 40; y = (w[2] += 3); w[2] <<= 1;
  printf("%d %d\n", y, w[2]); return 0; }
""", ["W 10004 2", "R 10004 2", "W 10004 2", "R 10004 2", "W 10004 2", "R 10004 2"], 0, True),
    ("increments and decrements, pre and post", r"""
int main(void) { int *c = block(); int a, b, d, e; c[1] = 10;
  a = c[1]++; b = ++c[1]; d = c[1]--; e = --c[1];
  printf("%d %d %d %d %d\n", a, b, d, e, c[1]); return 0; }
""", ["W 10004 4"] + ["R 10004 4", "W 10004 4"] * 4 + ["R 10004 4"], 0, True),
    ("an access inside a user macro", r"""
#define POKE(a, v) (*(a) = (v))
#define PEEK(a) (*(a))
int main(void) { unsigned char *p = block(); POKE(p + 5, 77); printf("%d\n", PEEK(p + 5)); return 0; }
""", ["W 10005 1", "R 10005 1"], 0, True),
    ("a pointer read through a pointer", r"""
int main(void) { unsigned char **pp = block(); unsigned char *base = block();
  pp[0] = base + 64; *pp[0] = 1; printf("%d\n", base[64]); return 0; }
""", ["W 10000 8", "R 10000 8", "W 10040 1", "R 10040 1"], 0, True),
    ("pointer walks: *p++ = c, and *s++ read", r"""
int main(void) { unsigned char *p = block(), *s; int n = 0, i;
  for (i = 0; i < 3; i++) *p++ = 'a' + i;
  *p = 0; s = block();
  while (*s) n += *s++;
  printf("%d\n", n); return 0; }
""", ["W 10000 1", "W 10001 1", "W 10002 1", "W 10003 1",
      "R 10000 1", "R 10000 1", "R 10001 1", "R 10001 1", "R 10002 1", "R 10002 1", "R 10003 1"], 8, True),
    ("whole structures copied, and a chain of arrows", r"""
struct N { int v; struct N *next; };
int main(void) { struct N *a = block(); struct N *b = a + 1; struct N c;
  b->v = 4; b->next = 0; a->next = b; *a = *b; c = *a; a->next = b;
  printf("%d %d\n", a->next->v, c.v); return 0; }
""", ["W 10010 4", "W 10018 8", "W 10008 8", "R 10010 16", "W 10000 16", "R 10000 16", "W 10008 8",
      "R 10008 8", "R 10010 4"], 0, True),
    ("assignments as values, in conditions and inside compound ones", r"""
int main(void) { int *p = block(); int x, y;
  x = p[1] = 7; y = p[1] > 5 ? p[2] = 1 : 0; p[3] += p[1]--;
  printf("%d %d %d %d %d\n", x, y, p[1], p[2], p[3]); return 0; }
""", ["W 10004 4", "R 10004 4", "W 10008 4", "R 1000c 4", "R 10004 4", "W 10004 4", "W 1000c 4",
      "R 10004 4", "R 10008 4", "R 1000c 4"], 0, True),
    ("locals, arrays, sizeof and bit-fields are not reported", r"""
struct B { unsigned f : 3; unsigned g : 5; };
int main(void) { int a[4]; int n; struct B *b = block(); a[1] = 2; n = sizeof(*b) + a[1];
  b->f = 5; n += b->f; printf("%d\n", n); return 0; }
""", [], 0, True),
    ("loops: for, while, do and for ever", r"""
int main(void) { int i, n = 0; for (i = 0; i < 5; i++) n++;
  i = 0; while (i < 3) i++;
  do { n++; } while (n < 10);
  for (;;) { if (++n > 12) break; }
  printf("%d %d\n", i, n); return 0; }
""", [], 6 + 4 + 4 + 3, True),
    ("a goto back is a loop, one forward is not", r"""
int main(void) { int n = 0;
again:
  if (++n < 5) goto again; else goto out;
out:
  printf("%d\n", n); return 0; }
""", [], 4, True),
    ("integers made pointers: far pairs, flat addresses, computed", r"""
unsigned char *VGA = (unsigned char *)0xA0000000L;
int main(void) { unsigned long seg = 0xB800; unsigned char *flat = (unsigned char *)0xA0000;
  unsigned char *text = (unsigned char *)(seg << 16 | 4);
  char *none = (char *)0;
  VGA[5] = 1; flat[6] = 2; *text = 'A'; printf("%d\n", none == 0); return VGA[6]; }
""", ["W a0005 1", "W a0006 1", "W b8004 1", "R a0006 1"], 0, False),
    ("a C++ file: members through this, references, a class's own operator", r"""
extern "C" void *block(void);
struct Screen {
  unsigned char *base;
  int writes;
  void plot(int x, unsigned char c) { base[x] = c; writes++; }
};
struct Cell { int v; Cell &operator=(int x) { v = x; return *this; } };
int main() { Screen s = {(unsigned char *)block(), 0}; Screen *ps = &s;
  ps->plot(2, 9); int &r = ((int *)block())[1]; r = 5;
  Cell *cells = (Cell *)block(); cells[2] = 3;
  printf("%d %d %d\n", s.base[2], ps->writes, cells[2].v); return 0; }
""", ["W 10002 1", "W 10004 4", "W 10008 4", "R 10002 1", "R 10008 4"], 0, "cpp"),
    ("a program in the era's style: K&R, register, tables, 2-D pointers, copies", r"""
#define far
typedef unsigned char byte;
typedef struct { int x, y; byte colour; } Star;
static Star stars[4] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
static int (*ops[2])(int);
static int twice(n) int n; { return n * 2; }
static int plus1(n) register int n; { return n + 1; }
void copy(d, s, n) byte far *d; byte far *s; register unsigned n; { while (n--) *d++ = *s++; }
int main() {
  byte far (*scr)[32] = (byte far (*)[32])block();
  byte far *row; register int i; int sum = 0; Star far *st = (Star far *)(scr[8]);
  ops[0] = twice; ops[1] = plus1;
  for (i = 0; i < 4; i++) { scr[i][i] = (byte)ops[i & 1](i + 3); st[i] = stars[i]; }
  copy(scr[4], scr[0], 32 * 4);
  row = &scr[5][0];
  switch (row[1]) { case 5: sum += 100; break; default: sum -= 1; }
  for (i = 0; i < 4; i++) sum += st[i].colour + scr[4 + i][i] + (*(scr + i))[i];
  { byte far *p = scr[0], far *end = p + 4 * 32; int c; while (p < end && (c = *p++) != 9) sum += c; }
  printf("%d %d %d\n", sum, st[3].x, (*ops[0])(21)); return 0; }
""", None, None, True),
    ("void main ends with status 0", r"""
void main() { int *p = block(); *p = 3; printf("%d\n", *p); }
""", ["W 10000 4", "R 10000 4"], 0, "output"),
    ("main(argc, argv) gets the arguments", r"""
int main(int argc, char **argv) { printf("%s %s\n", argv[1], argv[2]); return argc; }
""", [], 0, True),
    ("old-style main(argc, argv) without a return value", r"""
main(argc, argv) int argc; char **argv; { int *p = block(); p[argc] = argc; printf("%d\n", p[3]); }
""", ["W 1000c 4", "R 1000c 4"], 0, "output"),
]


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, **kw)


def main():
    tvcc, clang, dos_include = sys.argv[1:4]
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        hooks = os.path.join(HERE, "hooks.c")
        for obj, extra in (("hooks.o", []), ("hooks-plain.o", ["-DPLAIN"])):
            r = run([clang, "-c", "-DTV_DOS_HOST_LIBC", "-I", dos_include, *extra, hooks, "-o", os.path.join(tmp, obj)])
            if r.returncode:
                print(r.stderr)
                return 1
        for n, (name, code, reports, steps, comparable) in enumerate(CASES):
            cpp = comparable == "cpp"
            src = os.path.join(tmp, f"case{n}." + ("cpp" if cpp else "c"))
            with open(src, "w") as f:
                f.write(PROLOGUE + code)
            unit = os.path.join(tmp, f"case{n}." + ("ii" if cpp else "i"))
            prog = os.path.join(tmp, f"case{n}")
            problems = []
            r = run([tvcc, "-E", "-DTV_DOS_HOST_LIBC", src, "-o", unit])
            if r.returncode:
                problems.append("rewrite failed: " + r.stderr)
            else:
                lang = ["-x", "c++-cpp-output", "-lstdc++"] if cpp else ["-std=gnu89", "-x", "cpp-output"]
                r = run([clang, "-w", *lang, unit, "-x", "none", os.path.join(tmp, "hooks.o"), "-o", prog])
                if r.returncode:
                    problems.append("compile failed: " + r.stderr)
            if not problems:
                got = run([prog])
                lines = got.stderr.splitlines()
                seen = [l for l in lines if l[:2] in ("R ", "W ")]
                counted = [l for l in lines if l.startswith("S ")]
                if reports is not None and seen != reports:
                    problems.append(f"reports {seen}, expected {reports}")
                if reports is None and not seen:
                    problems.append("no access was reported")
                if steps is not None and counted != [f"S {steps}"]:
                    problems.append(f"iterations {counted}, expected S {steps}")
                if comparable:
                    plain = prog + "-plain"
                    plain_lang = ["-x", "c++", "-lstdc++"] if cpp else ["-std=gnu89"]
                    r = run([clang, *plain_lang, "-w", "-DTV_DOS_HOST_LIBC", "-I", dos_include, "-include", "tvdosmem.h", src,
                             "-x", "none", os.path.join(tmp, "hooks-plain.o"), "-o", plain])
                    if r.returncode:
                        problems.append("plain build failed: " + r.stderr)
                    else:
                        want = run([plain, "a", "b"])
                        if comparable == "output" and got.returncode != 0:
                            problems.append(f"status {got.returncode}, expected 0 for a main without a value")
                        if want.stdout != got.stdout or (comparable in (True, "cpp") and want.returncode != got.returncode):
                            problems.append(f"output {got.stdout!r} status {got.returncode}, without the "
                                            f"rewrite {want.stdout!r} status {want.returncode}")
                        if want.stderr:
                            problems.append("the plain build reported accesses: " + want.stderr)
            if problems:
                failures += 1
                print(f"FAIL {name}:\n  " + "\n  ".join(problems))
            else:
                print(f"ok   {name}")
    print(f"{len(CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
