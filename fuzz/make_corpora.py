#!/usr/bin/env python3
"""Writes the seed corpora of the BLASTER, script, converter and port fuzz targets
(fuzz/corpus_blaster, corpus_script, corpus_convert_png, corpus_convert_pcx, corpus_ports).
Every seed is made here, byte by byte: small PNG files of each colour type (one interlaced, one
claiming 16384 x 16384 pixels in 69 bytes), a plain 320 x 200 PCX picture,
BLASTER texts, scripts, and programs of port writes that play sound.

Run from the repository root: python3 fuzz/make_corpora.py
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write(corpus, name, data):
    d = os.path.join(HERE, "corpus_" + corpus)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def png(w, h, depth, ctype, rows, palette=None, interlace=0, trns=None):
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, ctype, 0, 0, interlace))
    if palette:
        out += chunk(b"PLTE", bytes(c for rgb in palette for c in rgb))
    if trns:
        out += chunk(b"tRNS", trns)
    out += chunk(b"IDAT", zlib.compress(b"".join(b"\x00" + r for r in rows), 9))
    return out + chunk(b"IEND", b"")


def pngs():
    # 0: kept whole; 1: png2nsi's top-left 320 x 164; 2: png2pcx's exact 320 x 200;
    # 3: png2nsi's, from a file.
    rows = [b"".join(bytes((x * 40, y * 60, 128)) for x in range(4)) for y in range(3)]
    write("convert_png", "rgb_4x3.bin", b"\x00" + png(4, 3, 8, 2, rows))
    rows = [b"".join(bytes((x * 40, y * 60, 128, 255 - x * 60)) for x in range(4)) for y in range(3)]
    write("convert_png", "rgba_4x3.bin", b"\x00" + png(4, 3, 8, 6, rows))
    # Adam7: the seven passes' rows, each a reduced picture of its own.
    rows = []
    for x0, y0, dx, dy in ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
                           (0, 1, 1, 2)):
        for y in range(y0, 8, dy):
            rows.append(bytes(((x + y) * 16) & 255 for x in range(x0, 8, dx)))
    write("convert_png", "grey_interlaced_8x8.bin", b"\x00" + png(8, 8, 8, 0, rows, interlace=1))
    rows = [b"".join(struct.pack(">H", (x * 9000 + y) & 0xFFFF) for x in range(5)) for y in range(2)]
    write("convert_png", "grey16_5x2.bin", b"\x00" + png(5, 2, 16, 0, rows))
    rows = [bytes([0b00011011, 0b11100100]) for _ in range(2)]   # 2-bit indices, 8 a row
    pal = [(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255)]
    write("convert_png", "pal2bit_8x2.bin", b"\x00" + png(8, 2, 2, 3, rows, pal, trns=b"\x00\x80"))
    pal = [(i, 255 - i, (i * 7) & 255) for i in range(256)]
    rows = [bytes((x + y) & 255 for x in range(330)) for y in range(170)]
    write("convert_png", "pal_330x170_for_nsi.bin", b"\x01" + png(330, 170, 8, 3, rows, pal))
    write("convert_png", "file_pal_330x170_for_nsi.bin", b"\x03" + png(330, 170, 8, 3, rows, pal))
    rows = [bytes((x // 8 + y) & 255 for x in range(320)) for y in range(200)]
    write("convert_png", "pal_320x200_for_pcx.bin", b"\x02" + png(320, 200, 8, 3, rows, pal))
    # The header claims 16384 x 16384; one empty row follows.
    huge = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 16384, 16384, 8, 2, 0, 0, 0))
    huge += chunk(b"IDAT", zlib.compress(b"\x00", 9)) + chunk(b"IEND", b"")
    write("convert_png", "claims_16384x16384.bin", b"\x00" + huge)


def pcx(pixels, palette):
    head = bytearray(128)
    head[0:4] = bytes((10, 5, 1, 8))
    head[4:12] = struct.pack("<HHHH", 0, 0, 319, 199)
    head[65] = 1
    head[66:68] = struct.pack("<H", 320)
    head[68:70] = struct.pack("<H", 1)
    body = bytearray()
    for y in range(200):
        row = pixels[y * 320:(y + 1) * 320]
        x = 0
        while x < 320:
            v, n = row[x], 1
            while x + n < 320 and n < 63 and row[x + n] == v:
                n += 1
            if n > 1 or v >= 192:
                body += bytes((192 + n, v))
            else:
                body.append(v)
            x += n
    return bytes(head) + bytes(body) + b"\x0c" + bytes(c for rgb in palette for c in rgb)


def pcxs():
    pal = [(i, (i * 3) & 255, 255 - i) for i in range(256)]
    pixels = bytes(((x // 20) * 16 + y // 25) & 255 for y in range(200) for x in range(320))
    write("convert_pcx", "bands_320x200.pcx", pcx(pixels, pal))
    write("convert_pcx", "header_only.pcx", pcx(pixels, pal)[:128])
    # Rows of 322 bytes, of which the last two are dropped.
    wide = bytearray(pcx(pixels, pal)[:128])
    wide[66:68] = struct.pack("<H", 322)
    body = bytearray()
    for y in range(200):
        body += bytes((192 + 63, (y * 5) & 255)) * 5 + bytes((192 + 7, 0xC0))
    write("convert_pcx", "rows_322.pcx", bytes(wide) + bytes(body) + b"\x0c" + bytes(c for rgb in pal for c in rgb))


def blaster():
    seeds = {
        "detect_full.bin": b"\x00A220 I5 D1 H5",
        "detect_lower.bin": b"\x00a220 i5 d1 h5",
        "detect_d_in_hex.bin": b"\x00A2D0 I010 D3",
        "detect_no_h.bin": b"\x00A240 I7 D1",
        "detect_missing_i.bin": b"\x00A220 D1",
        "detect_absent.bin": b"\x02",
        "detect_long.bin": b"\x00A220 I5 D1 " + b"X" * 130,
        "get_saturates.bin": b"\x01II4294967296",
        "get_negative.bin": b"\x01DD-5",
        "get_hex.bin": b"\x03AA0x1f",
        "get_octal.bin": b"\x01II010",
        "get_empty.bin": b"\x01HH",
    }
    for name, data in seeds.items():
        write("blaster", name, data)


def scripts():
    seeds = {
        "all_commands.txt": b"# every command\nwait 5 frames\nkey Space\nmove 160 100\ndown left\nwait 3 ticks\n"
                            b"up left\nclick right 10 20\nclick middle\nkeydown F2\nkeyup F2\ntype Hello, world!\n"
                            b"wait 100 ms\nshot a.png\nshotp b.png\nkey q\nend\n",
        "crlf.txt": b"wait 2 frames\r\ntype ab\r\nkey Enter\r\n",
        "limits.txt": b"move 319 199\nmove 0 0\nwait 6055456 frames\nwait 1573042 ticks\nwait 86400000 ms\n",
        "too_far.txt": b"move 2000000000 0\n",
        "too_long.txt": b"wait 4294967296 frames\n",
        "no_key.txt": b"type caf\xc3\xa9\n",
        "record.txt": b"time 1700000000\nrecord a.gif\nwait 10 frames\nstop\nrecordp b.gif\nkey q\n",
        "sound.txt": b"record a.gif 4:3\nrecord a.WAV\nwait 10 frames\nstop\nrecord b.wav 4:3\n",
        "comments.txt": b"   # only a comment\n\n\tmove +5 007 # trailing\ntype a#b\n",
    }
    for name, data in seeds.items():
        write("script", name, data)


def ports():
    """Programs for fuzz_ports, three bytes an operation (see fuzz_ports.cpp)."""
    def card(off, v): return bytes((0, off, v))
    def dma(port, v): return bytes((1, port, v))
    def page(port, v): return bytes((1, 16 | (port & 15), v))
    def pic(a, v): return bytes((2, a, v))
    def read(family, a): return bytes((3, family * 64 + a, 0))
    def wait(us): return bytes((4, us >> 8, us & 255))
    def vector(irq, handler): return bytes((5, irq, handler))
    reset = card(6, 1) + card(6, 0) + read(0, 0x0E) + read(0, 0x0A)
    def dsp(*bytes_): return b"".join(card(0x0C, b) for b in bytes_)
    def channel1(mode, address, count):
        return (dma(0x0A, 0x05) + dma(0x0C, 0) + dma(0x0B, mode) + dma(2, address & 255) + dma(2, address >> 8 & 255)
                + page(3, address >> 16) + dma(3, count & 255) + dma(3, count >> 8) + dma(0x0A, 0x01))
    single = (reset + vector(5, 0) + pic(1, 0x98) + dsp(0xD1, 0x40, 0xA6) + channel1(0x49, 0x00400, 999)
              + dsp(0x14, 0xE7, 0x03) + wait(40000) + read(1, 3) + read(1, 3) + read(1, 8) + wait(60000))
    write("ports", "single_cycle.bin", single)
    auto = (reset + vector(5, 2) + pic(1, 0x98) + dsp(0xD1, 0x40, 0xD3) + channel1(0x59, 0xF0000, 2047)
            + dsp(0x48, 0xFF, 0x03, 0x1C) + wait(30000) + dsp(0xD0) + wait(5000) + dsp(0xD4) + wait(5000)
            + dsp(0xDA) + wait(50000))
    write("ports", "auto_init.bin", auto)
    init = (pic(0, 0x11) + pic(1, 0x08) + pic(1, 0x04) + pic(1, 0x01) + pic(0, 0x0B) + read(2, 0) + pic(0, 0x0A)
            + read(2, 0) + read(2, 1) + pic(0, 0x60) + pic(0, 0xE5) + dma(0x0D, 0) + dma(0x0E, 0) + dma(0x0F, 0x0A)
            + read(1, 0x0F))
    write("ports", "controllers.bin", init)
    direct = (vector(0, 1) + reset + dsp(0xD1) + bytes((7, 0x10, 0x40)) + wait(300) + dsp(0x10, 0xC0, 0xF2, 0xE1)
              + bytes((6, 0, 0)) + wait(20000) + bytes((6, 1, 0)) + dsp(0xE0, 0x55, 0xD8) + read(0, 0x0A))
    write("ports", "direct_and_timer.bin", direct)


if __name__ == "__main__":
    pngs()
    pcxs()
    blaster()
    scripts()
    ports()
