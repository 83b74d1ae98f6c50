#!/usr/bin/env python3
"""The window's sound against the headless recording of the same session.

    sound_match.py WINDOW.raw HEADLESS.wav

WINDOW.raw is what SDL's disk driver wrote for the window (the machine's mix
as the window queued it: 16-bit signed mono at 48,000 Hz, the device's format
and the mix's, so nothing was converted on the way); HEADLESS.wav is the
headless replay of the session's script, recorded from its start with
`record FILE.wav` (the same mix in virtual time).

Both are cut into sounds: stretches that are not silence, apart from the
next by at least 10 ms of silence (0).  The window may shorten the silence
between sounds (it takes the excess out of it when the device falls behind)
and lays silence before the first, so only the sounds are compared, in
order:

- the same number of sounds;
- each as long as the headless one within one device period (192 frames);
- no gap: no stretch of silence inside a window sound longer than the
  longest inside the headless one;
- no click at its end: the step from its last sample to the silence after
  it no larger than the headless sound's own;
- and, sample for sample, the same samples (the window plays the mix as it
  is).

A last sound still playing when the headless recording ends (the program
ended inside it, and the window closes its device with the end of the queue
unplayed) is compared only over the part both have.  Prints what differs
and exits 1, or prints a summary and exits 0.
"""
import array
import struct
import sys

RATE = 48000
PERIOD = 192            # the window's device period, in frames
SEPARATION = RATE // 100


def read_raw(path):
    a = array.array("h")
    with open(path, "rb") as f:
        raw = f.read()
    a.frombytes(raw[: len(raw) // 2 * 2])
    if sys.byteorder == "big":
        a.byteswap()
    return a


def read_wav(path):
    with open(path, "rb") as f:
        b = f.read()
    if b[:4] != b"RIFF" or b[8:12] != b"WAVE":
        raise SystemExit(f"sound_match: {path} is not a WAV file")
    at, rate, bits, data = 12, None, None, None
    while at + 8 <= len(b):
        name, size = b[at:at + 4], struct.unpack("<I", b[at + 4:at + 8])[0]
        body = b[at + 8:at + 8 + size]
        if name == b"fmt ":
            rate, bits = struct.unpack("<I", body[4:8])[0], struct.unpack("<H", body[14:16])[0]
        elif name == b"data":
            data = body
        at += 8 + size + (size & 1)
    if rate != RATE or bits != 16 or data is None:
        raise SystemExit(f"sound_match: {path} is not 16-bit at {RATE} Hz ({rate} Hz, {bits} bits)")
    a = array.array("h")
    a.frombytes(data[: len(data) // 2 * 2])
    if sys.byteorder == "big":
        a.byteswap()
    return a


def sounds(a):
    """(start, end) of each sound, end exclusive."""
    out, start, last = [], None, None
    for i, v in enumerate(a):
        if v != 0:
            if start is None:
                start = i
            elif i - last > SEPARATION:
                out.append((start, last + 1))
                start = i
            last = i
    if start is not None:
        out.append((start, last + 1))
    return out


def longest_silence(a, start, end):
    run = longest = 0
    for v in a[start:end]:
        run = run + 1 if v == 0 else 0
        longest = max(longest, run)
    return longest


def ms(frames):
    return "%.1f ms" % (frames * 1000.0 / RATE)


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: sound_match.py WINDOW.raw HEADLESS.wav")
    win, ref = read_raw(sys.argv[1]), read_wav(sys.argv[2])
    ws, rs = sounds(win), sounds(ref)
    problems = []
    if not rs:
        raise SystemExit("sound_match: the headless recording is silent")
    # The last headless sound is cut by the recording's end.
    cut = rs[-1][1] >= len(ref) - SEPARATION
    if len(ws) != len(rs):
        problems.append(f"{len(ws)} sounds in the window, {len(rs)} headless "
                        f"(window: {[ms(e - s) for s, e in ws][:12]}, headless: {[ms(e - s) for s, e in rs][:12]})")
    for k, ((w0, w1), (r0, r1)) in enumerate(zip(ws, rs)):
        last_cut = cut and k == len(rs) - 1
        where = f"sound {k + 1} (headless at {ms(r0)}, {ms(r1 - r0)} long)"
        n = min(w1 - w0, r1 - r0) if last_cut else r1 - r0
        if not last_cut and abs((w1 - w0) - (r1 - r0)) > PERIOD:
            problems.append(f"{where}: {ms(w1 - w0)} in the window")
        gap_w, gap_r = longest_silence(win, w0, w0 + n), longest_silence(ref, r0, r0 + n)
        if gap_w > gap_r:
            problems.append(f"{where}: a gap of {ms(gap_w)} inside it in the window (headless at most {ms(gap_r)})")
        if not last_cut:
            step_w, step_r = abs(win[w1 - 1]), abs(ref[r1 - 1])
            if step_w > step_r:
                problems.append(f"{where}: ends with a step of {step_w} in the window, {step_r} headless")
        for i in range(n):
            if w0 + i >= len(win) or win[w0 + i] != ref[r0 + i]:
                got = win[w0 + i] if w0 + i < len(win) else "nothing"
                problems.append(f"{where}: sample {i} ({ms(i)} in) is {got} in the window, {ref[r0 + i]} headless")
                break
    if problems:
        for p in problems:
            print("sound_match:", p)
        return 1
    print(f"sound_match: {len(rs)} sounds ({ms(sum(e - s for s, e in rs))} in all) the same in the window "
          f"as headless{', the last cut by the end' if cut else ''}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
