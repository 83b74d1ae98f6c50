#!/usr/bin/env python3
"""The web pages in headless Chromium, driven as a person would through the
DevTools protocol: real key and mouse events on the page, results read back
from the screen's <canvas> pixels.

    test_pages.py BUILD_WEB_DIR [--shots DIR]

BUILD_WEB_DIR is an emscripten build as scripts/build-web.sh makes it (www/
with the pages and www/examples/ with the gallery, pictures/ with the
pictures the editor page carries).  Exits non-zero when a check fails.
"""
import argparse
import base64
import os
import struct
import shutil
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cdp import Browser, Server  # noqa: E402

W, H = 320, 200
CANVAS_TOP = 36


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


# --- pictures ----------------------------------------------------------------------
def read_pcx(path):
    """A 320 x 200 PCX picture as the screen shows it: rgb bytes a pixel."""
    data = open(path, "rb").read()
    pixels = bytearray()
    i = 128
    while len(pixels) < W * H and i < len(data) - 768:
        b = data[i]
        i += 1
        if b >= 0xC0:
            pixels += bytes([data[i]]) * (b & 0x3F)
            i += 1
        else:
            pixels.append(b)
    pal = data[-768:]
    wide = [((v >> 2) << 2) | ((v >> 2) >> 4) for v in pal]
    return [tuple(wide[p * 3:p * 3 + 3]) for p in pixels[:W * H]]


def read_font(source_dir):
    """The machine's 8 x 8 ROM font: 8 rows a character, bit 7 leftmost."""
    import re
    text = open(os.path.join(source_dir, "vpc", "src", "machine", "font.cpp")).read()
    rows = re.findall(r'R\("([.X]{8})"\)', text)
    return [int(r.replace("X", "1").replace(".", "0"), 2) for r in rows]


FONT = read_font(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def text_shown(pixels, x, y, text):
    """Whether `text` is written at screen pixel (x, y) in one colour that
    hardly any other pixel of its cells has (it may be written over a
    picture)."""
    fg = None
    lit, unlit = [], []
    for i, ch in enumerate(text):
        for row in range(8):
            bits = FONT[ord(ch) * 8 + row]
            for col in range(8):
                p = pixels[(y + row) * W + x + i * 8 + col]
                (lit if bits & (0x80 >> col) else unlit).append(p)
    if not lit:
        return False
    fg = lit[0]
    return all(p == fg for p in lit) and sum(p != fg for p in unlit) >= 0.95 * len(unlit)


# --- the page --------------------------------------------------------------------------
class Screen:
    """The page and its screen: input in screen pixels, pixels read back."""

    def __init__(self, page):
        self.page = page

    def rect(self):
        return self.page.eval("(() => { const r = document.getElementById('screen').getBoundingClientRect();"
                              " return [r.left, r.top, r.width, r.height]; })()")

    def pixels(self):
        """The canvas as a list of (r, g, b), row by row."""
        b64 = self.page.eval(
            "(() => { const c = document.getElementById('screen');"
            " const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
            " let s = ''; for (let i = 0; i < d.length; i += 8192) s += String.fromCharCode.apply(null, d.subarray(i, i + 8192));"
            " return [c.width, c.height, btoa(s)]; })()")
        w, h, data = b64[0], b64[1], base64.b64decode(b64[2])
        self.size = (w, h)
        return [tuple(data[k * 4:k * 4 + 3]) for k in range(w * h)]

    def at(self, px, py):
        """Viewport coordinates of the middle of screen pixel (px, py)."""
        left, top, w, h = self.rect()
        return left + (px + 0.5) * w / W, top + (py + 0.5) * h / H

    def mouse(self, kind, px, py, button="none", buttons=0):
        x, y = self.at(px, py)
        self.page.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button=button, buttons=buttons,
                       clickCount=1 if kind != "mouseMoved" else 0)

    def move(self, px, py, held=False):
        self.mouse("mouseMoved", px, py, "left" if held else "none", 1 if held else 0)

    def click(self, px, py, button="left"):
        self.move(px, py)
        time.sleep(0.05)
        self.mouse("mousePressed", px, py, button, 1 if button == "left" else 2)
        time.sleep(0.08)
        self.mouse("mouseReleased", px, py, button, 0)
        time.sleep(0.08)

    def key(self, code, key, text=None, vk=0):
        down = {"type": "keyDown", "code": code, "key": key, "windowsVirtualKeyCode": vk}
        if text:
            down["text"] = text
        self.page.call("Input.dispatchKeyEvent", **down)
        time.sleep(0.03)
        self.page.call("Input.dispatchKeyEvent", type="keyUp", code=code, key=key, windowsVirtualKeyCode=vk)
        time.sleep(0.03)

    def type(self, text):
        for ch in text:
            if ch.isdigit():
                self.key("Digit" + ch, ch, ch, ord(ch))
            elif ch.isalpha():
                self.key("Key" + ch.upper(), ch, ch, ord(ch.upper()))
            else:
                raise ValueError(ch)

    def enter(self):
        self.key("Enter", "Enter", "\r", 13)

    def console(self):
        """Text the program has written to the console so far."""
        out = []
        for e in self.page.events:
            if e["method"] == "Runtime.consoleAPICalled":
                out.append(" ".join(str(a.get("value", "")) for a in e["params"]["args"]))
        return "\n".join(out)

    def wait(self, cond, timeout=10.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if cond():
                return True
            time.sleep(0.05)
        return cond()


def share(a, b, region=None):
    """The share of pixels equal in two screens, over region(x, y) if given."""
    same = total = 0
    for k, (p, q) in enumerate(zip(a, b)):
        if region and not region(k % W, k // W):
            continue
        total += 1
        same += p == q
    return same / total if total else 0.0


def read_palette(path):
    """A PCX file's palette as the screen shows it: 256 (r, g, b)."""
    pal = open(path, "rb").read()[-768:]
    wide = [((v >> 2) << 2) | ((v >> 2) >> 4) for v in pal]
    return [tuple(wide[i * 3:i * 3 + 3]) for i in range(256)]


def png_chunk(kind, data):
    import zlib
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def make_png(w, h, rows, colour_type=2, interlace=0, depth=8):
    """A PNG file claiming w x h whose data holds the given rows (bytes of
    one row each, unfiltered): fewer rows than h make a file cut short."""
    import zlib
    raw = b"".join(b"\0" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, colour_type, 0, 0, interlace))
            + png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b""))


def read_png(path):
    """An 8-bit RGB or RGBA PNG file (as browsers write them): w, h and its
    pixels as (r, g, b)."""
    import zlib
    data = open(path, "rb").read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG file")
    pos, idat, hdr = 8, b"", None
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            hdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    w, h, depth, ctype, _, _, interlace = hdr
    check(depth == 8 and ctype in (2, 6) and not interlace, f"{path}: an unexpected kind of PNG")
    bpp = 3 if ctype == 2 else 4
    raw, stride, prev, out = zlib.decompress(idat), w * bpp, bytearray(w * bpp), []
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + ((a + b) >> 1)) & 255
            elif f == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        out.extend(tuple(line[x * bpp:x * bpp + 3]) for x in range(w))
        prev = line
    return w, h, out


def upload(page, path):
    """Chooses a file in the page's upload field, as a person would."""
    doc = page.call("DOM.getDocument")
    node = page.call("DOM.querySelector", nodeId=doc["root"]["nodeId"], selector="#upload")
    page.call("DOM.setFileInputFiles", files=[path], nodeId=node["nodeId"])


def download_png(page, name):
    """Clicks a canvas's PNG download and returns the picture the page made:
    its size, its pixels as (r, g, b) and the file's bytes."""
    page.eval("window.downloads = []; Module.download = (blob, n) => window.downloads.push({blob, n}); true")
    page.eval(f"[...document.querySelectorAll('#file-list li')].find(li => li.querySelector('.name').textContent"
              f" === '{name}').querySelectorAll('button')[1].click(); true")
    check(page.wait_for("window.downloads.length", 5), "the PNG download gave no file")
    r = page.eval("""(async () => {
        const d = window.downloads[0];
        const bmp = await createImageBitmap(d.blob, {colorSpaceConversion: 'none', premultiplyAlpha: 'none'});
        const c = document.createElement('canvas'); c.width = bmp.width; c.height = bmp.height;
        const x = c.getContext('2d'); x.drawImage(bmp, 0, 0);
        const px = x.getImageData(0, 0, bmp.width, bmp.height).data;
        const raw = new Uint8Array(await d.blob.arrayBuffer());
        const b64 = a => { let s = ''; for (let i = 0; i < a.length; i += 8192) s += String.fromCharCode.apply(null, a.subarray(i, i + 8192)); return btoa(s); };
        return {name: d.n, w: bmp.width, h: bmp.height, px: b64(px), raw: b64(raw)};
    })()""", await_promise=True)
    check(r["name"] == name[:-4] + ".png", f"the PNG download is named {r['name']}")
    px = base64.b64decode(r["px"])
    return {"w": r["w"], "h": r["h"], "rgb": [tuple(px[k * 4:k * 4 + 3]) for k in range(r["w"] * r["h"])],
            "bytes": base64.b64decode(r["raw"])}


def canvas_rows(x, y):
    return y >= CANVAS_TOP


def menu_rows(x, y):
    return y < CANVAS_TOP


# Which events the page listens for on its window.
LISTENED = """window.listened = [];
const realAdd = EventTarget.prototype.addEventListener;
EventTarget.prototype.addEventListener = function(type, ...rest) {
  if (this === window) window.listened.push(type);
  return realAdd.call(this, type, ...rest);
};"""


def open_page(browser, server, name, focused=True):
    """The page in a new tab; `focused`: it has the focus whatever other
    tabs do (else only the tab in front has it, as in a window)."""
    page = browser.new_page()
    page.call("Page.addScriptToEvaluateOnNewDocument", source=LISTENED)
    page.call("Network.enable")
    if focused:
        page.call("Emulation.setFocusEmulationEnabled", enabled=True)
    page.navigate(server.url(name))
    s = Screen(page)
    check(page.wait_for("typeof Module !== 'undefined' && Module.calledRun", 20), name + " did not start")
    return s


# --- the editor ------------------------------------------------------------------------------
def test_editor(browser, server, build, shots):
    title = read_pcx(os.path.join(build, "pictures", "TNTitle.pcx"))
    menu = read_pcx(os.path.join(build, "pictures", "menu.pcx"))
    s = open_page(browser, server, "index.html")
    page = s.page
    # The title picture on the canvas (the program writes "Press Any Key"
    # over a few of its pixels).
    check(s.wait(lambda: share(s.pixels(), title) > 0.97), "the title picture is not on the screen")
    if shots:
        page.screenshot(os.path.join(shots, "web-title.png"))

    # F12 downloads a screenshot and the program never sees it: the title,
    # which gives way to any key, stays.
    shots_dir = tempfile.mkdtemp(prefix="tv-web-shots-")
    page.call("Page.setDownloadBehavior", behavior="allow", downloadPath=shots_dir)
    s.key("F12", "F12", None, 123)
    check(s.wait(lambda: "tintorvanel-0001.png" in os.listdir(shots_dir)), "F12 downloaded no screenshot")
    time.sleep(0.3)
    check(share(s.pixels(), title) > 0.97, "F12 reached the program")
    # It shows the screen as the monitor does: 640 x 480, capture pixel
    # (X, Y) the frame's pixel (X * 320 / 640, Y * 200 / 480).
    frame = s.pixels()
    cw, ch, shot = read_png(os.path.join(shots_dir, "tintorvanel-0001.png"))
    check((cw, ch) == (640, 480), f"the screenshot is {cw} x {ch}, not the monitor's 640 x 480")
    check(all(shot[y * cw + x] == frame[(y * 200 // 480) * W + x * 320 // 640]
              for y in range(0, ch, 3) for x in range(0, cw, 2) if (y * 200 // 480) < 175),
          "the screenshot's pixels are not the frame's, sharply scaled")

    # The page's status tells where the keyboard goes.
    page.eval("document.getElementById('screen').focus()")
    check(s.wait(lambda: "keyboard goes to the program" in page.eval("document.getElementById('status').textContent")),
          "the status does not say that the keyboard goes to the program: " +
          page.eval("document.getElementById('status').textContent"))
    page.eval("document.getElementById('upload').focus()")
    check(s.wait(lambda: "Click the screen" in page.eval("document.getElementById('status').textContent")),
          "with the focus in the upload field the status does not ask for a click on the screen")
    page.eval("document.getElementById('screen').focus()")

    # A key reaches the program: the title gives way to the menu picture.
    s.key("KeyX", "x", "x", 88)
    check(s.wait(lambda: share(s.pixels(), menu) > 0.95), "the menu bar did not follow a key")

    # A left click on the palette strip picks the colour under the pointer
    # into colour well 1 (x 64..70, y 3..11).
    px, py = 95 + 3 * 40 + 1, 2
    before = s.pixels()
    colour = before[py * W + px]
    check(colour != before[120 * W + 160], "the strip colour chosen is the canvas colour")
    s.click(px, py)
    s.move(300, 2)
    check(s.wait(lambda: all(s.pixels()[y * W + x] == colour for x in range(64, 71) for y in range(3, 12))),
          f"colour well 1 does not show the picked colour {colour}")

    # A stroke with the left button held paints that colour along its way.
    path = [(60 + 5 * i, 80 + 2 * i) for i in range(40)]
    s.move(*path[0])
    time.sleep(0.05)
    s.mouse("mousePressed", *path[0], "left", 1)
    for p in path:
        s.move(*p, held=True)
        time.sleep(0.02)
    s.mouse("mouseReleased", *path[-1], "left", 0)
    s.move(300, 2)
    time.sleep(0.2)
    after = s.pixels()

    def painted(x, y):
        return any(after[(y - dy) * W + (x - dx)] == colour for dx in range(0, 4) for dy in range(0, 4))
    hits = sum(painted(x, y) for x, y in path)
    check(hits >= len(path) * 0.9, f"the stroke painted {hits} of {len(path)} points of its way")
    if shots:
        page.screenshot(os.path.join(shots, "web-stroke.png"))

    # Saving under a typed name keeps the canvas across a reload of the page.
    def save_as(name):
        s.click(236, 10)
        check(s.wait(lambda: text_shown(s.pixels(), 8, 16, "S:")), "the save prompt did not appear")
        s.type(name)
        s.enter()
        s.move(300, 2)

    def load(name):
        s.click(268, 10)
        check(s.wait(lambda: text_shown(s.pixels(), 8, 16, "L:")), "the load prompt did not appear")
        s.type(name)
        s.enter()
        s.move(300, 2)

    def listed(name):
        return page.eval(f"[...document.querySelectorAll('#file-list .name')].some(e => e.textContent === '{name}')")

    save_as("webt1")
    check(s.wait(lambda: listed("webt1.NSI")), "the saved canvas is not in the list beside the screen")
    saved = s.pixels()

    def restart():
        page.reload()
        page.events.clear()
        check(page.wait_for("typeof Module !== 'undefined' && Module.calledRun", 20), "the page did not start again")
        check(s.wait(lambda: share(s.pixels(), title) > 0.97), "no title picture after the reload")
        s.key("KeyX", "x", "x", 88)
        check(s.wait(lambda: share(s.pixels(), menu) > 0.95), "no menu bar after the reload")

    # The page with an option in its address: F12 keeps the frame's own size.
    os.unlink(os.path.join(shots_dir, "tintorvanel-0001.png"))
    page.navigate(server.url("index.html?capture=raw"))
    page.events.clear()
    check(page.wait_for("typeof Module !== 'undefined' && Module.calledRun", 20), "the page did not start again")
    check(s.wait(lambda: share(s.pixels(), title) > 0.97), "no title picture after the reload")
    s.key("F12", "F12", None, 123)
    check(s.wait(lambda: "tintorvanel-0001.png" in os.listdir(shots_dir)), "F12 downloaded no screenshot")
    time.sleep(0.2)
    check(read_png(os.path.join(shots_dir, "tintorvanel-0001.png"))[:2] == (320, 200),
          "with capture=raw the screenshot is not the frame's 320 x 200")
    shutil.rmtree(shots_dir, ignore_errors=True)
    s.key("KeyX", "x", "x", 88)
    check(s.wait(lambda: share(s.pixels(), menu) > 0.95), "no menu bar after the reload")
    check(share(s.pixels(), saved, canvas_rows) < 1.0, "the canvas was not cleared by the reload")
    load("webt1")
    ok = s.wait(lambda: share(s.pixels(), saved, canvas_rows) == 1.0)
    if not ok and shots:
        page.screenshot(os.path.join(shots, "web-load-failed.png"))
        now = s.pixels()
        diff = [(k % W, k // W, now[k], saved[k]) for k in range(W * H) if k // W >= CANVAS_TOP and now[k] != saved[k]]
        print(len(diff), diff[:10])
    check(ok, "loading the saved name did not bring the canvas back")
    check(listed("webt1.NSI"), "the canvas list lost the canvas after the reload")

    # A save the browser's storage refuses shows the program's own message
    # and keeps the canvas saved before under that name.  The storage
    # refuses as a full one does: the write's transaction is aborted.
    # (DevTools' quota override is not enforced for IndexedDB writes.)
    page.eval("IDBObjectStore.prototype.realPut = IDBObjectStore.prototype.put;"
              "IDBObjectStore.prototype.put = function(...a) {"
              " const r = this.realPut(...a); this.transaction.abort(); return r; }; true")
    s.move(40, 150)
    time.sleep(0.05)
    s.mouse("mousePressed", 40, 150, "left", 1)
    for i in range(30):
        s.move(40 + 8 * i, 150, held=True)
        time.sleep(0.02)
    s.mouse("mouseReleased", 280, 150, "left", 0)
    time.sleep(0.1)
    check(share(s.pixels(), saved, canvas_rows) < 1.0, "the second stroke changed nothing")
    save_as("webt1")
    check(s.wait(lambda: text_shown(s.pixels(), 8, 16, "Save failed!"), 5),
          "a refused save did not show \"Save failed!\"")
    check(listed("webt1.NSI"), "a refused save took the canvas out of the list")
    restart()
    load("webt1")
    check(s.wait(lambda: share(s.pixels(), saved, canvas_rows) == 1.0),
          "a refused save lost the canvas saved before it")

    # Beside the screen: an uploaded canvas file is found by the editor's
    # load; its PNG download shows what the load shows; that PNG uploaded
    # again (as png2nsi converts it) loads the same canvas.
    palette = read_palette(os.path.join(build, "pictures", "eyes.pcx"))
    pattern = bytes((k * 7 + k // 164) & 0xFF for k in range(320 * 164))
    work = tempfile.mkdtemp(prefix="tv-web-")
    with open(os.path.join(work, "up1.NSI"), "wb") as f:
        f.write(pattern)
    upload(page, os.path.join(work, "up1.NSI"))
    check(s.wait(lambda: listed("up1.NSI")), "the uploaded canvas is not in the list")
    load("up1")
    expect = {(k // 164, 36 + k % 164): palette[pattern[k]] for k in range(len(pattern))}
    def shows_pattern():
        px = s.pixels()
        return all(px[y * W + x] == c for (x, y), c in expect.items())
    check(s.wait(shows_pattern), "loading the uploaded canvas does not show its colours")
    shown = s.pixels()
    png = download_png(page, "up1.NSI")
    check(png["w"] == 320 and png["h"] == 164, f"the PNG download is {png['w']} x {png['h']}, not 320 x 164")
    check(all(png["rgb"][(y - 36) * W + x] == shown[y * W + x] for x in range(W) for y in range(36, H)),
          "the PNG download does not show what loading the canvas shows")
    with open(os.path.join(work, "up2.png"), "wb") as f:
        f.write(png["bytes"])
    upload(page, os.path.join(work, "up2.png"))
    check(s.wait(lambda: listed("up2.NSI")), "the uploaded PNG is not in the list as up2.NSI")
    load("up2")
    check(s.wait(lambda: share(s.pixels(), shown, canvas_rows) > 0.99),
          "the PNG uploaded again does not load as the canvas it shows")
    # A name the editor could not type is refused with a message, nothing stored.
    with open(os.path.join(work, "too-long-name.NSI"), "wb") as f:
        f.write(pattern)
    upload(page, os.path.join(work, "too-long-name.NSI"))
    check(s.wait(lambda: "not uploaded" in page.eval("document.getElementById('files-message').textContent")),
          "a name the editor cannot type was not refused with a message")
    check(page.eval("Module.storage.list().join(',')") == "up1.NSI,up2.NSI,webt1.NSI",
          "a refused upload changed the stored canvases")

    # The message of a refused upload stands until something works: a
    # canvas loaded by the editor.
    load("up1")
    check(s.wait(shows_pattern), "the uploaded canvas did not load again")
    check(s.wait(lambda: not page.eval("document.getElementById('files-message').textContent")),
          "the refused upload's message stays after a canvas loaded")

    # Files judged before they are read: a canvas file's size, a PNG's
    # header.  A PNG claiming 16384 x 16384 with only the 200 rows that
    # matter is taken as its top left; a large interlaced one and a 2 GiB canvas
    # file are refused with their reasons.
    def message():
        return page.eval("document.getElementById('files-message').textContent")
    colours = [palette[(x // 7 + y // 5) % 256] for y in range(164) for x in range(320)]
    rows = [b"".join(bytes(colours[y * 320 + x]) for x in range(320)) + bytes(3 * (16384 - 320)) for y in range(164)]
    rows += [bytes(3 * 16384)] * 36   # the rows a screen's picture would have
    cases = [
        ("big.png", make_png(16384, 16384, rows), "is saved as big.NSI"),
        ("lace.png", make_png(4096, 2048, [bytes(4096 * 3)] * 4, interlace=1), "interlaced"),
        ("huge.NSI", None, "It has 2,147,483,648 bytes"),
    ]
    for name, data, said in cases:
        path = os.path.join(work, name)
        if data is None:
            with open(path, "wb") as f:
                f.truncate(2 << 30)
        else:
            with open(path, "wb") as f:
                f.write(data)
        page.eval("document.getElementById('files-message').textContent = ''")
        upload(page, path)
        check(s.wait(lambda: said in message()), f"{name}: the page said {message()!r}, not {said!r}")
    check(page.eval("Module.storage.list().join(',')") == "big.NSI,up1.NSI,up2.NSI,webt1.NSI",
          "the refused uploads changed the stored canvases")
    load("big")
    def shows_big():
        px = s.pixels()
        pts = [(x, y) for y in range(0, 164, 3) for x in range(0, 320, 3)]
        return sum(px[(36 + y) * W + x] == colours[y * 320 + x] for x, y in pts) >= 0.99 * len(pts)
    check(s.wait(shows_big),
          "the canvas of the PNG claiming 16384 x 16384 does not show its top left")
    shutil.rmtree(work, ignore_errors=True)

    # q shows the exit screen, a key ends the program (the display back in
    # text mode), and the page reports exit status 0.
    s.key("KeyQ", "q", "q", 81)
    check(s.wait(lambda: text_shown(s.pixels(), 35, 190, "Press Any Key to Continue!")),
          "q did not show the exit screen")
    if shots:
        page.screenshot(os.path.join(shots, "web-exit.png"))
    s.key("Space", " ", " ", 32)
    check(page.wait_for("document.body.dataset.exitStatus", 10) == "0", "the page did not report exit status 0")
    check(s.pixels() and s.size == (640, 200), "the display is not back in text mode")
    check(s.wait(lambda: set(s.pixels()) == {(0, 0, 0)}), "the text screen behind the end is not all black "
          "(the pointer left drawn?)")
    check(page.eval("!document.getElementById('ended').hidden"), "the page does not offer to start again")
    # The editor never reads the game port: the page never listened for
    # gamepads (which starts the browser's polling of them).
    check(page.eval("window.listened.indexOf('gamepadconnected') < 0"), "the editor's page listened for gamepads")
    bad = [e["params"]["response"]["url"] for e in page.events if e["method"] == "Network.responseReceived"
           and e["params"]["response"]["status"] >= 400]
    check(not bad, f"the page asked for files that are not there: {bad}")
    check(page.eval("fetch(document.querySelector('link[rel=icon]').href).then(r => r.ok && "
                    "r.headers.get('content-type') === 'image/png')", await_promise=True), "the page has no icon")
    page.close()


# --- storage: another tab's saves, a full disk ----------------------------------------------
def test_storage(browser, server, build, shots):
    """Two tabs of the editor in a browser whose profile is on a small disk
    of its own: a tab sees the other's save when it gets the focus; with
    the disk full a save is refused and not listed, and a reload lists the
    canvases the storage holds and says it is full."""
    if os.getuid() != 0 or not shutil.which("unshare"):
        print("skip test_storage: a disk of the profile's own needs root (unshare, mount)")
        return
    menu = read_pcx(os.path.join(build, "pictures", "menu.pcx"))
    with Browser(profile_mb=96) as b:
        tabs = []
        for _ in range(2):
            t = open_page(b, server, "index.html", focused=False)
            t.page.call("Page.bringToFront")
            check(t.wait(lambda: t.page.eval("!!(Module.storage && Module.storage.state === 'ok')")), "no storage")
            t.key("KeyX", "x", "x", 88)
            check(t.wait(lambda: share(t.pixels(), menu) > 0.95), "the menu bar did not follow a key")
            tabs.append(t)
        one, two = tabs

        def paint(t, y):
            t.move(40, y)
            t.mouse("mousePressed", 40, y, "left", 1)
            for i in range(20):
                t.move(40 + 10 * i, y, held=True)
                time.sleep(0.02)
            t.mouse("mouseReleased", 240, y, "left", 0)
            t.move(300, 2)
            time.sleep(0.2)

        def prompt(t, icon_x, letter, name):
            t.click(icon_x, 10)
            check(t.wait(lambda: text_shown(t.pixels(), 8, 16, letter + ":")), f"the {letter}: prompt did not appear")
            t.type(name)
            t.enter()
            t.move(300, 2)

        def listed(t):
            return t.page.eval("[...document.querySelectorAll('#file-list .name')].map(e => e.textContent).join(',')")

        def said(t):
            return t.page.eval("document.getElementById('files-message').textContent")

        one.page.call("Page.bringToFront")
        paint(one, 80)
        prompt(one, 236, "S", "tab1")
        check(one.wait(lambda: listed(one) == "tab1.NSI"), "the save is not listed in its own tab")
        saved = one.pixels()
        check(listed(two) == "", "the other tab lists a save before it gets the focus")
        two.page.call("Page.bringToFront")
        check(two.wait(lambda: listed(two) == "tab1.NSI", 5), "the other tab does not list the save once it has the focus")
        prompt(two, 268, "L", "tab1")
        check(two.wait(lambda: share(two.pixels(), saved, canvas_rows) == 1.0), "the other tab cannot load the save")

        b.fill_disk()
        paint(two, 150)
        prompt(two, 236, "S", "full1")
        check(two.wait(lambda: text_shown(two.pixels(), 8, 16, "Save failed!"), 5), "a save to a full disk did not fail")
        check(two.wait(lambda: "full" in said(two)), f"the page does not say the storage is full: {said(two)!r}")
        check(listed(two) == "tab1.NSI", f"a refused save is listed: {listed(two)}")
        check(not two.page.eval("Module.storage.exists('full1.NSI')"), "a refused save can be loaded")

        two.page.reload()
        check(two.page.wait_for("typeof Module !== 'undefined' && Module.calledRun && !!Module.storage", 20),
              "the page did not start again on a full disk")
        check(two.wait(lambda: listed(two) == "tab1.NSI"), f"on a full disk the list shows {listed(two)!r}, not what "
              "the storage holds")
        check("full" in said(two) and "does not allow" not in said(two),
              f"on a full disk the page says {said(two)!r}")
        two.key("KeyX", "x", "x", 88)
        check(two.wait(lambda: share(two.pixels(), menu) > 0.95), "no menu bar after the reload")
        prompt(two, 268, "L", "tab1")
        check(two.wait(lambda: share(two.pixels(), saved, canvas_rows) == 1.0), "on a full disk a kept canvas does not load")


# --- a new build of an installed page ------------------------------------------------------------
def test_update(browser, server, build, shots):
    """A page visited once keeps its build's files; a new build of it (here
    a changed page.css and its service worker written again, as the build
    writes it) replaces that cache whole on the next visit."""
    work = tempfile.mkdtemp(prefix="tv-web-update-")
    www = os.path.join(work, "www")
    shutil.copytree(os.path.join(build, "www"), www)
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    try:
        with Server(www) as srv:
            page = browser.new_page()
            page.navigate(srv.url("index.html"))
            old = page.wait_for("navigator.serviceWorker.ready.then(() => caches.keys()).then(k => "
                                "k.filter(n => n.startsWith('tintorvanel:index:')).join())", 20, await_promise=True)
            check(old and "," not in old, f"the first visit left the caches {old!r}")
            with open(os.path.join(www, "page.css"), "a") as f:
                f.write("/* a new build */\n")
            icons = "|".join(os.path.join(build, "pictures", n) for n in ("tintorvanel-192.png", "tintorvanel-512.png"))
            import subprocess
            subprocess.run(["cmake", "-DWWW=" + www, "-DNAME=index", "-DTITLE=Tintorvanel", "-DICONS=" + icons,
                            "-DSCOPE=./", "-DSW_TEMPLATE=" + os.path.join(root, "web", "sw.js"), "-P",
                            os.path.join(root, "cmake", "web-app.cmake")], check=True)
            page.reload()
            check(page.wait_for("typeof Module !== 'undefined' && Module.calledRun", 20), "the page did not start")
            new = page.wait_for(f"caches.keys().then(k => {{ const c = k.filter(n => n.startsWith('tintorvanel:index:'));"
                                f" return c.length === 1 && c[0] !== {old!r} && c[0]; }})", 20, await_promise=True)
            check(new, f"the new build did not replace the cache {old!r}")
            srv.stop()
            page.reload()
            check(page.wait_for("typeof Module !== 'undefined' && Module.calledRun", 20), "the page did not start offline")
            check(page.eval("fetch('page.css').then(r => r.text()).then(t => t.includes('a new build'))",
                            await_promise=True), "offline, the page is not the new build's")
            page.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)


# --- on a phone: touch, the key bar, the device's keyboard, offline ---------------------------
class Touch(Screen):
    """The page on a touch screen: real touch events through DevTools."""

    def tap_at(self, x, y):
        self.page.touch("touchStart", [(x, y)])
        time.sleep(0.08)
        self.page.touch("touchEnd", [])
        time.sleep(0.08)

    def tap(self, px, py):
        self.tap_at(*self.at(px, py))

    def tap_element(self, selector):
        r = self.page.eval(f"(() => {{ const e = document.querySelector({selector!r});"
                           " if (!e) return null; e.scrollIntoView({block: 'nearest'});"
                           " const r = e.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()")
        check(r, f"no {selector} on the page")
        self.tap_at(*r)

    def key(self, name):
        self.tap_element(f'#keys [data-key="{name}"]')

    def stroke(self, path, second_finger_at=None, switch_after=None):
        """A finger along `path` (screen pixels); with `second_finger_at`,
        a second finger is put down there once `switch_after` points are
        painted and held to the end."""
        pts = [self.at(*p) for p in path]
        self.page.touch("touchStart", [pts[0] + (1,)])
        time.sleep(0.05)
        other = []
        for i, p in enumerate(pts):
            if second_finger_at and i == switch_after:
                other = [self.at(*second_finger_at) + (2,)]
                self.page.touch("touchStart", [p + (1,)] + other)
                time.sleep(0.12)
            self.page.touch("touchMove", [p + (1,)] + other)
            time.sleep(0.025)
        if other:
            self.page.touch("touchEnd", [pts[-1] + (1,)])
            time.sleep(0.08)
        self.page.touch("touchEnd", [])
        time.sleep(0.15)


def painted_share(pixels, path, colour):
    """The share of the points of a path where the brush left `colour`."""
    def hit(x, y):
        return any(pixels[(y - dy) * W + (x - dx)] == colour for dx in range(0, 4) for dy in range(0, 4))
    return sum(hit(x, y) for x, y in path) / len(path)


def check_layout(page, portrait):
    """Nothing of the page overlaps the screen, which is as large as fits at
    4:3 and sharp; the key bar is below it (portrait) or beside it
    (landscape); no button is smaller than 44 CSS pixels; nothing needs
    zooming or scrolling sideways."""
    r = page.eval("""(() => {
        const c = document.getElementById('screen'), cr = c.getBoundingClientRect();
        const skip = new Set();
        for (let e = c; e; e = e.parentElement) skip.add(e);
        const over = [], small = [];
        for (const e of document.querySelectorAll('body *')) {
            if (skip.has(e) || e.closest('#ended') || e.tagName === 'SCRIPT') continue;
            const st = getComputedStyle(e);
            if (st.display === 'none' || st.visibility === 'hidden' || st.opacity === '0') continue;
            const r = e.getBoundingClientRect();
            if (r.width <= 0 || r.height <= 0) continue;
            const ix = Math.min(r.right, cr.right) - Math.max(r.left, cr.left);
            const iy = Math.min(r.bottom, cr.bottom) - Math.max(r.top, cr.top);
            if (ix > 0.5 && iy > 0.5) over.push(e.tagName + '#' + e.id + '.' + e.className);
            if ((e.tagName === 'BUTTON' || e.type === 'file') && (r.width < 44 || r.height < 44))
                small.push((e.id || e.textContent) + ' ' + Math.round(r.width) + 'x' + Math.round(r.height));
        }
        const kb = document.getElementById('keybar').getBoundingClientRect();
        return {canvas: [cr.left, cr.top, cr.width, cr.height], over, small, keybar: [kb.left, kb.top, kb.width, kb.height],
                vw: document.documentElement.clientWidth, vh: innerHeight,
                scrollW: document.documentElement.scrollWidth,
                sharp: getComputedStyle(c).imageRendering};
    })()""")
    left, top, w, h = r["canvas"]
    kl, kt, kw, kh = r["keybar"]
    check(not r["over"], f"these overlap the screen: {r['over']}")
    check(not r["small"], f"buttons smaller than 44 CSS pixels: {r['small']}")
    check(r["scrollW"] <= r["vw"], f"the page is {r['scrollW']} wide in a {r['vw']} viewport")
    check(abs(w * 3 - h * 4) <= 4, f"the screen is {w} x {h}, not 4:3")
    check(r["sharp"] == "pixelated", "the screen is not scaled sharply")
    check(left >= 0 and top >= 0 and left + w <= r["vw"] and top + h <= r["vh"], "the screen is not all in view")
    check(kw > 0 and kh > 0, "no key bar on a touch screen")
    if portrait:
        check(w >= r["vw"] - 1, f"the screen is {w} wide in a {r['vw']} viewport")
        check(kt >= top + h - 0.5 and kt + kh <= r["vh"], "the key bar is not below the screen, in view")
    else:
        check(h >= r["vh"] - 1 or w >= r["vw"] - kw - 1, f"the screen ({w} x {h}) is smaller than the room")
        check(kl >= left + w - 0.5 and kl + kw <= r["vw"], "the key bar is not beside the screen")


def test_touch(browser, server, build, shots):
    title = read_pcx(os.path.join(build, "pictures", "TNTitle.pcx"))
    menu = read_pcx(os.path.join(build, "pictures", "menu.pcx"))
    for size in ((390, 844), (844, 390)):
        portrait = size[1] > size[0]
        page = browser.new_page()
        page.emulate_touch(*size)
        page.navigate(server.url("index.html"))
        s = Touch(page)
        check(page.wait_for("typeof Module !== 'undefined' && Module.calledRun", 20), "the page did not start")
        check(s.wait(lambda: share(s.pixels(), title) > 0.97), "the title picture is not on the screen")
        check_layout(page, portrait)
        if shots:
            page.screenshot(os.path.join(shots, f"web-touch-{size[0]}x{size[1]}.png"))
        # Only keys the editor takes, and the two that act at once on the
        # whole canvas or the program (C clears, Q quits) at the end, away
        # from Enter.
        bar = key_bar(page)
        check("Esc=Esc" not in bar and bar[-2:] == ["C=c", "Q=q"] and "Enter=Enter" in bar,
              f"the editor's key bar is {bar}")

        # The key bar's first key passes the title.
        s.key("Space")
        check(s.wait(lambda: share(s.pixels(), menu) > 0.95), "a tap on the key bar did not pass the title")

        # A tap on the strip picks its colour into colour well 1.
        px, py = 95 + 3 * 40 + 1, 2
        colour = s.pixels()[py * W + px]
        s.tap(px, py)
        check(s.wait(lambda: all(s.pixels()[y * W + x] == colour for x in range(64, 71) for y in range(3, 12))),
              f"a tap on the strip did not pick its colour {colour}")

        # A finger stroke paints it.
        path = [(40 + 6 * i, 70 + i) for i in range(30)]
        s.stroke(path)
        check(painted_share(s.pixels(), path, colour) >= 0.9, "a finger stroke did not paint its way")
        if not portrait:
            check(page.eval("document.documentElement.scrollTop") == 0, "the stroke scrolled the page")
            page.close()
            continue

        # The right button: with the toggle, a tap on the strip picks the
        # right colour and a stroke paints it; so does a stroke once a second
        # finger is held down.
        right_px = 95 + 3 * 20 + 1
        right = s.pixels()[py * W + right_px]
        check(right not in (colour, s.pixels()[150 * W + 300]), "the right colour chosen is already on the canvas")
        s.tap_element("#touch-right")
        check(page.eval("document.getElementById('touch-right').getAttribute('aria-pressed')") == "true",
              "the right-button toggle does not show that it is on")
        s.tap(right_px, py)
        check(s.wait(lambda: all(s.pixels()[y * W + x] == right for x in range(77, 84) for y in range(3, 12))),
              "with the toggle on, a tap on the strip did not pick colour well 2")
        path = [(40 + 6 * i, 110 + i) for i in range(30)]
        s.stroke(path)
        check(painted_share(s.pixels(), path, right) >= 0.9, "with the toggle on, a stroke did not paint the right colour")
        s.tap_element("#touch-right")
        path = [(40 + 6 * i, 150) for i in range(40)]
        s.stroke(path, second_finger_at=(300, 190), switch_after=10)
        now = s.pixels()
        check(painted_share(now, path[:8], colour) >= 0.9, "a stroke with one finger did not paint the left colour")
        check(painted_share(now, path[14:], right) >= 0.9, "with a second finger down, the stroke did not paint the right colour")
        s.tap(300, 18)   # the pointer off the canvas, on no zone of the menu bar
        time.sleep(0.1)
        painted = s.pixels()
        if shots:
            page.screenshot(os.path.join(shots, "web-touch-painted.png"))

        # A name typed on the device's keyboard (the DevTools protocol's
        # text insertion into the focused field) saves the canvas.
        def prompt(icon_x, letter, name):
            s.tap(icon_x, 10)
            check(s.wait(lambda: text_shown(s.pixels(), 8, 16, letter + ":")), f"the {letter}: prompt did not appear")
            s.tap_element("#type-button")
            check(page.wait_for("document.activeElement === document.getElementById('typing')", 3),
                  "Keyboard did not bring up the device's keyboard (its text field has no focus)")
            page.call("Input.insertText", text=name)
            check(s.wait(lambda: text_shown(s.pixels(), 24, 16, name)), f"the name typed, {name}, is not in the prompt")
            s.key("Enter")
            s.tap_element("#type-button")

        prompt(236, "S", "touch1")
        check(s.wait(lambda: page.eval("Module.storage.list().includes('touch1.NSI')")), "the typed name saved nothing")
        check(s.wait(lambda: share(s.pixels(), painted, canvas_rows) == 1.0), "the save changed the canvas")

        # Offline: the service worker holds the page's files, one build's.
        check(page.wait_for("""(async () => { const r = await navigator.serviceWorker.ready;
            return !!r.active; })()""", 10, await_promise=True), "no service worker")
        check(page.wait_for("""caches.keys().then(k => k.filter(n => n.startsWith('tintorvanel:index:')).length === 1)""", 10,
                            await_promise=True),
              "the service worker's cache is missing or not one")
        server.stop()
        page.call("Network.enable")
        page.call("Network.emulateNetworkConditions", offline=True, latency=0, downloadThroughput=-1,
                  uploadThroughput=-1)
        page.reload()
        check(page.wait_for("typeof Module !== 'undefined' && Module.calledRun", 20), "the page did not start offline")
        check(s.wait(lambda: share(s.pixels(), title) > 0.97), "offline, the title picture is not on the screen")
        check(page.eval("!!navigator.serviceWorker.controller"), "offline, the page was not served by its worker")
        s.key("Space")
        check(s.wait(lambda: share(s.pixels(), menu) > 0.95), "offline, the key bar did not pass the title")
        prompt(268, "L", "touch1")
        check(s.wait(lambda: share(s.pixels(), painted, canvas_rows) == 1.0), "offline, the saved canvas did not load")
        page.close()


# --- the demo ---------------------------------------------------------------------------------
def test_demo(browser, server, build, shots):
    # The program's environment from the page's address ("+" a space): the
    # sound card where it puts it, not where it would be.
    s = open_page(browser, server, "demo.html?BLASTER=A240+I7+D3")
    page = s.page
    page.eval("window.sounds = []; Module.onSoundScheduled = (played, starts, y, first) =>"
              " window.sounds.push({n: y.length, first, loud: y.reduce((a, v) => a + Math.abs(v), 0)}); true")
    check(s.wait(lambda: len(set(s.pixels())) > 4), "the demo's title did not appear")
    # The keys its screens ask for, the sound card's S and L among them.
    bar = key_bar(page)
    check("S=s" in bar and "L=l" in bar and "Enter=Enter" in bar and "Back=Backspace" in bar and "Esc=Esc" in bar,
          f"the demo's key bar is {bar}")
    check("?BLASTER=" in page.eval("document.getElementById('note').textContent"),
          "the demo's page does not say how to set BLASTER")
    # Gamepads are listened for only once the program uses the game port
    # (on its input screen).
    check(page.eval("window.listened.indexOf('gamepadconnected') < 0"),
          "the demo's page listened for gamepads before the program used the game port")
    # Space goes on from every screen but the input screen, which only
    # Enter leaves; keys pressed during a screen's animation wait in the
    # keyboard buffer for the screens after it.
    seen = []
    pad_tried = sound_heard = music_heard = False
    for step in range(80):
        if page.eval("document.body.dataset.exitStatus"):
            break
        shot = s.pixels()
        if not seen or share(shot, seen[-1]) < 0.95:
            seen.append(shot)
        if not pad_tried and text_shown(shot, 72, 2, "KEYBOARD AND JOYSTICKS"):
            # A gamepad (the Gamepad API's standard mapping) drives joystick
            # 1: its panel changes once one is plugged in with the stick
            # pushed right and button A held.
            pad_tried = True
            panel = [k for k in range(W * H) if k // W >= 98 and k % W < 160]
            before = [shot[k] for k in panel]
            page.eval("""(() => {
                const buttons = Array.from({length: 17}, (_, i) => ({pressed: i === 0, touched: i === 0, value: i === 0 ? 1 : 0}));
                const pad = {id: 'test pad', index: 0, connected: true, mapping: 'standard',
                             timestamp: performance.now(), axes: [1, 0, 0, 0], buttons};
                navigator.getGamepads = () => [pad, null, null, null];
                window.dispatchEvent(new Event('gamepadconnected'));
                return true; })()""")

            def panel_changed():
                now = s.pixels()
                return sum(b != now[k] for b, k in zip(before, panel)) > 50
            check(s.wait(panel_changed, 3), "a gamepad did not reach joystick 1 on the demo's input screen")
            if shots:
                page.screenshot(os.path.join(shots, "web-demo-gamepad.png"))
            s.enter()
        elif not sound_heard and text_shown(shot, 120, 2, "SOUND CARD"):
            # The chime reaches Web Audio, started by the keys pressed
            # before: a run of 0.36 s at the context's rate, not silence.
            sound_heard = True
            check(s.wait(lambda: page.eval("window.sounds.length > 0 && !!window.sounds[0].first"), 5),
                  "no sound reached Web Audio on the sound-card screen")
            time.sleep(0.6)
            check(page.eval("Module.audioContext.state") == "running", "the AudioContext is not running")
            rate = page.eval("Module.audioContext.sampleRate")
            sounds = page.eval("window.sounds")
            seconds = sum(x["n"] for x in sounds) / rate
            loud = sum(x["loud"] for x in sounds) / sum(x["n"] for x in sounds)
            check(0.34 < seconds < 0.40 and loud > 0.05, f"Web Audio got {seconds:.3f} s of sound, {loud:.3f} loud")
            console = s.console()
            check("BLASTER=A240 I7 D3" in console and "I/O base address  240h" in console and
                  "DSP version 2.01" in console, "the card is not where the page's address put it")
            s.key("Space", " ", " ", 32)
        elif not music_heard and text_shown(shot, 80, 2, "MUSIC ON THE FM CHIP"):
            # The tune the page carries plays on the FM chip, through Web
            # Audio; Space would stop it, Enter goes on.
            music_heard = True
            time.sleep(0.5)
            if text_shown(s.pixels(), 132, 100, "Stopped"):
                s.key("Space", " ", " ", 32)   # a Space waiting in the keyboard buffer stopped it
            before = page.eval("window.sounds.length")
            check(s.wait(lambda: page.eval(f"window.sounds.slice({before}).some(x => x.loud > 0)"), 5),
                  "the music screen's tune did not reach Web Audio")
            check(not text_shown(s.pixels(), 40, 100, "No tune: tune.imf is not there"),
                  "the demo's page does not carry the tune")
            s.enter()
        else:
            s.key("Space", " ", " ", 32)
        time.sleep(0.4)
    if shots:
        page.screenshot(os.path.join(shots, "web-demo-end.png"))
    check(page.wait_for("document.body.dataset.exitStatus", 10) == "0",
          "the demo did not reach its end with exit status 0")
    check(len(seen) >= 12, f"the demo showed only {len(seen)} different screens")
    check("BLASTER=A240 I7 D3" in s.console() and "detect_settings returned 1" in s.console(),
          "the sound-card screen did not get BLASTER from the page's address")
    check(pad_tried, "the demo's input screen never came up")
    check(sound_heard, "the demo's sound-card screen never came up")
    check(music_heard, "the demo's music screen never came up")
    page.close()


def test_demo_keys(browser, server, build, shots):
    # Without BLASTER in the address the program's run-time puts the card at
    # its default; the title's 8 goes straight to the sound-card screen, Esc
    # leaves the demo from there.
    s = open_page(browser, server, "demo.html")
    page = s.page
    check(s.wait(lambda: len(set(s.pixels())) > 4), "the demo's title did not appear")
    time.sleep(0.3)
    s.key("Digit8", "8", "8", ord("8"))
    check(s.wait(lambda: text_shown(s.pixels(), 120, 2, "SOUND CARD"), 10), "8 on the title did not go to the sound card")
    check(s.wait(lambda: "DSP version" in s.console(), 5), "the sound-card screen found no card")
    console = s.console()
    check("BLASTER=A220 I5 D1" in console and "I/O base address  220h" in console,
          "the program did not get BLASTER=A220 I5 D1 when the page's address gave none")
    s.key("Escape", "Escape", None, 27)
    check(page.wait_for("document.body.dataset.exitStatus", 10) == "0", "Esc did not end the demo with status 0")
    page.close()


# --- the gallery of examples, built with emcmake against the installed library -------------
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def example_names():
    root = os.path.join(SOURCE, "examples")
    return sorted(d for d in os.listdir(root) if os.path.isfile(os.path.join(root, d, d + ".cpp")))


def test_gallery(browser, server, build, shots):
    page = browser.new_page()
    # The editor's and the demo's pages link to each other and to the gallery.
    for name, wants in (("index.html", {"demo.html", "examples/index.html"}),
                        ("demo.html", {"index.html", "examples/index.html"})):
        page.navigate(server.url(name))
        check(page.wait_for("document.readyState === 'complete'", 20), f"{name} did not load")
        links = set(page.eval("[...document.querySelectorAll('#links a')].map(a => a.getAttribute('href'))") or [])
        check(wants <= links, f"{name} links to {sorted(links)}, not to {sorted(wants)}")

    # Every example is in the gallery, with its picture.
    page.navigate(server.url("examples/index.html"))
    check(page.wait_for("document.readyState === 'complete' && document.querySelectorAll('#examples img').length", 20),
          "the gallery did not load")
    listed = page.eval("[...document.querySelectorAll('#examples li')].map(li => li.id)")
    check(sorted(listed) == example_names(), f"the gallery lists {listed}, not {example_names()}")
    check(page.wait_for("[...document.querySelectorAll('#examples img')].every(i => i.complete && i.naturalWidth >= 320)"
                        f" && document.querySelectorAll('#examples img').length === {len(listed)}", 10),
          "a picture of the gallery did not load")
    check(page.eval("document.querySelector('#sprites_walk a').getAttribute('href')") == "sprites_walk.html",
          "the walker's picture does not open its page")
    if shots:
        page.screenshot(os.path.join(shots, "web-gallery.png"))

    # Its picture opens the walker running: the title picture is its
    # backdrop, the walker stands on it, and the arrow keys walk it.
    page.eval("document.querySelector('#sprites_walk img').click(); true")
    check(page.wait_for("location.pathname.endsWith('/examples/sprites_walk.html')", 10),
          "the walker's picture did not open its page")
    check(page.wait_for("typeof Module !== 'undefined' && Module.calledRun", 20), "the walker's page did not start")
    check(page.eval("document.title") == "sprites_walk", "the page's title is not the program's name")
    check(page.eval("document.querySelector('#side h1').textContent") == "sprites_walk",
          "the page's heading is not the program's name")
    s = Screen(page)
    title = read_pcx(os.path.join(build, "pictures", "TNTitle.pcx"))
    shirt = (85, 85, 255)

    def walker_at(x):
        px = s.pixels()
        return sum(px[y * W + xx] == shirt for y in range(157, 162) for xx in range(x + 4, x + 12)) == 40
    check(s.wait(lambda: share(s.pixels(), title, lambda x, y: y < 150) > 0.99),
          "the walker's backdrop is not the title picture")
    check(s.wait(lambda: walker_at(152)), "the walker is not at (152, 150)")
    s.key("ArrowRight", "ArrowRight", None, 39)
    check(s.wait(lambda: not walker_at(152)), "the walker did not walk at the right arrow")
    s.key("Space", " ", " ", 32)
    time.sleep(0.3)
    px = s.pixels()
    xs = [x for y in range(157, 162) for x in range(W) if px[y * W + x] == shirt]
    check(xs and min(xs) > 156, "the walker did not go right")
    if shots:
        page.screenshot(os.path.join(shots, "web-walker.png"))
    check(page.eval("[...document.querySelectorAll('#links a')].some(a => a.getAttribute('href') === 'index.html')"),
          "the walker's page does not link back to the gallery")
    s.key("Escape", "Escape", None, 27)
    check(page.wait_for("document.body.dataset.exitStatus", 10) == "0", "the walker did not end with status 0")
    page.close()


# --- a program of one's own: the mouse example of the gallery -------------------------------
def ball_shown(s, title, mx, my):
    """Whether sprites_mouse's 16 x 16 ball is at (mx, my): most of its
    middle differs from the picture under it."""
    px = s.pixels()
    block = [(x, y) for x in range(mx + 3, mx + 13) for y in range(my + 3, my + 13)]
    return sum(px[y * W + x] != title[y * W + x] for x, y in block) >= 0.75 * len(block)


def test_example(browser, server, build, shots):
    title = read_pcx(os.path.join(build, "pictures", "TNTitle.pcx"))
    s = open_page(browser, server, "examples/sprites_mouse.html")
    page = s.page
    # Its picture (carried by the page), with the ball over it.
    check(s.wait(lambda: share(s.pixels(), title) > 0.9), "the example's picture is not on the screen")

    def ball_at(mx, my):
        return ball_shown(s, title, mx, my)
    s.move(40, 60)
    check(s.wait(lambda: ball_at(40, 60)), "the ball did not follow the mouse to (40, 60)")
    s.move(200, 120)
    check(s.wait(lambda: ball_at(200, 120)), "the ball did not follow the mouse to (200, 120)")
    check(not ball_at(40, 60), "the ball left a copy behind at (40, 60)")
    if shots:
        page.screenshot(os.path.join(shots, "web-example.png"))
    s.key("KeyQ", "q", "q", 81)
    check(page.wait_for("document.body.dataset.exitStatus", 10) == "0", "the example did not end with status 0")
    page.close()


# --- the sound_dma example's page: the sample by DMA into Web Audio ------------------------------
def test_sound_example(browser, server, build, shots):
    s = open_page(browser, server, "examples/sound_dma.html")
    page = s.page
    page.eval("window.sounds = []; Module.onSoundScheduled = (played, starts, y, first) =>"
              " window.sounds.push({n: y.length, loud: y.reduce((a, v) => a + Math.abs(v), 0),"
              " last: y.reduce((a, v, i) => Math.abs(v) > 1 / 256 ? i : a, -1)}); true")

    # From the sound's first buffer to its last sample that is not silence:
    # the sample whole (the silence after it, the rest of its last half, the
    # page may shorten when it is late).
    def heard(sounds, rate):
        last = max(i for i, x in enumerate(sounds) if x["last"] >= 0)
        return (sum(x["n"] for x in sounds[:last]) + sounds[last]["last"] + 1) / rate

    # It plays the sample at once, unheard: the page may not sound before a
    # key.  Space (which also starts the page's sound) plays it again.
    check(s.wait(lambda: text_shown(s.pixels(), 8, 190, "Space plays it again, Q quits.")), "the example did not start")
    time.sleep(1.2)
    check(page.eval("window.sounds.length") == 0, "sound reached Web Audio before a key was pressed")
    s.key("Space", " ", " ", 32)
    check(s.wait(lambda: page.eval("window.sounds.length > 0")), "Space played nothing into Web Audio")
    time.sleep(1.5)
    check(page.eval("Module.audioContext.state") == "running", "the AudioContext is not running")
    rate = page.eval("Module.audioContext.sampleRate")
    sounds = page.eval("window.sounds")
    seconds = heard(sounds, rate)
    # The sample's 9,997 samples at 11,111 Hz, within the last half's padding.
    check(abs(seconds - 9997 / 11111) < 0.01, f"Web Audio got {seconds:.3f} s of sound")
    check(sum(x["n"] for x in sounds) / rate <= 5 * 2048 / 11111 + 0.01, "Web Audio got more than the five halves")
    check(sum(x["loud"] for x in sounds) / sum(x["n"] for x in sounds) > 0.05, "Web Audio got silence")
    # Silent for a while, the context is suspended (a running one costs the
    # browser even when silent); the next sound resumes it and arrives whole.
    check(page.wait_for("Module.audioContext.state === 'suspended'", 5), "the silent AudioContext kept running")
    page.eval("window.sounds = []; true")
    s.key("Space", " ", " ", 32)
    check(s.wait(lambda: page.eval("window.sounds.length > 0")), "Space after a silence played nothing")
    time.sleep(1.5)
    check(page.eval("Module.audioContext.state") == "running", "the AudioContext did not resume")
    sounds = page.eval("window.sounds")
    seconds = heard(sounds, rate)
    check(abs(seconds - 9997 / 11111) < 0.01, f"after a silence Web Audio got {seconds:.3f} s of sound")
    if shots:
        page.screenshot(os.path.join(shots, "web-sound-example.png"))
    s.key("KeyQ", "q", "q", 81)
    check(page.wait_for("document.body.dataset.exitStatus", 10) == "0", "the example did not end with status 0")
    page.close()


# --- the examples' pages on a phone: their own keys, touch as the mouse, offline -------------
def start_on_phone(browser, server, name):
    page = browser.new_page()
    page.emulate_touch(390, 844)
    page.navigate(server.url(name))
    s = Touch(page)
    check(page.wait_for("typeof Module !== 'undefined' && Module.calledRun", 20), name + " did not start")
    return s


def key_bar(page):
    """The key bar's keys as label=key."""
    return page.eval("[...document.querySelectorAll('#keys .key')].map(b => b.textContent + '=' + b.dataset.key)")


def test_example_touch(browser, server, build, shots):
    pics = {n: read_pcx(os.path.join(build, "pictures", n + ".pcx")) for n in ("TNTitle", "menu", "eyes")}

    # The page's default keys for an example that names none; its note is
    # the "Keys:" line of the example's opening comment.
    s = start_on_phone(browser, server, "examples/poly_rotate.html")
    check(key_bar(s.page) == ["Esc=Esc", "Enter=Enter", "Space=Space", "\u2191=Up", "\u2193=Down", "\u2190=Left",
                              "\u2192=Right"], f"poly_rotate's key bar is {key_bar(s.page)}")
    note = s.page.eval("document.getElementById('note').textContent")
    check(note == "Keys: Left and Right turn by 15 degrees, Up and Down scale, Space spins, Esc quits.",
          f"poly_rotate's note is {note!r}")
    s.key("Esc")
    check(s.page.wait_for("document.body.dataset.exitStatus", 10) == "0", "Esc on the key bar did not end poly_rotate")
    s.page.close()

    # sprites_mouse: a finger moves the ball; its own key Q ends it.
    title = pics["TNTitle"]
    s = start_on_phone(browser, server, "examples/sprites_mouse.html")
    page = s.page
    check(s.wait(lambda: share(s.pixels(), title) > 0.9), "sprites_mouse's picture is not on the screen")
    check(key_bar(page) == ["Esc=Esc", "Q=q"], f"sprites_mouse's key bar is {key_bar(page)}")
    check_layout(page, True)
    for at in ((60, 40), (200, 120)):
        page.touch("touchStart", [s.at(*at)])
        time.sleep(0.05)
        page.touch("touchMove", [s.at(at[0] + 1, at[1])])
        time.sleep(0.05)
        page.touch("touchMove", [s.at(*at)])
        check(s.wait(lambda: ball_shown(s, title, *at)), f"the ball did not follow the finger to {at}")
        page.touch("touchEnd", [])
        time.sleep(0.1)
    check(not ball_shown(s, title, 60, 40), "the ball left a copy behind at (60, 40)")
    s.key("q")
    check(page.wait_for("document.body.dataset.exitStatus", 10) == "0", "Q on the key bar did not end sprites_mouse")
    page.close()

    # pcx_show: its keys 1, 2, 3 show the pictures; installable, and it
    # starts offline from its own service worker.
    s = start_on_phone(browser, server, "examples/pcx_show.html")
    page = s.page
    check(key_bar(page) == ["Esc=Esc", "1=1", "2=2", "3=3", "M=m"], f"pcx_show's key bar is {key_bar(page)}")
    check(s.wait(lambda: share(s.pixels(), pics["TNTitle"]) > 0.97), "pcx_show's first picture is not on the screen")
    for key, pic in (("2", "menu"), ("3", "eyes"), ("1", "TNTitle")):
        s.key(key)
        check(s.wait(lambda: share(s.pixels(), pics[pic]) > 0.97), f"the key bar's {key} did not show {pic}.pcx")
    if shots:
        page.screenshot(os.path.join(shots, "web-example-phone.png"))
    manifest = page.eval("fetch(document.querySelector('link[rel=manifest]').href).then(r => r.json())",
                         await_promise=True)
    check(manifest["start_url"] == "./pcx_show.html" and manifest["scope"] == "./pcx_show.html"
          and manifest["name"] == "pcx_show" and len(manifest["icons"]) == 2, f"pcx_show's manifest: {manifest}")
    check(page.wait_for("navigator.serviceWorker.ready.then(r => !!r.active && r.scope.endsWith('/examples/pcx_show.html'))",
                        10, await_promise=True), "pcx_show has no service worker of its own")
    check(page.wait_for("caches.keys().then(k => k.filter(n => n.startsWith('tintorvanel:pcx_show:')).length === 1)",
                        10, await_promise=True), "pcx_show's worker has not one cache")
    server.stop()
    page.call("Network.enable")
    page.call("Network.emulateNetworkConditions", offline=True, latency=0, downloadThroughput=-1, uploadThroughput=-1)
    page.reload()
    check(page.wait_for("typeof Module !== 'undefined' && Module.calledRun", 20), "pcx_show did not start offline")
    check(page.eval("!!navigator.serviceWorker.controller"), "offline, pcx_show was not served by its worker")
    check(s.wait(lambda: share(s.pixels(), pics["TNTitle"]) > 0.97), "offline, pcx_show's picture is not on the screen")
    s.key("3")
    check(s.wait(lambda: share(s.pixels(), pics["eyes"]) > 0.97), "offline, the key bar's 3 did not show eyes.pcx")
    page.close()


# --- the API reference served beside the pages at /api/ ---------------------------------------
def test_api(browser, server, build, shots):
    page = browser.new_page()
    page.navigate(server.url("api/"))
    check(page.wait_for("document.readyState === 'complete' && document.title.indexOf('Tintorvanel') >= 0 && "
                        "document.body.innerText.indexOf('API cheatsheet') >= 0", 10),
          "/api/ does not show the API cheatsheet")
    # The cheatsheet's line of put_pixel links to its documentation.
    check(page.eval("(() => { const a = [...document.querySelectorAll('a')]"
                    ".find(a => a.textContent.trim() === 'put_pixel()');"
                    " if (!a) return false; a.click(); return true; })()"),
          "the cheatsheet has no link for put_pixel()")
    check(page.wait_for("location.pathname.indexOf('graph1') >= 0 && document.readyState === 'complete' && "
                        "document.body.innerText.indexOf('Writes one pixel of the mode 13h screen') >= 0", 10),
          "the link of put_pixel() does not lead to its documentation in graph1.h")
    if shots:
        page.screenshot(os.path.join(shots, "web-api.png"))
    page.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--shots")
    args = ap.parse_args()
    www = os.path.join(args.build, "www")
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
    failed = 0
    runs = [(www, test_editor), (www, test_touch), (www, test_update), (www, test_storage), (www, test_demo),
            (www, test_demo_keys), (www, test_api), (www, test_gallery), (www, test_example), (www, test_example_touch),
            (www, test_sound_example)]
    with Browser() as browser:
        for folder, test in runs:
            t0 = time.monotonic()
            try:
                with Server(folder) as server:
                    test(browser, server, args.build, args.shots)
                print(f"ok   {test.__name__} ({time.monotonic() - t0:.1f} s)")
            except Exception as e:   # noqa: BLE001
                failed += 1
                print(f"FAIL {test.__name__}: {e}")
                if not isinstance(e, Failure):
                    traceback.print_exc()
    print(f"web pages: {len(runs) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
