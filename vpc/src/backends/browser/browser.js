// The browser backend's side in the page: emscripten JS libraries, each
// linked with --js-library (the page takes every .js file of this folder).
// browser.cpp is the other side.
//
//   browser.js  drawing frames into the <canvas>, screenshots, sleeping
//               until a deadline or the next input, the input queue, the
//               program's environment from the page, its start and end
//   input.js    the input listeners (keyboard, mouse, touch and pen, the
//               page's on-screen keys and typed text, gamepads once the
//               program uses the game port)
//   sound.js    the machine's sound output played through Web Audio
//   storage.js  the storage folder kept in IndexedDB
//
// The program's stack is suspended (Asyncify) in tv_browser_sleep,
// tv_browser_yield and the storage calls; nothing here calls into the
// program while it is suspended: listeners only queue, and wake the sleeper.

mergeInto(LibraryManager.library, {
  $TV__deps: ['$FS', '$ENV'],
  // The environment the page gives the program (Module.environment, from
  // the page's address), in place before the C library reads it at start.
  $TV__postset: 'TV.setEnvironment();',
  $TV: {
    queue: [],
    wake: null,
    canvas: null,
    ctx: null,
    image: null,
    shots: 0,
    ended: false,
    channel: null,

    setEnvironment: function() {
      var env = Module['environment'];
      if (!env) return;
      Object.keys(env).forEach(function(k) { ENV[k] = String(env[k]); });
    },

    // Queues an input record [kind, a, b, c, d] and wakes a sleeping program.
    // Motion alone does not wake a program that sleeps only until the next
    // frame's edge: it is delivered then, before the program can look.
    push: function(record) {
      var q = TV.queue;
      // Motion only matters where it ends up.
      var motion = record[0] === 2;
      if (motion && q.length && q[q.length - 1][0] === 2) q[q.length - 1] = record;
      else q.push(record);
      if (TV.wake && !(motion && TV.wakeAt - performance.now() < TV.FRAME_MS)) TV.wake();
    },
    wakeAt: 0,        // when the sleeping program wakes by itself
    FRAME_MS: 1000 / 70,

    toggleFullscreen: function() {
      var el = Module['fullscreenElement'] || TV.canvas.parentElement || TV.canvas;
      if (document.fullscreenElement) document.exitFullscreen().catch(function() {});
      else if (el.requestFullscreen) el.requestFullscreen().catch(function() {});
    },

    download: function(blob, name) {
      var a = document.createElement('a');
      a.href = URL.createObjectURL(blob);
      a.download = name;
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(function() { URL.revokeObjectURL(a.href); }, 60000);
    },
  },

  tv_browser_start__deps: ['$TV', '$TVInput', '$TVSound'],
  tv_browser_start: function(selector) {
    var c = document.querySelector(UTF8ToString(selector));
    if (!c) throw new Error('no canvas ' + UTF8ToString(selector));
    TV.canvas = c;
    TV.ctx = c.getContext('2d', {alpha: false});
    TVInput.listen();
    TVSound.listenAudio();
    Module['toggleFullscreen'] = TV.toggleFullscreen;
    Module['download'] = TV.download;
    TVInput.publish();
  },

  tv_browser_take_event__deps: ['$TV'],
  tv_browser_take_event: function(ptr) {
    var e = TV.queue.shift();
    if (!e) return 0;
    for (var i = 0; i < 5; i++) HEAP32[(ptr >> 2) + i] = e[i] | 0;
    return 1;
  },

  tv_browser_sleep__deps: ['$TV', '$TVInput'],
  tv_browser_sleep: function(ms) {
    return Asyncify.handleSleep(function(wakeUp) {
      var timer = 0;
      var go = function() {
        if (TV.wake !== go) return;
        TV.wake = null;
        clearTimeout(timer);
        wakeUp();
      };
      TV.wake = go;
      // Whole milliseconds, rounded up: the timer's own rounding would
      // otherwise wake the program just before the deadline, to spin.
      timer = setTimeout(go, Math.ceil(ms));
      TV.wakeAt = performance.now() + ms;
      // For a while after a touch begins the browser holds timers back (it
      // waits to see whether the touch scrolls), for up to a tenth of a
      // second: the display's frames wake the program meanwhile, so that it
      // sees the touch in time.
      if (TVInput.contact || performance.now() - TVInput.lastTouch < 200) requestAnimationFrame(go);
    });
  },

  tv_browser_yield__deps: ['$TV'],
  tv_browser_yield: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      if (!TV.channel) TV.channel = new MessageChannel();
      TV.channel.port1.onmessage = function() { wakeUp(); };
      TV.channel.port2.postMessage(0);
    });
  },

  tv_browser_present__deps: ['$TV'],
  tv_browser_present: function(ptr, w, h, x, y, dw, dh) {
    var c = TV.canvas;
    if (c.width !== w || c.height !== h) {
      c.width = w;
      c.height = h;
      TV.images = null;
      x = y = 0;
      dw = w;
      dh = h;
      if (Module['onScreenSize']) Module['onScreenSize'](w, h);
    }
    // One picture object for each of the backend's two frame buffers.
    var imgs = TV.images || (TV.images = []);
    var img = null;
    for (var i = 0; i < imgs.length; i++) {
      if (imgs[i].data.buffer === HEAPU8.buffer && imgs[i].data.byteOffset === ptr && imgs[i].width === w &&
          imgs[i].height === h) img = imgs[i];
    }
    if (!img) {
      img = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, ptr, w * h * 4), w, h);
      imgs.unshift(img);
      imgs.length = Math.min(imgs.length, 2);
    }
    TV.ctx.putImageData(img, 0, 0, x, y, dw, dh);
  },

  // The screenshot as the monitor shows it, 640 x 480 whatever the frame's
  // size, sharply scaled: capture pixel (X, Y) shows frame pixel
  // (floor(X * w / 640), floor(Y * h / 480)).  The page's option
  // Module.captureRaw keeps the frame's own pixels.
  tv_browser_screenshot__deps: ['$TV'],
  tv_browser_screenshot: function(ptr, w, h) {
    var W = Module['captureRaw'] ? w : 640, H = Module['captureRaw'] ? h : 480;
    var src = new Uint32Array(HEAPU8.buffer, ptr, w * h), out = new Uint32Array(W * H);
    var cols = new Int32Array(W);
    for (var X = 0; X < W; X++) cols[X] = Math.floor(X * w / W);
    for (var Y = 0; Y < H; Y++) {
      var row = Math.floor(Y * h / H) * w, o = Y * W;
      for (var x = 0; x < W; x++) out[o + x] = src[row + cols[x]];
    }
    var c = document.createElement('canvas');
    c.width = W;
    c.height = H;
    c.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(out.buffer), W, H), 0, 0);
    var name = 'tintorvanel-' + String(++TV.shots).padStart(4, '0') + '.png';
    c.toBlob(function(blob) { if (blob) TV.download(blob, name); }, 'image/png');
  },

  // A line the program says to its watcher (vpc::console_note), on the
  // page's status line until the page next says how it runs.
  tv_browser_note: function(text) {
    if (Module['setStatus']) Module['setStatus'](UTF8ToString(text));
  },

  // A tap on the screen was given to the program as a key (a scan code);
  // the page may watch: Module.onTapKey(scan).
  tv_browser_tap_key: function(scan) {
    if (Module['onTapKey']) Module['onTapKey'](scan);
  },

  tv_browser_ended__deps: ['$TV'],
  tv_browser_ended: function(status) {
    TV.ended = true;
    if (TV.wake) TV.wake = null;
    if (Module['onProgramEnded']) Module['onProgramEnded'](status);
  },
});
