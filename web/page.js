// The page around the program's screen: the screen scaled to fit at 4:3, the
// key bar for touch screens (the program's keys, the right-button toggle and
// the device's own keyboard), the fullscreen button, the program's end with
// its exit status, the page's options and the program's environment from its
// address (the sound card's settings, BLASTER, among them), the service
// worker that lets the page start offline, and for the paint program the
// list of saved canvases with their downloads and uploads.
// The program and its backend are in the emscripten output loaded after this.
//
// The page's address may carry, after a "?":
//   NAME=value     (upper-case names) the program's environment, e.g.
//                  BLASTER=A240+I7+D3 ("+" is a space; without one the
//                  program gets the default its run-time sets, A220 I5 D1:
//                  vpc::default_blaster in vpc/options.h)
//   keys=1, keys=0 show or hide the key bar (shown on touch screens)
//   capture=raw    F12's screenshot at the frame's own size instead of the
//                  monitor's 640 x 480
(function() {
  'use strict';
  var $ = function(id) { return document.getElementById(id); };
  var canvas = $('screen'), stage = $('stage'), status = $('status'), body = document.body;

  // --- the address: options and environment ----------------------------------------
  var params = new URLSearchParams(location.search);
  var env = {}, envShown = [];
  params.forEach(function(value, name) {
    if (/^[A-Z_][A-Z0-9_]*$/.test(name)) {
      env[name] = value;
      envShown.push(name + '=' + value);
    }
  });
  // The sound card's settings may come as BLASTER (?BLASTER=A240+I7+D3; an
  // empty one means no card); without one the program's run-time sets the
  // default (vpc::use_default_blaster).
  Module.environment = env;
  if (envShown.length) {
    $('environment').textContent = 'The program\'s environment: ' + envShown.join(', ');
    $('environment').hidden = false;
  }
  Module.captureRaw = params.get('capture') === 'raw';

  // --- layout ------------------------------------------------------------------------
  var keybar = $('keybar');
  var touchScreen = (window.matchMedia && matchMedia('(pointer: coarse)').matches) || navigator.maxTouchPoints > 0;
  var keysOption = params.get('keys');
  var keysShown = keysOption === null ? touchScreen : keysOption !== '0';
  // F11 and F12 are a keyboard's: no word of them on a touch screen.
  $('host-keys').hidden = touchScreen;

  // The monitor's 4:3 at the largest size the room holds.
  function fit(w, h) {
    if (w <= 0 || h <= 0) return [0, 0];
    if (w * 3 > h * 4) w = h * 4 / 3;
    else h = w * 3 / 4;
    return [Math.floor(w), Math.floor(h)];
  }

  // Without the key bar the screen fills the stage beside the side panel.
  // With it (touch screens) the screen and the bar fill the first view of
  // the page, the bar beside the screen in landscape and below it in
  // portrait, and the side panel follows below; in fullscreen the screen
  // fills the display.  The canvas keeps the frame's own pixels and the
  // browser scales them without smoothing.
  function layout() {
    keybar.hidden = !keysShown;
    body.classList.toggle('with-keys', keysShown);
    var vw = document.documentElement.clientWidth, vh = window.innerHeight;
    var landscape = vw > vh;
    body.classList.toggle('landscape', landscape);
    var size;
    if (!keysShown || document.fullscreenElement) {
      stage.style.width = stage.style.height = '';
      size = fit(stage.clientWidth, stage.clientHeight);
    } else if (landscape) {
      size = fit(vw - keybar.offsetWidth, vh);
      stage.style.width = (vw - keybar.offsetWidth) + 'px';
      stage.style.height = vh + 'px';
      keybar.style.height = vh + 'px';
    } else {
      keybar.style.height = '';
      size = fit(vw, vh - keybar.offsetHeight);
      stage.style.width = vw + 'px';
      stage.style.height = size[1] + 'px';
    }
    if (canvas.style.width !== size[0] + 'px' || canvas.style.height !== size[1] + 'px') {
      canvas.style.width = size[0] + 'px';
      canvas.style.height = size[1] + 'px';
      // A new size: the screen shown whole again.
      if (Module.resetZoom) Module.resetZoom();
    }
    $('keys-button').setAttribute('aria-pressed', String(keysShown));
  }
  window.addEventListener('resize', layout);
  if (window.visualViewport) visualViewport.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);

  Module.fullscreenElement = stage;
  $('fullscreen').addEventListener('click', function(e) {
    e.currentTarget.blur();
    if (Module.toggleFullscreen) Module.toggleFullscreen();
  });
  $('keys-button').addEventListener('click', function(e) {
    e.currentTarget.blur();
    keysShown = !keysShown;
    layout();
    keyboardState();
  });

  // --- the key bar -----------------------------------------------------------------------
  // Each key: a name as scripts name keys or a character, with an optional
  // label before "=" ("Start=Space").  It is held while it is pressed.
  var LABELS = {Esc: 'Esc', Enter: 'Enter', Backspace: '\u232b', Space: 'Space', Tab: 'Tab',
                Up: '\u2191', Down: '\u2193', Left: '\u2190', Right: '\u2192'};
  var NAMES = {Backspace: 'Backspace', Up: 'Up arrow', Down: 'Down arrow', Left: 'Left arrow', Right: 'Right arrow'};
  function keyButton(entry) {
    var eq = entry.length > 1 ? entry.indexOf('=') : -1;
    var label = eq > 0 ? entry.slice(0, eq) : null, name = eq > 0 ? entry.slice(eq + 1) : entry;
    var b = document.createElement('button');
    b.type = 'button';
    b.className = 'key';
    b.dataset.key = name;
    b.textContent = label || LABELS[name] || name;
    if (!label && NAMES[name]) b.setAttribute('aria-label', NAMES[name]);
    var held = null;
    function release() {
      if (held === null) return;
      held = null;
      b.classList.remove('down');
      if (Module.pressKey) Module.pressKey(name, false);
    }
    b.addEventListener('pointerdown', function(e) {
      e.preventDefault();   // the focus stays where it is (the device's keyboard stays up)
      if (held !== null || !Module.pressKey || !Module.pressKey(name, true)) return;
      held = e.pointerId;
      b.classList.add('down');
      try { b.setPointerCapture(e.pointerId); } catch (err) { /* gone already */ }
    });
    b.addEventListener('pointerup', release);
    b.addEventListener('pointercancel', release);
    b.addEventListener('lostpointercapture', release);
    // A key reached by the keyboard or a switch device: pressed and released.
    b.addEventListener('click', function(e) {
      if (e.detail !== 0 || !Module.pressKey) return;
      if (Module.pressKey(name, true)) Module.pressKey(name, false);
    });
    return b;
  }
  // The four arrow keys, when the bar has them all, as a cross where the
  // first of them stands.
  var ARROWS = {Up: 1, Down: 1, Left: 1, Right: 1};
  var keyList = Module.keys || [];
  var arrowsIn = keyList.filter(function(k) { return ARROWS[k]; });
  var cross = null;
  if (arrowsIn.length === 4) {
    cross = document.createElement('div');
    cross.className = 'cross';
    cross.setAttribute('role', 'group');
    cross.setAttribute('aria-label', 'Arrow keys');
  }
  keyList.forEach(function(entry) {
    if (cross && ARROWS[entry]) {
      if (!cross.parentNode) $('keys').appendChild(cross);
      cross.appendChild(keyButton(entry));
    } else {
      $('keys').appendChild(keyButton(entry));
    }
  });
  keybar.addEventListener('contextmenu', function(e) { e.preventDefault(); });

  // The bar's tools, for a program that asks for them (the page's build
  // option): touches as the right button, and the device's keyboard.
  var tools = Module.keybarTools || {};
  $('touch-right').hidden = !tools.rightButton;
  $('type-button').hidden = !tools.keyboard;

  // Touches as the right button, until pressed again.
  var rightButton = $('touch-right');
  rightButton.addEventListener('click', function() {
    var on = rightButton.getAttribute('aria-pressed') !== 'true';
    rightButton.setAttribute('aria-pressed', String(on));
    if (Module.setTouchRight) Module.setTouchRight(on);
  });
  rightButton.addEventListener('pointerdown', function(e) { e.preventDefault(); });

  // The device's own keyboard: a text field out of sight takes what it types
  // and the program gets it as the keys of a US PC keyboard.  The field keeps
  // a little text of its own so that Backspace always has something to
  // delete; what changes in it is what was typed.
  var typing = $('typing'), typeButton = $('type-button');
  var KEEP = '\u00a0\u00a0\u00a0\u00a0';
  var typed = KEEP, composing = false;
  function resetTyping() {
    typing.value = typed = KEEP;
    try { typing.setSelectionRange(KEEP.length, KEEP.length); } catch (e) { /* not focused */ }
  }
  resetTyping();
  typing.addEventListener('compositionstart', function() { composing = true; });
  typing.addEventListener('compositionend', function() { composing = false; });
  typing.addEventListener('input', function() {
    var now = typing.value, same = 0;
    while (same < now.length && same < typed.length && now[same] === typed[same]) same++;
    var text = '';
    for (var i = same; i < typed.length; i++) text += '\b';
    text += now.slice(same).replace(/\u00a0/g, ' ');
    typed = now;
    if (Module.typeText && text) Module.typeText(text);
    if (!composing && (now.length < 2 || now.length > 40)) resetTyping();
  });
  typing.addEventListener('keydown', function(e) {
    if (e.key === 'Enter' || e.keyCode === 13) {
      e.preventDefault();
      if (Module.typeText) Module.typeText('\n');
      resetTyping();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      if (Module.pressKey && Module.pressKey('Esc', true)) Module.pressKey('Esc', false);
    }
  });
  typing.addEventListener('focus', function() {
    typeButton.setAttribute('aria-pressed', 'true');
    resetTyping();
    keyboardState();
  });
  typing.addEventListener('blur', function() {
    typeButton.setAttribute('aria-pressed', 'false');
    keyboardState();
  });
  typeButton.addEventListener('pointerdown', function(e) { e.preventDefault(); });
  typeButton.addEventListener('click', function() {
    if (document.activeElement === typing) typing.blur();
    else typing.focus();
  });

  // --- the program's state ------------------------------------------------------------
  var running = false;
  // What keeps the page from starting, once known: it stays in the status.
  var problem = null;
  function showProblem(text) {
    problem = text;
    status.textContent = text;
    status.classList.add('problem');
  }
  // The offline copy's service worker says what it could not serve.
  if ('serviceWorker' in navigator) {
    navigator.serviceWorker.addEventListener('message', function(e) {
      if (e.data && e.data.tintorvanel === 'offline-problem') showProblem(e.data.text);
    });
    if (navigator.serviceWorker.startMessages) navigator.serviceWorker.startMessages();
  }
  // A script of the page that does not load (with no word from the worker).
  window.addEventListener('error', function(e) {
    var t = e.target;
    if (!t || t === window || (t.tagName !== 'SCRIPT' && t.tagName !== 'LINK') || problem) return;
    showProblem((t.src || t.href || '').split('/').pop() + ' could not be loaded: check the network and reload ' +
                'the page.');
  }, true);
  // Keys reach the program from anywhere on the page but a text field of
  // its own (the upload's file name); the status says where they go.
  function keyboardState() {
    if (!running || problem) return;
    var a = document.activeElement;
    var field = a && a !== typing && (a.tagName === 'INPUT' || a.tagName === 'TEXTAREA' || a.isContentEditable);
    if (a === typing) status.textContent = 'Running. What you type goes to the program.';
    else if (document.hasFocus() && !field) status.textContent = 'Running. The keyboard goes to the program.';
    else if (keysShown) status.textContent = 'Running. Touch the screen to use it (pinch to zoom, two fingers ' +
                                             'to pan; a tap is Enter while the program waits for a key and ' +
                                             'reads no mouse) and the keys beside it' +
                                             (tools.keyboard ? '; Keyboard to type.' : '.');
    else status.textContent = 'Running. Click the screen to give it the keyboard.';
  }
  window.addEventListener('focus', keyboardState);
  window.addEventListener('blur', keyboardState);
  document.addEventListener('focusin', keyboardState);
  document.addEventListener('focusout', function() { setTimeout(keyboardState, 0); });

  Module.setStatus = function(text) { if (text && !problem) status.textContent = text; };
  Module.onRuntimeInitialized = function() {
    running = true;
    canvas.focus();
    keyboardState();
    registerWorker();
  };
  Module.onAbort = function(what) {
    running = false;
    status.textContent = 'The program stopped with an error: ' + what;
  };
  Module.onScreenSize = layout;

  Module.onProgramEnded = function(code) {
    running = false;
    document.body.dataset.exitStatus = String(code);
    status.textContent = 'The program has ended (exit status ' + code + ').';
    $('ended-text').textContent = 'The program has ended with exit status ' + code + '.';
    $('ended').hidden = false;
    $('again').focus();
  };
  $('again').addEventListener('click', function() { location.reload(); });
  layout();

  // --- offline: the service worker ---------------------------------------------------
  // Registered once the program runs, when the page has loaded everything
  // it loads: a new build's worker then never serves part of a page begun
  // with the old one's files.
  function registerWorker() {
    var sw = Module.serviceWorker;
    if (!sw || !('serviceWorker' in navigator) || !/^https?:$/.test(location.protocol)) return;
    navigator.serviceWorker.register(sw.url, {scope: sw.scope}).catch(function(e) {
      console.warn('The page will not start offline: ' + e.message);
    });
  }

  // --- saved canvases ---------------------------------------------------------------
  var files = Module.canvasFiles;
  if (!files) return;

  var CANVAS_W = 320, CANVAS_H = 164, CANVAS_TOP = 36, CANVAS_BYTES = CANVAS_W * CANVAS_H;
  var SCREEN_H = 200;
  var MISSING = 255;   // what the editor paints past the end of a short file
  var PAD = 15;        // a cleared canvas
  var message = $('files-message');

  function say(text, ok) {
    message.textContent = text;
    message.className = ok ? 'ok' : '';
  }
  // A message about a failure stands until the next thing that works.
  function clearFailure() {
    if (message.className !== 'ok') say('', true);
  }

  // The palette the editor paints with (that of the last picture it loads),
  // 8 bits a component: the last 768 bytes of that picture.
  var palette8 = null;
  function palette() {
    if (!palette8) {
      var pcx = Module.FS.readFile(files.palette);
      palette8 = pcx.slice(pcx.length - 768);
    }
    return palette8;
  }
  // The colours the screen shows for it: the DAC's 6 bits, widened as the
  // display does.
  function screenColours() {
    var p = palette(), out = new Uint8Array(768);
    for (var i = 0; i < 768; i++) {
      var v = p[i] >> 2;
      out[i] = (v << 2) | (v >> 4);
    }
    return out;
  }

  // A canvas file as a 320 x 164 picture, as loading it paints the canvas.
  function nsiToPng(bytes) {
    var c = document.createElement('canvas');
    c.width = CANVAS_W;
    c.height = CANVAS_H;
    var ctx = c.getContext('2d');
    var img = ctx.createImageData(CANVAS_W, CANVAS_H), d = img.data, pal = screenColours();
    for (var k = 0; k < CANVAS_BYTES; k++) {
      var x = (k / CANVAS_H) | 0, y = k % CANVAS_H, o = (y * CANVAS_W + x) * 4;
      var v = k < bytes.length ? bytes[k] : MISSING;
      d[o] = pal[v * 3];
      d[o + 1] = pal[v * 3 + 1];
      d[o + 2] = pal[v * 3 + 2];
      d[o + 3] = 255;
    }
    ctx.putImageData(img, 0, 0);
    return new Promise(function(resolve) { c.toBlob(resolve, 'image/png'); });
  }

  // The nearest palette colour by squared distance, the lowest index of
  // equally near ones, or `prefer` when it is as near as the nearest.
  function nearest(p, r, g, b, prefer) {
    var best = 0, bestD = -1, preferD = -1;
    for (var i = 0; i < 256; i++) {
      var dr = p[i * 3] - r, dg = p[i * 3 + 1] - g, db = p[i * 3 + 2] - b;
      var dd = dr * dr + dg * dg + db * db;
      if (i === prefer) preferD = dd;
      if (bestD < 0 || dd < bestD) { bestD = dd; best = i; }
    }
    return preferD >= 0 && preferD === bestD ? prefer : best;
  }

  // A colour over white, as the converters lay transparent pixels.
  function overWhite(r, g, b, a) {
    return [((r * a + 255 * (255 - a) + 127) / 255) | 0, ((g * a + 255 * (255 - a) + 127) / 255) | 0,
            ((b * a + 255 * (255 - a) + 127) / 255) | 0];
  }

  // A decoded picture (see readPng) as a canvas file, as png2nsi makes it: a
  // whole 320 x 200 screen gives its rows 36..199; any other size is placed
  // at the top left, cropped to 320 x 164 and padded with a cleared canvas.
  // A picture scaled to fit (mode "fit") is placed in the middle, padded
  // likewise.  Colours are matched to the pictures' palette; a paletted
  // picture's colour keeps its own index where the palette has that very
  // colour.
  function pictureToNsi(pic, mode) {
    var p = palette(), out = new Uint8Array(CANVAS_BYTES), top = 0, left = 0, note = '';
    if (pic.fitted) {
      left = -((CANVAS_W - pic.w) >> 1);
      top = -((CANVAS_H - pic.h) >> 1);
      if (pic.fileW !== CANVAS_W || pic.fileH !== CANVAS_H) {
        note = ' (it is ' + pic.fileW + ' x ' + pic.fileH + ': scaled to ' + pic.w + ' x ' + pic.h + ' to fit' +
               (pic.w < CANVAS_W || pic.h < CANVAS_H ? ', padded with white' : '') + ')';
      }
    } else if (pic.fileW === CANVAS_W && pic.fileH === SCREEN_H) top = CANVAS_TOP;
    else if (pic.fileW !== CANVAS_W || pic.fileH !== CANVAS_H) {
      note = ' (it is ' + pic.fileW + ' x ' + pic.fileH + ': placed at the top left, cropped or padded with white)';
    }
    var map = null;
    if (pic.indices) {
      map = new Uint8Array(256);
      for (var i = 0; i < 256; i++) {
        var a = pic.palette[i * 4 + 3];
        var c = overWhite(pic.palette[i * 4], pic.palette[i * 4 + 1], pic.palette[i * 4 + 2], a);
        map[i] = nearest(p, c[0], c[1], c[2], i);
      }
    }
    var lastRgb = -1, last = 0;
    for (var k = 0; k < CANVAS_BYTES; k++) {
      var x = ((k / CANVAS_H) | 0) + left, y = (k % CANVAS_H) + top;
      if (x < 0 || y < 0 || x >= pic.w || y >= pic.h) { out[k] = PAD; continue; }
      var o = y * pic.w + x;
      if (map) { out[k] = map[pic.indices[o]]; continue; }
      var px = overWhite(pic.rgba[o * 4], pic.rgba[o * 4 + 1], pic.rgba[o * 4 + 2], pic.rgba[o * 4 + 3]);
      var rgb = (px[0] << 16) | (px[1] << 8) | px[2];
      if (rgb !== lastRgb) { last = nearest(p, px[0], px[1], px[2]); lastRgb = rgb; }
      out[k] = last;
    }
    return {bytes: out, note: note};
  }

  // --- PNG, read as the converters read it ----------------------------------------------
  // The header is judged before anything is decoded, and only the rows kept
  // (the top-left 320 x 200) are decoded, streamed from the file: a small
  // file that claims a huge picture costs nothing.  The same limits as the
  // converters: sides up to 16384; an interlaced picture spreads its rows
  // over the whole file, so one of more than 4,194,304 pixels, or whose kept
  // rows at full width pass 1,048,576 pixels, is refused from its header.
  var PNG_MAX_SIDE = 16384, PNG_MAX_KEPT_PIXELS = 1 << 20, PNG_MAX_INTERLACED_PIXELS = 1 << 22;
  var CRC_TABLE = (function() {
    var t = new Int32Array(256);
    for (var n = 0; n < 256; n++) {
      var c = n;
      for (var k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
      t[n] = c;
    }
    return t;
  })();
  function crc32(crc, bytes) {
    for (var i = 0; i < bytes.length; i++) crc = CRC_TABLE[(crc ^ bytes[i]) & 0xFF] ^ (crc >>> 8);
    return crc;
  }

  // A file read in pieces, in order.
  function FileBytes(file) {
    this.file = file;
    this.pos = 0;
    this.buf = new Uint8Array(0);
    this.at = 0;
  }
  // The next n bytes; at the file's end fewer with `upTo`, else it throws.
  FileBytes.prototype.read = async function(n, upTo) {
    var out = new Uint8Array(n), got = 0;
    while (got < n) {
      if (this.at === this.buf.length) {
        if (this.pos >= this.file.size) {
          if (upTo) return out.subarray(0, got);
          throw new Error('the file ends early');
        }
        var end = Math.min(this.file.size, this.pos + Math.max(65536, Math.min(n - got, 1 << 20)));
        this.buf = new Uint8Array(await this.file.slice(this.pos, end).arrayBuffer());
        this.pos = end;
        this.at = 0;
      }
      var take = Math.min(n - got, this.buf.length - this.at);
      out.set(this.buf.subarray(this.at, this.at + take), got);
      this.at += take;
      got += take;
    }
    return out;
  };

  function be32(b, o) { return ((b[o] << 24) | (b[o + 1] << 16) | (b[o + 2] << 8) | b[o + 3]) >>> 0; }

  // The header's checks; returns the picture's description or throws.
  // Cropped ("crop"), only the rows kept are decoded; scaled to fit
  // ("fit"), the whole picture is, as long as its data inflated is no more
  // than MAX_DECODED.
  function judgeHeader(h, mode) {
    var w = be32(h, 0), ht = be32(h, 4), depth = h[8], type = h[9], interlace = h[12];
    var depths = {0: [1, 2, 4, 8, 16], 2: [8, 16], 3: [1, 2, 4, 8], 4: [8, 16], 6: [8, 16]}[type];
    if (!depths || depths.indexOf(depth) < 0 || h[10] !== 0 || h[11] !== 0 || interlace > 1) {
      throw new Error('its header is damaged');
    }
    if (w === 0 || ht === 0) throw new Error('its header is damaged');
    if (w > PNG_MAX_SIDE || ht > PNG_MAX_SIDE) {
      throw new Error('the picture is ' + w + ' x ' + ht + ', larger than ' + PNG_MAX_SIDE + ' pixels a side');
    }
    var channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[type];
    var fit = mode === 'fit';
    var keptW = fit ? w : Math.min(w, CANVAS_W), keptH = fit ? ht : Math.min(ht, SCREEN_H);
    if (fit) {
      var data = ht * (Math.ceil(w * channels * depth / 8) + 1);
      if (data > MAX_DECODED) {
        throw new Error('the picture is ' + w + ' x ' + ht + ': scaling it would decode ' + mb(data) +
                        ', more than the page allows (' + mb(MAX_DECODED) + '); crop it instead, or make it ' +
                        'smaller first');
      }
    } else if (interlace && (w * ht > PNG_MAX_INTERLACED_PIXELS || w * keptH > PNG_MAX_KEPT_PIXELS)) {
      throw new Error('the picture is ' + w + ' x ' + ht + ' and interlaced: too large to crop cheaply ' +
                      '(save it without interlacing)');
    }
    return {w: w, h: ht, depth: depth, type: type, interlace: interlace, channels: channels,
            keptW: keptW, keptH: keptH, bits: channels * depth, fit: fit};
  }

  // Reads the kept part of a PNG file: {w, h (kept), fileW, fileH, rgba or
  // indices and palette}.  Throws with the reason.
  async function readPng(file, mode) {
    var src = new FileBytes(file);
    var sig = await src.read(8);
    var SIG = [137, 80, 78, 71, 13, 10, 26, 10];
    for (var i = 0; i < 8; i++) if (sig[i] !== SIG[i]) throw new Error('it is not a PNG file');
    var hdr = null, plte = null, trns = null, dec = null, first = true;
    // The file may end, or its data, once the kept rows are in.
    var ended = async function(why) {
      if (dec && await dec.finish()) return dec.picture();
      throw new Error(why);
    };
    for (;;) {
      var head = await src.read(8, true);
      if (head.length < 8) return ended('the file ends early');
      var len = be32(head, 0), type = String.fromCharCode(head[4], head[5], head[6], head[7]);
      if (len > 0x7FFFFFFF) throw new Error('a chunk is damaged');
      if (first && type !== 'IHDR') throw new Error('it does not begin with its header');
      first = false;
      var crc = crc32(-1, head.subarray(4, 8));
      var keep = type === 'IHDR' || type === 'PLTE' || type === 'tRNS' || type === 'IDAT';
      if ((type === 'PLTE' || type === 'tRNS') && len > 1024) throw new Error('its palette is damaged');
      if (type === 'IEND') return ended('its picture data ends early');
      var data = null;
      if (keep) {
        data = await src.read(len, type === 'IDAT');
        if (data.length < len) {
          if (!dec) dec = new PngRows(hdr, plte, trns);
          await dec.add(data);
          return ended('the file ends early');
        }
        crc = crc32(crc, data);
      } else {
        for (var left = len; left > 0;) {   // skipped, only checked
          var piece = await src.read(Math.min(left, 1 << 20));
          crc = crc32(crc, piece);
          left -= piece.length;
        }
      }
      var want = be32(await src.read(4), 0);
      if (((crc ^ -1) >>> 0) !== want) throw new Error('it is damaged (a ' + type + ' chunk fails its check)');
      if (type === 'IHDR') {
        if (len !== 13) throw new Error('its header is damaged');
        hdr = judgeHeader(data, mode);
      } else if (type === 'PLTE') {
        plte = data;
      } else if (type === 'tRNS') {
        trns = data;
      } else if (type === 'IDAT') {
        if (hdr.type === 3 && !plte) throw new Error('its palette is missing');
        if (!dec) dec = new PngRows(hdr, plte, trns);
        if (await dec.add(data)) return dec.picture();
      }
    }
  }

  // The picture data: inflated as it comes, rows unfiltered and the kept
  // pixels taken, until the last kept row.
  function PngRows(hdr, plte, trns) {
    this.hdr = hdr;
    this.ds = new DecompressionStream('deflate');
    this.writer = this.ds.writable.getWriter();
    this.reader = this.ds.readable.getReader();
    this.writer.closed.catch(function() {});
    this.err = null;       // from the inflater
    this.failed = null;    // from the rows
    this.done = false;
    var n = hdr.fit ? 0 : hdr.keptW * hdr.keptH;
    if (hdr.fit) {
      // Each pixel of the picture adds to the one of the scaled picture it
      // falls in (over white); their mean is that pixel.
      var t = fitSize(hdr.w, hdr.h);
      this.tw = t[0];
      this.th = t[1];
      this.sums = new Float64Array(t[0] * t[1] * 4);
      this.colOf = new Int32Array(hdr.w);
      for (var x = 0; x < hdr.w; x++) this.colOf[x] = Math.floor(x * t[0] / hdr.w);
    }
    if (hdr.type === 3) {
      this.indices = hdr.fit ? null : new Uint8Array(n);
      this.palette = new Uint8Array(1024);   // an index past the palette: 0, 0, 0, 0
      for (var i = 0; i * 3 + 2 < plte.length && i < 256; i++) {
        this.palette[i * 4] = plte[i * 3];
        this.palette[i * 4 + 1] = plte[i * 3 + 1];
        this.palette[i * 4 + 2] = plte[i * 3 + 2];
        this.palette[i * 4 + 3] = trns && i < trns.length ? trns[i] : 255;
      }
    } else {
      this.rgba = hdr.fit ? null : new Uint8Array(n * 4);
    }
    this.trns = trns;
    // The passes: [x0, y0, dx, dy]; one for a picture without interlacing.
    this.passes = hdr.interlace ? [[0, 0, 8, 8], [4, 0, 8, 8], [0, 4, 4, 8], [2, 0, 4, 4], [0, 2, 2, 4],
                                   [1, 0, 2, 2], [0, 1, 1, 2]] : [[0, 0, 1, 1]];
    this.pass = -1;
    this.nextPass();
    this.pending = new Uint8Array(0);
    var self = this;
    this.pump = (async function() {
      for (;;) {
        var r = await self.reader.read();
        if (r.done) return;
        self.take(r.value);
        if (self.done) { self.reader.cancel().catch(function() {}); return; }
      }
    })().catch(function(e) { self.err = self.err || e; });
  }
  PngRows.prototype.nextPass = function() {
    var h = this.hdr;
    for (this.pass++; this.pass < this.passes.length; this.pass++) {
      var p = this.passes[this.pass];
      this.pw = Math.ceil((h.w - p[0]) / p[2]);
      this.ph = Math.ceil((h.h - p[1]) / p[3]);
      if (this.pw > 0 && this.ph > 0) break;
    }
    if (this.pass >= this.passes.length) { this.done = true; return; }
    this.rowBytes = Math.ceil(this.pw * h.bits / 8);
    this.prev = new Uint8Array(this.rowBytes);
    this.row = 0;
  };
  PngRows.prototype.take = function(bytes) {
    var buf = bytes;
    if (this.pending.length) {
      buf = new Uint8Array(this.pending.length + bytes.length);
      buf.set(this.pending);
      buf.set(bytes, this.pending.length);
    }
    var at = 0;
    while (!this.done && buf.length - at >= this.rowBytes + 1) {
      this.unfilter(buf.subarray(at, at + this.rowBytes + 1));
      at += this.rowBytes + 1;
      var p = this.passes[this.pass], y = p[1] + this.row * p[3];
      this.keepRow(y);
      this.row++;
      // Past the last kept row: the rest of this pass matters only to reach
      // the next one.
      var last = this.pass === this.passes.length - 1;
      if (this.row >= this.ph || (last && p[1] + this.row * p[3] >= this.hdr.keptH)) this.nextPass();
    }
    this.pending = buf.slice(at);
  };
  PngRows.prototype.unfilter = function(line) {
    var f = line[0], cur = line.subarray(1), prev = this.prev, bpp = Math.max(1, this.hdr.bits >> 3);
    var n = cur.length, out = new Uint8Array(n), i;
    if (f > 4) { this.failed = 'a row has an unknown filter'; this.done = true; return; }
    for (i = 0; i < n; i++) {
      var a = i >= bpp ? out[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0, x = cur[i];
      if (f === 1) x += a;
      else if (f === 2) x += b;
      else if (f === 3) x += (a + b) >> 1;
      else if (f === 4) {
        var pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
        x += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[i] = x;
    }
    this.prev = out;
  };
  // Sample i of the unfiltered row, at the file's depth.
  PngRows.prototype.sample = function(i) {
    var d = this.hdr.depth, r = this.prev;
    if (d === 8) return r[i];
    if (d === 16) return (r[i * 2] << 8) | r[i * 2 + 1];
    var perByte = 8 / d, byte = r[(i / perByte) | 0], shift = 8 - d * (1 + i % perByte);
    return (byte >> shift) & ((1 << d) - 1);
  };
  // A sample as 8 bits: low depths widened, 16 bits scaled with rounding.
  PngRows.prototype.to8 = function(v) {
    var d = this.hdr.depth;
    if (d === 8) return v;
    if (d === 16) { var hi = v >> 8, lo = v & 0xFF; return (hi + (((lo - hi + 128) * 65535) >> 24)) & 0xFF; }
    return (v * 255 / ((1 << d) - 1)) | 0;
  };
  PngRows.prototype.keepRow = function(y) {
    var h = this.hdr;
    if (y >= h.keptH) return;
    var p = this.passes[this.pass], ch = h.channels, t = this.trns;
    for (var c = 0; c < this.pw; c++) {
      var x = p[0] + c * p[2];
      if (x >= h.keptW) break;
      var o = y * h.keptW + x;
      if (h.type === 3) {
        var v = this.sample(c);
        if (!h.fit) { this.indices[o] = v; continue; }
        this.addFit(x, y, this.palette[v * 4], this.palette[v * 4 + 1], this.palette[v * 4 + 2], this.palette[v * 4 + 3]);
        continue;
      }
      var s0 = this.sample(c * ch), r, g, b, a = 255;
      if (h.type === 0 || h.type === 4) {
        r = g = b = this.to8(s0);
        if (h.type === 4) a = this.to8(this.sample(c * ch + 1));
        else if (t && t.length >= 2 && s0 === ((t[0] << 8) | t[1])) a = 0;
      } else {
        var s1 = this.sample(c * ch + 1), s2 = this.sample(c * ch + 2);
        r = this.to8(s0);
        g = this.to8(s1);
        b = this.to8(s2);
        if (h.type === 6) a = this.to8(this.sample(c * ch + 3));
        else if (t && t.length >= 6 && s0 === ((t[0] << 8) | t[1]) && s1 === ((t[2] << 8) | t[3]) &&
                 s2 === ((t[4] << 8) | t[5])) a = 0;
      }
      if (h.fit) this.addFit(x, y, r, g, b, a);
      else this.rgba.set([r, g, b, a], o * 4);
    }
  };
  PngRows.prototype.addFit = function(x, y, r, g, b, a) {
    var s = this.sums, o = ((Math.floor(y * this.th / this.hdr.h)) * this.tw + this.colOf[x]) * 4;
    var c = a === 255 ? [r, g, b] : overWhite(r, g, b, a);
    s[o] += c[0];
    s[o + 1] += c[1];
    s[o + 2] += c[2];
    s[o + 3] += 1;
  };
  // Feeds compressed bytes; true once every kept row is in.  They go to
  // the inflater a little at a time (a piece inflates to a thousand times
  // its size at most), each once the rows of the one before are taken: a
  // small file of a huge picture never has more of it inflated at once than
  // a few megabytes, and nothing past the rows kept.
  var INFLATE_PIECE = 2048;
  PngRows.prototype.add = async function(bytes) {
    if (this.failed) throw new Error('it is damaged (' + this.failed + ')');
    if (this.done) return true;
    try {
      for (var at = 0; at < bytes.length && !this.done && !this.failed && !this.err; at += INFLATE_PIECE) {
        await this.writer.ready;
        var self = this;
        await Promise.race([this.writer.write(bytes.subarray(at, at + INFLATE_PIECE)).catch(function(e) {
          if (!self.done) throw e;   // (a stream closed once the rows are in)
        }), this.pump]);
      }
      // Let the last rows through before the next chunk is read.
      await Promise.race([this.pump, new Promise(function(r) { setTimeout(r, 0); })]);
    } catch (e) {
      this.err = this.err || e;
    }
    if (this.failed) throw new Error('it is damaged (' + this.failed + ')');
    if (this.err) throw new Error('it is damaged (' + this.err.message + ')');
    if (this.done) {
      this.writer.abort().catch(function() {});
      return true;
    }
    return false;
  };
  // No more data: true if every kept row came in.
  PngRows.prototype.finish = async function() {
    if (!this.done) {
      try { await this.writer.close(); } catch (e) { /* a stream cut short */ }
      await this.pump;
    }
    if (this.failed) throw new Error('it is damaged (' + this.failed + ')');
    return this.done;
  };
  PngRows.prototype.picture = function() {
    var h = this.hdr;
    if (h.fit) {
      var n = this.tw * this.th, s = this.sums, rgba = new Uint8Array(n * 4);
      for (var i = 0; i < n; i++) {
        var k = s[i * 4 + 3] || 1;
        rgba[i * 4] = Math.round(s[i * 4] / k);
        rgba[i * 4 + 1] = Math.round(s[i * 4 + 1] / k);
        rgba[i * 4 + 2] = Math.round(s[i * 4 + 2] / k);
        rgba[i * 4 + 3] = 255;
      }
      return {w: this.tw, h: this.th, fileW: h.w, fileH: h.h, rgba: rgba, indices: null, palette: null, fitted: true};
    }
    return {w: h.keptW, h: h.keptH, fileW: h.w, fileH: h.h, rgba: this.rgba || null,
            indices: this.indices || null, palette: this.palette || null};
  };

  // The editor's prompt takes 1 to 8 characters from '0' to 'z'.
  function validName(n) {
    if (n.length < 1 || n.length > 8) return false;
    for (var i = 0; i < n.length; i++) {
      var c = n.charCodeAt(i);
      if (c < 48 || c > 122) return false;
    }
    return true;
  }
  // A canvas name from a file's name: its first 8 characters the prompt
  // takes, its extension left out ("Screenshot_20270103-101010.png" gives
  // "Screensh", "my pic.png" "mypic"); "" when it has none.
  function nameFrom(fileName) {
    var base = fileName.replace(/\.[A-Za-z0-9]{1,5}$/, ''), out = '';
    for (var i = 0; i < base.length && out.length < 8; i++) {
      var c = base.charCodeAt(i);
      if (c >= 48 && c <= 122) out += base[i];
    }
    return out;
  }
  var NAME_RULE = 'A canvas name is 1 to 8 characters the editor can type (digits, letters and ' +
                  ': ; < = > ? @ [ \\ ] ^ _ `).';

  // What a file is, from its first bytes.
  async function sniff(file) {
    var b = new Uint8Array(await file.slice(0, 16).arrayBuffer());
    var at = function(o, text) {
      for (var i = 0; i < text.length; i++) if (b[o + i] !== text.charCodeAt(i)) return false;
      return true;
    };
    if (b[0] === 137 && at(1, 'PNG')) return 'png';
    if (b[0] === 0xFF && b[1] === 0xD8 && b[2] === 0xFF) return 'jpeg';
    if (at(0, 'GIF8')) return 'a GIF picture';
    if (at(0, 'BM')) return 'a BMP picture';
    if (at(0, 'RIFF') && at(8, 'WEBP')) return 'a WebP picture';
    if (at(4, 'ftyp') && (at(8, 'heic') || at(8, 'heix') || at(8, 'mif1') || at(8, 'avif'))) return 'a HEIF or AVIF picture';
    if (at(0, 'II*\0') || at(0, 'MM\0*')) return 'a TIFF picture';
    return null;
  }

  // A JPEG's size from its frame header: [w, h], or null.
  async function jpegSize(file) {
    var src = new FileBytes(file);
    await src.read(2);
    for (var n = 0; n < 1000; n++) {
      var m = await src.read(2, true);
      if (m.length < 2 || m[0] !== 0xFF) return null;
      var t = m[1];
      if (t === 0xFF) { src.at--; continue; }   // fill bytes
      if (t === 0xD8 || (t >= 0xD0 && t <= 0xD7) || t === 0x01) continue;
      var lb = await src.read(2, true);
      if (lb.length < 2) return null;
      var len = (lb[0] << 8) | lb[1];
      if (len < 2) return null;
      var body = await src.read(len - 2, true);
      if (body.length < len - 2) return null;
      if (t >= 0xC0 && t <= 0xCF && t !== 0xC4 && t !== 0xC8 && t !== 0xCC) {
        return body.length >= 5 ? [(body[3] << 8) | body[4], (body[1] << 8) | body[2]] : null;
      }
    }
    return null;
  }

  // What scaling may cost: the picture's data decoded, or its pixels in
  // the browser's decoder, at most this many bytes.
  var MAX_DECODED = 64 << 20;
  function mb(n) { return Math.round(n / (1 << 20)).toLocaleString('en') + ' MB'; }

  // The scaled picture's size: the canvas's at most, the picture's shape.
  function fitSize(w, h) {
    var s = Math.min(CANVAS_W / w, CANVAS_H / h);
    return [Math.max(1, Math.min(CANVAS_W, Math.round(w * s))), Math.max(1, Math.min(CANVAS_H, Math.round(h * s)))];
  }

  // A JPEG as a picture readPng would give: cropped to its top left (as a
  // PNG is) or scaled to fit the canvas.
  async function readJpeg(file, size, mode) {
    if (size && size[0] * size[1] * 4 > MAX_DECODED) {
      throw new Error('the picture is ' + size[0] + ' x ' + size[1] + ': decoding it would take ' +
                      mb(size[0] * size[1] * 4) + ', more than the page allows (' + mb(MAX_DECODED) + ')');
    }
    var bmp;
    try { bmp = await createImageBitmap(file); } catch (e) { throw new Error('the browser cannot decode it'); }
    var w = bmp.width, h = bmp.height, c = document.createElement('canvas'), pic;
    var ctx;
    if (mode === 'fit') {
      var t = fitSize(w, h);
      c.width = t[0];
      c.height = t[1];
      ctx = c.getContext('2d');
      ctx.imageSmoothingEnabled = true;
      ctx.imageSmoothingQuality = 'high';
      ctx.drawImage(bmp, 0, 0, t[0], t[1]);
      pic = {w: t[0], h: t[1], fileW: w, fileH: h, fitted: true};
    } else {
      var kw = Math.min(w, CANVAS_W), kh = Math.min(h, SCREEN_H);
      c.width = kw;
      c.height = kh;
      ctx = c.getContext('2d');
      ctx.drawImage(bmp, 0, 0);
      pic = {w: kw, h: kh, fileW: w, fileH: h};
    }
    if (bmp.close) bmp.close();
    pic.rgba = new Uint8Array(ctx.getImageData(0, 0, c.width, c.height).data.buffer);
    pic.indices = pic.palette = null;
    return pic;
  }

  // The form that asks for the canvas's name (and, for a picture larger
  // than the canvas, fit or crop) before an upload is kept.  Resolves
  // {name, mode} or null (cancelled); `check(name, mode)` returns a reason
  // to stay (the form then shows it) or null.
  var form = $('keep'), formBusy = Promise.resolve();
  function ask(what, name, modes, mode, check) {
    var run = function() {
      return new Promise(function(resolve) {
        $('keep-what').textContent = what;
        $('keep-name').value = name;
        $('keep-modes').hidden = !modes;
        form.querySelectorAll('input[name=keep-mode]').forEach(function(r) { r.checked = r.value === mode; });
        form.hidden = false;
        $('files').hidden = false;
        var done = function(v) {
          form.hidden = true;
          form.onsubmit = null;
          $('keep-cancel').onclick = null;
          resolve(v);
        };
        form.onsubmit = function(e) {
          e.preventDefault();
          var n = $('keep-name').value.trim(), m = form.querySelector('input[name=keep-mode]:checked');
          var why = check(n, m ? m.value : mode);
          if (why) { say(why, false); return; }
          say('', true);
          done({name: n, mode: m ? m.value : mode});
        };
        $('keep-cancel').onclick = function() { done(null); };
        $('keep-name').focus();
      });
    };
    formBusy = formBusy.then(run, run);
    return formBusy;
  }

  async function upload(file) {
    var no = file.name + ': not uploaded. ';
    var kind;
    try { kind = await sniff(file); } catch (e) { return no + 'The browser could not read it (' + e.message + ').'; }
    var picture = kind === 'png' || kind === 'jpeg' || /\.(png|jpe?g)$/i.test(file.name);
    if (kind && kind !== 'png' && kind !== 'jpeg') {
      return no + 'It is ' + kind + ', not a PNG: the page takes PNG and JPEG pictures and .NSI canvas files ' +
             '(save it as a PNG first).';
    }
    var w = 0, h = 0, size = null;
    if (picture && kind === 'png') {
      var head = new Uint8Array(await file.slice(0, 29).arrayBuffer());
      if (head.length === 29 && String.fromCharCode(head[12], head[13], head[14], head[15]) === 'IHDR') {
        w = be32(head, 16);
        h = be32(head, 20);
      }
    } else if (picture && kind === 'jpeg') {
      size = await jpegSize(file).catch(function() { return null; });
      if (size) { w = size[0]; h = size[1]; }
    } else if (!picture && file.size !== CANVAS_BYTES) {
      // Judged by its size before anything is read.
      return no + 'It has ' + file.size.toLocaleString('en') + ' bytes; a canvas file has ' +
             CANVAS_BYTES.toLocaleString('en') + '.';
    }
    var base = file.name.replace(/\.(nsi|png|jpe?g)$/i, '');
    var name = validName(base) ? base : nameFrom(file.name);
    var larger = w > CANVAS_W || h > CANVAS_H;
    // Fit is offered first for a larger picture but a whole screen (whose
    // canvas rows are what a crop keeps); one no larger is taken as it is.
    var mode = larger && !(w === CANVAS_W && h === SCREEN_H) ? 'fit' : 'crop';
    var taken = function(n) { return Module.storage.exists(n + '.NSI'); };
    if (!validName(base) || taken(name) || larger) {
      var what = file.name + (larger ? ' (' + w + ' x ' + h + ', larger than the canvas, 320 x 164)' : '') +
                 (validName(base) ? '' : ': its name is not one the editor can type, so it gets this one') +
                 (taken(name) ? ': a canvas of this name is saved already' : '') + '.';
      var got = await ask(what, name, larger, mode, function(n) {
        if (!validName(n)) return file.name + ': not uploaded yet. ' + NAME_RULE + ' Change the name and keep it.';
        if (taken(n)) return file.name + ': not uploaded yet. A canvas named ' + n + '.NSI is saved already: ' +
                             'choose another name to keep both.';
        return null;
      });
      if (!got) return no + 'Cancelled.';
      name = got.name;
      mode = got.mode;
    }
    var target = name + '.NSI';
    var made;
    try {
      if (kind === 'jpeg') {
        made = pictureToNsi(await readJpeg(file, size, mode), mode);
      } else if (picture) {
        made = pictureToNsi(await readPng(file, mode), mode);
      } else {
        made = {bytes: new Uint8Array(await file.arrayBuffer()), note: ''};
      }
    } catch (e) {
      return no + (picture ? 'It is not a ' + (kind === 'jpeg' ? 'JPEG' : 'PNG') + ' picture the page can read: ' +
                   e.message + '.' : 'The browser could not read it (' + e.message + ').');
    }
    if (taken(name)) return no + 'A canvas named ' + target + ' was saved meanwhile.';
    var ok = await Module.storage.put(target, made.bytes);
    if (ok) {
      return {ok: file.name + ' is saved as ' + target + made.note + '. Load it in the editor with the name ' +
                  name + '.'};
    }
    if (Module.storage.state === 'denied') {
      return {ok: file.name + ' is in the editor\'s folder as ' + target + ' for this visit only: the browser ' +
                  'does not allow its storage.'};
    }
    if (Module.storage.state === 'full') {
      return no + 'The browser\'s storage is full: delete files or canvases to make room.';
    }
    return no + 'The browser refused to store it.';
  }

  $('upload').addEventListener('change', function(e) {
    var list = Array.prototype.slice.call(e.target.files);
    e.target.value = '';
    e.target.blur();
    var texts = [], allOk = true;
    list.reduce(function(p, f) {
      return p.then(function() { return upload(f); }).then(function(r) {
        if (r && r.ok) texts.push(r.ok);
        else { texts.push(r); allOk = false; }
      }, function(err) { texts.push(f.name + ': not uploaded. ' + err.message); allOk = false; });
    }, Promise.resolve()).then(function() { say(texts.join('\n'), allOk); refresh(); });
  });

  function button(text, title, action) {
    var b = document.createElement('button');
    b.type = 'button';
    b.textContent = text;
    b.title = title;
    b.addEventListener('click', function(e) { e.currentTarget.blur(); action(); });
    return b;
  }

  // The list shows what the storage holds (for a visit without storage,
  // what the folder holds for the visit).
  function refresh() {
    if (!Module.storage) return;
    var ul = $('file-list'), names = Module.storage.list().filter(function(n) { return /\.NSI$/i.test(n); });
    ul.textContent = '';
    names.forEach(function(n) {
      var li = document.createElement('li');
      var s = document.createElement('span');
      s.className = 'name';
      s.textContent = n;
      li.appendChild(s);
      li.appendChild(button('.NSI', 'Download ' + n, function() {
        Module.download(new Blob([Module.storage.read(n)], {type: 'application/octet-stream'}), n);
      }));
      li.appendChild(button('PNG', 'Download ' + n + ' as a PNG picture', function() {
        nsiToPng(Module.storage.read(n)).then(function(blob) { Module.download(blob, n.replace(/\.NSI$/i, '') + '.png'); });
      }));
      ul.appendChild(li);
    });
    $('no-files').hidden = names.length > 0;
  }

  // The storage's news: `ok` false when the browser refused to keep a save
  // or the storage could not be read (the storage's state says why: "full",
  // "denied" or "refused"); `what` is "mounted", "saved" or "changed"
  // (another tab saved).
  Module.onStorageChanged = function(ok, what) {
    $('files').hidden = false;
    var state = Module.storage.state;
    if (!ok && state === 'denied') {
      say('The browser does not allow its storage: canvases saved now last only until the page is closed.', false);
    } else if (!ok && state === 'full' && what === 'mounted') {
      say('The browser\'s storage is full: the canvases listed are the ones it keeps, but new saves are refused ' +
          'until there is room (delete files or free disk space).', false);
    } else if (!ok && state === 'full') {
      say('The browser\'s storage is full: the last save was not kept (the editor said "Save failed!"). Make room ' +
          '(delete files or free disk space) and save again. The canvases listed are the ones kept.', false);
    } else if (!ok) {
      say('The browser refused to keep the last save; the canvases listed are the ones kept.', false);
    } else if (what === 'saved') {
      clearFailure();
    }
    refresh();
  };
  // The program has read a canvas.
  Module.onStorageRead = clearFailure;
})();
