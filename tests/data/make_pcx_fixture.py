#!/usr/bin/env python3
"""Makes tests/data/im_320x200.pcx and its expected pixels.

The picture is written as a 256-colour PPM and coded to PCX by ImageMagick
(`convert src.ppm -colors 256 PCX:im_320x200.pcx`): an 8-bit, one-plane file
with its 256-colour palette at the end, as another program writes it.  What
ImageMagick itself decodes from that file is kept as raw 8-bit RGB, 320 x 200
pixels top to bottom (`convert im_320x200.pcx -depth 8 RGB:im_320x200.rgb`), so
that the tests need no ImageMagick at run time.

Run from this directory: python3 make_pcx_fixture.py
"""
import os
import subprocess
import tempfile

W, H = 320, 200


def colour(k):
    return ((k * 37 + 11) % 256, (k * 91 + 5) % 256, (k * k + 3 * k) % 256)


def main():
    cols = [colour(k) for k in range(256)]
    assert len(set(cols)) == 256
    seed = 12345

    def rnd():
        nonlocal seed
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        return seed >> 16

    out = bytearray()
    for y in range(H):
        for x in range(W):
            if y < 50:            # long runs, longer than one run code holds
                k = (y * 5 + (x // 100)) % 256
            elif y < 120:         # busy pattern, few repeats
                k = (x ^ (y * 3)) & 255
            elif y < 160:         # high colours in short runs
                k = 200 + ((x // 3) % 56) if x % 7 else 255 - (y % 8)
            else:                 # noise
                k = rnd() % 256
            out += bytes(cols[k])

    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "src.ppm")
        with open(src, "wb") as f:
            f.write(b"P6\n320 200\n255\n" + out)
        subprocess.run(["convert", src, "-colors", "256", "PCX:im_320x200.pcx"], check=True)
    subprocess.run(["convert", "im_320x200.pcx", "-depth", "8", "RGB:im_320x200.rgb"], check=True)


if __name__ == "__main__":
    main()
