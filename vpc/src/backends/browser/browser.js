// The browser backend's side in the page (an emscripten JS library, linked
// with --js-library): the input listeners and their queue (keyboard, mouse,
// touch and pen, the page's on-screen keys and typed text, gamepads once the
// program uses the game port), sleeping until a deadline or the next input,
// drawing frames into the <canvas>, screenshots, the program's environment
// from the page, the storage folder kept in IndexedDB, and the sound card's
// output played through Web Audio.  browser.cpp is the other side.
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
    held: 0,           // mouse buttons held down over the screen, a bit each
    hostKeys: {},      // host keys down, whose release the program must not see
    shots: 0,
    pads: false,       // a gamepad has been announced
    padsWatched: false,   // the program has used the game port
    locks: 0,          // the host's lock keys, as last reported
    named: {},         // key names (as scripts name them) to {scan, shift}
    // Touch and pen as the mouse: the pointer that paints (the first finger
    // or the pen), the other fingers down, and the button held for them.
    contact: null,     // {id, right}: right for a pen's barrel button or eraser
    at: {clientX: 0, clientY: 0},   // where the contact was last seen
    others: {},        // pointerId: true for the other fingers down
    touchButton: -1,   // the button held for touch or pen (-1 none)
    touchRight: false, // the page's toggle: touches are the right button
    lastTouch: -1e9,   // when touch or pen was last used (for compatibility mouse events)
    ended: false,
    channel: null,
    // KeyboardEvent.code to the PC scan code (set 1); 0x100 marks the gray
    // navigation keys, which share their codes with the keypad.
    keys: {
      Escape: 0x01, Digit1: 0x02, Digit2: 0x03, Digit3: 0x04, Digit4: 0x05, Digit5: 0x06,
      Digit6: 0x07, Digit7: 0x08, Digit8: 0x09, Digit9: 0x0A, Digit0: 0x0B, Minus: 0x0C,
      Equal: 0x0D, Backspace: 0x0E, Tab: 0x0F, KeyQ: 0x10, KeyW: 0x11, KeyE: 0x12, KeyR: 0x13,
      KeyT: 0x14, KeyY: 0x15, KeyU: 0x16, KeyI: 0x17, KeyO: 0x18, KeyP: 0x19, BracketLeft: 0x1A,
      BracketRight: 0x1B, Enter: 0x1C, NumpadEnter: 0x1C, ControlLeft: 0x1D, ControlRight: 0x1D,
      KeyA: 0x1E, KeyS: 0x1F, KeyD: 0x20, KeyF: 0x21, KeyG: 0x22, KeyH: 0x23, KeyJ: 0x24,
      KeyK: 0x25, KeyL: 0x26, Semicolon: 0x27, Quote: 0x28, Backquote: 0x29, ShiftLeft: 0x2A,
      Backslash: 0x2B, KeyZ: 0x2C, KeyX: 0x2D, KeyC: 0x2E, KeyV: 0x2F, KeyB: 0x30, KeyN: 0x31,
      KeyM: 0x32, Comma: 0x33, Period: 0x34, Slash: 0x35, NumpadDivide: 0x35, ShiftRight: 0x36,
      NumpadMultiply: 0x37, AltLeft: 0x38, AltRight: 0x38, Space: 0x39, CapsLock: 0x3A,
      F1: 0x3B, F2: 0x3C, F3: 0x3D, F4: 0x3E, F5: 0x3F, F6: 0x40, F7: 0x41, F8: 0x42, F9: 0x43,
      F10: 0x44, NumLock: 0x45, ScrollLock: 0x46, Numpad7: 0x47, Numpad8: 0x48, Numpad9: 0x49,
      NumpadSubtract: 0x4A, Numpad4: 0x4B, Numpad5: 0x4C, Numpad6: 0x4D, NumpadAdd: 0x4E,
      Numpad1: 0x4F, Numpad2: 0x50, Numpad3: 0x51, Numpad0: 0x52, NumpadDecimal: 0x53,
      IntlBackslash: 0x56, Home: 0x147, ArrowUp: 0x148, PageUp: 0x149, ArrowLeft: 0x14B,
      ArrowRight: 0x14D, End: 0x14F, ArrowDown: 0x150, PageDown: 0x151, Insert: 0x152,
      Delete: 0x153,
    },

    // --- sound ------------------------------------------------------------------
    // The AudioContext is made (or resumed) by the first key, tap or click,
    // as browsers require; sound that comes before is dropped.  The card's
    // samples are taken to the context's rate here (linearly, continuing
    // from one block to the next), so that the buffers of a run join sample
    // for sample, and each is scheduled right after the one before, a lead
    // ahead of the context's clock when a run begins or the schedule has
    // fallen behind.  A schedule that runs too far ahead (the clocks drift
    // apart) drops what comes until it is back within reach.
    //
    // A running context costs the browser a few points of a core even when
    // silent (its audio service renders every few milliseconds), so the
    // context is suspended ("parked") once nothing has sounded for `rest`
    // seconds (or been made to sound since the key that made it).  The next
    // run resumes it: its blocks wait (in `held`) until the context runs, a
    // few milliseconds, then begin the run as usual.
    audio: {
      ctx: null,
      running: false,      // a run of sound is scheduled
      next: 0,             // the context's time where the next buffer goes
      pending: [],         // the card's samples not yet taken, from the last one used
      phase: 0,            // place between pending[0] and pending[1]
      lead: 0.022,         // s
      first: false,        // the next buffer begins a run
      most: 0.25,          // s ahead at most
      rest: 2,             // s of silence before the context is parked
      parked: false,       // suspended by the page (not by the browser)
      held: null,          // blocks come while it resumes: [{y, startMs, periodNs, ends}]
      parkTimer: 0,
      resumedAt: 0,        // performance.now() when the context last resumed
    },

    startAudio: function() {
      var a = TV.audio;
      try {
        if (!a.ctx) {
          var C = window.AudioContext || window.webkitAudioContext;
          if (!C) return;
          a.ctx = new C({latencyHint: 'interactive'});
          Module['audioContext'] = a.ctx;
        }
        if (a.ctx.state === 'suspended' && !a.parked && !a.held) a.ctx.resume();
        TV.parkLater();
      } catch (e) { /* no sound on this page */ }
    },

    // Parks the context once `rest` seconds have passed with nothing
    // scheduled to sound (checked again then: a run may have begun).
    parkLater: function() {
      var a = TV.audio;
      clearTimeout(a.parkTimer);
      a.parkTimer = setTimeout(function() {
        if (!a.ctx || a.parked || a.held || a.ctx.state !== 'running') return;
        if (a.running || a.next > a.ctx.currentTime) return TV.parkLater();
        a.parked = true;
        a.ctx.suspend().catch(function() {});
      }, a.rest * 1000);
    },

    // A block of the card's output (unsigned 8-bit samples `y`, a copy).
    soundBlock: function(y, startMs, periodNs, ends) {
      var a = TV.audio;
      if (a.held) {
        a.held.push({y: y, startMs: startMs, periodNs: periodNs, ends: ends});
        return;
      }
      if (a.ctx && a.parked) {
        // The context resumes; the run begins once it runs.
        a.parked = false;
        a.held = [{y: y, startMs: startMs, periodNs: periodNs, ends: ends}];
        var go = function() {
          var held = a.held || [];
          a.held = null;
          if (a.ctx.state !== 'running') return;   // refused: dropped, as before a key
          a.resumedAt = performance.now();
          held.forEach(function(b) { TV.soundBlock(b.y, b.startMs, b.periodNs, b.ends); });
        };
        a.ctx.resume().then(go, go);
        return;
      }
      if (!a.ctx || a.ctx.state !== 'running') {
        a.running = false;
        a.pending = [];
        return;
      }
      if (!a.running) {
        // A run begins (told at once, by a block of no samples): it sounds
        // a lead after the machine began it (after a resume, sooner after
        // now, the blocks held meanwhile covering the difference).
        a.pending = [];
        a.phase = 0;
        a.next = TV.ctxNow() + Math.max(a.lead - (performance.now() - startMs) / 1000, 0.004);
        a.running = true;
        a.first = true;
      }
      if (y.length > 0) TV.schedule(TV.resample(y, 1e9 / periodNs), startMs);
      if (ends) {
        // The last sample held for its own length, then silence.
        var p = a.pending;
        if (p.length) {
          var hold = Math.round(a.ctx.sampleRate * periodNs / 1e9);
          TV.schedule(new Float32Array(hold).fill(p[p.length - 1]), startMs);
        }
        a.running = false;
        a.pending = [];
        a.phase = 0;
        TV.parkLater();
      }
    },

    // The context's time now.  currentTime moves in steps of the browser's
    // audio callbacks (10 ms in some); the output timestamp, less the
    // latencies after rendering, tells it between them.
    ctxNow: function() {
      var c = TV.audio.ctx;
      if (c.getOutputTimestamp) {
        var t = c.getOutputTimestamp();
        // (A stamp from before the context last resumed tells nothing.)
        if (t.performanceTime > TV.audio.resumedAt) {
          var est = t.contextTime + (performance.now() - t.performanceTime) / 1000 + (c.baseLatency || 0) +
                    (c.outputLatency || 0);
          return Math.max(est, c.currentTime);
        }
      }
      return c.currentTime;
    },

    listenAudio: function() {
      ['keydown', 'mousedown', 'pointerdown', 'touchend'].forEach(function(kind) {
        window.addEventListener(kind, TV.startAudio, true);
      });
    },

    // Unsigned 8-bit samples at `rate` into a buffer at the context's rate.
    resample: function(samples, rate) {
      var a = TV.audio, out = a.ctx.sampleRate, step = rate / out, p = a.pending;
      for (var i = 0; i < samples.length; i++) p.push((samples[i] - 128) / 128);
      var n = Math.max(0, Math.ceil((p.length - 1 - a.phase) / step));
      var y = new Float32Array(n), ph = a.phase;
      for (var k = 0; k < n; k++, ph += step) {
        var j = ph | 0, f = ph - j;
        y[k] = p[j] + (p[j + 1] - p[j]) * f;
      }
      var used = ph | 0;
      a.pending = p.slice(used);
      a.phase = ph - used;
      return y;
    },

    // Plays `y` (at the context's rate) after what is scheduled; `playedMs`
    // is when the machine played its first sample (performance.now()).  The
    // page may watch: Module.onSoundScheduled(playedMs, startsMs, y, first)
    // is told when each buffer will start to sound, `first` for a buffer
    // that begins a run.
    schedule: function(y, playedMs) {
      var a = TV.audio, ctx = a.ctx, now = TV.ctxNow();
      if (!y.length) return;
      var first = a.first || !a.running;
      a.first = false;
      if (!a.running || a.next < now + 0.002) a.next = now + a.lead;
      a.running = true;
      if (a.next > now + a.most) return;
      var buf = ctx.createBuffer(1, y.length, ctx.sampleRate);
      buf.getChannelData(0).set(y);
      var src = ctx.createBufferSource();
      src.buffer = buf;
      src.connect(ctx.destination);
      src.start(a.next);
      if (Module['onSoundScheduled'])
        Module['onSoundScheduled'](playedMs, performance.now() + (a.next - now) * 1000, y, first);
      a.next += y.length / ctx.sampleRate;
    },


    // Names the on-screen keys may use that are the gray keys beside the
    // keypad, not the keypad's own.
    grayNames: {Up: 1, Down: 1, Left: 1, Right: 1, PageUp: 1, PageDown: 1, Home: 1, End: 1, Insert: 1, Delete: 1},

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

    // The pointer's place over the screen, in millionths of its size.
    place: function(e) {
      var r = TV.canvas.getBoundingClientRect();
      var fx = r.width > 0 ? (e.clientX - r.left) / r.width : 0;
      var fy = r.height > 0 ? (e.clientY - r.top) / r.height : 0;
      return [Math.round(Math.min(Math.max(fx, 0), 1) * 1e6), Math.round(Math.min(Math.max(fy, 0), 1) * 1e6)];
    },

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

    // A key by its name, as a keyboard sends it: make (Shift first for the
    // characters that need it) or break.  False for a name no key has.
    pressKey: function(name, down) {
      var k = TV.named[name];
      if (!k || TV.ended) return false;
      var gray = TV.grayNames[name] ? 1 : 0;
      if (down) {
        if (k.shift) TV.push([1, 0x2A, 1, 0, TV.locks]);
        TV.push([1, k.scan, 1, gray, TV.locks]);
      } else {
        TV.push([1, k.scan, 0, gray, TV.locks]);
        if (k.shift) TV.push([1, 0x2A, 0, 0, TV.locks]);
      }
      return true;
    },

    // Text typed on the device's own keyboard, as a US PC keyboard types it;
    // "\b" is Backspace and "\n" Enter.  Returns the characters no key types.
    typeText: function(text) {
      var skipped = '';
      for (var i = 0; i < text.length && !TV.ended; i++) {
        var ch = text[i];
        if (ch === '\n' || ch === '\r') { TV.pressKey('Enter', true); TV.pressKey('Enter', false); }
        else if (ch === '\b') { TV.pressKey('Backspace', true); TV.pressKey('Backspace', false); }
        else if (TV.named[ch] && ch.length === 1) TV.push([5, ch.charCodeAt(0), 0, 0, 0]);
        else skipped += ch;
      }
      return skipped;
    },

    // The button touch and pen hold now: none without a contact; the right
    // one with the page's toggle on, for a pen's barrel button or eraser, or
    // while another finger is held down; else the left one.
    touchWanted: function() {
      if (!TV.contact) return -1;
      if (TV.touchRight || TV.contact.right || Object.keys(TV.others).length) return 1;
      return 0;
    },

    // Brings the button and the pointer in line with the contact, at the
    // place it was last seen.
    touchUpdate: function() {
      var want = TV.touchWanted(), had = TV.touchButton;
      var p = TV.place(TV.at);
      if (want === had) {
        if (want >= 0) TV.push([2, p[0], p[1], 0, 0]);
        return;
      }
      if (had >= 0) TV.push([3, had, 0, p[0], p[1]]);
      if (want >= 0) TV.push([3, want, 1, p[0], p[1]]);
      TV.touchButton = want;
    },

    // A pen's barrel button (2) or eraser (32) among its buttons.
    penRight: function(e) { return e.pointerType === 'pen' && ((e.buttons & 34) !== 0 || e.button === 2 || e.button === 5); },

    listen: function() {
      var c = TV.canvas;
      c.addEventListener('contextmenu', function(e) { e.preventDefault(); });
      // The mouse, as the driver reports it.  Mouse events that browsers make
      // up from touches are not the mouse.
      var fromTouch = function(e) {
        return (e.sourceCapabilities && e.sourceCapabilities.firesTouchEvents) || TV.contact ||
               performance.now() - TV.lastTouch < 1000;
      };
      c.addEventListener('mousedown', function(e) {
        var b = [0, 2, 1][e.button];   // left, middle, right to the driver's 0, 2, 1
        if (b === undefined || TV.ended || fromTouch(e)) return;
        e.preventDefault();
        c.focus();
        var p = TV.place(e);
        TV.held |= 1 << b;
        TV.push([3, b, 1, p[0], p[1]]);
      });
      window.addEventListener('mouseup', function(e) {
        var b = [0, 2, 1][e.button];
        if (b === undefined || !(TV.held & (1 << b))) return;
        var p = TV.place(e);
        TV.held &= ~(1 << b);
        TV.push([3, b, 0, p[0], p[1]]);
      });
      window.addEventListener('mousemove', function(e) {
        if (TV.ended || (!TV.held && e.target !== c) || fromTouch(e)) return;
        var p = TV.place(e);
        TV.push([2, p[0], p[1], 0, 0]);
      });
      // Touch and pen (Pointer Events): the pointer follows the finger or the
      // pen, touching is a button held.  The page keeps the browser's own
      // gestures off the screen (touch-action: none).
      c.addEventListener('pointerdown', function(e) {
        if (e.pointerType === 'mouse' || TV.ended) return;
        e.preventDefault();
        TV.lastTouch = performance.now();
        try { c.setPointerCapture(e.pointerId); } catch (err) { /* gone already */ }
        if (!TV.contact) {
          TV.contact = {id: e.pointerId, right: TV.penRight(e)};
          TV.at = {clientX: e.clientX, clientY: e.clientY};
        } else if (e.pointerType === 'touch' && e.pointerId !== TV.contact.id) {
          TV.others[e.pointerId] = true;
        } else {
          return;
        }
        TV.touchUpdate();
      });
      c.addEventListener('pointermove', function(e) {
        if (e.pointerType === 'mouse' || TV.ended) return;
        TV.lastTouch = performance.now();
        if (TV.contact && TV.contact.id === e.pointerId) {
          TV.contact.right = TV.penRight(e);
          TV.at = {clientX: e.clientX, clientY: e.clientY};
          TV.touchUpdate();
        } else if (!TV.contact && e.pointerType === 'pen') {
          var p = TV.place(e);   // a pen held above the screen moves the pointer
          TV.push([2, p[0], p[1], 0, 0]);
        }
      });
      var lift = function(e) {
        if (e.pointerType === 'mouse') return;
        TV.lastTouch = performance.now();
        if (TV.others[e.pointerId]) {
          delete TV.others[e.pointerId];
        } else if (TV.contact && TV.contact.id === e.pointerId) {
          TV.contact = null;
          TV.at = {clientX: e.clientX, clientY: e.clientY};
        } else {
          return;
        }
        TV.touchUpdate();
      };
      c.addEventListener('pointerup', lift);
      c.addEventListener('pointercancel', lift);
      function key(e) {
        var t = e.target;
        if (TV.ended || (t && (t.tagName === 'INPUT' || t.tagName === 'TEXTAREA' || t.isContentEditable))) return;
        var down = e.type === 'keydown';
        var host = e.code === 'F11' || e.code === 'F12' ||
                   (down && e.altKey && (e.code === 'Enter' || e.code === 'NumpadEnter'));
        if (host || (!down && TV.hostKeys[e.code])) {
          e.preventDefault();
          TV.hostKeys[e.code] = down;
          if (down && !e.repeat) {
            if (e.code === 'F12') TV.push([4, 0, 0, 0, 0]);
            else TV.toggleFullscreen();
          }
          return;
        }
        var k = TV.keys[e.code];
        if (k === undefined) return;
        e.preventDefault();
        // The browser's own repeats of a held key: the machine repeats it.
        if (down && e.repeat) return;
        TV.locks = (e.getModifierState('CapsLock') ? 0x40 : 0) | (e.getModifierState('NumLock') ? 0x20 : 0) |
                   (e.getModifierState('ScrollLock') ? 0x10 : 0);
        TV.push([1, k & 0xFF, down ? 1 : 0, k >> 8, TV.locks]);
      }
      window.addEventListener('keydown', key);
      window.addEventListener('keyup', key);
    },

    // Gamepads: the browser watches its controllers for a page as soon as
    // the page listens for them (which costs it a polling thread), so the
    // page listens only once the program has used the game port.  Pads are
    // sampled once one has been announced (a pad is announced when it is
    // first used) or is there already.
    watchPads: function() {
      if (TV.padsWatched) return;
      TV.padsWatched = true;
      window.addEventListener('gamepadconnected', function() {
        TV.pads = true;
        if (TV.wake) TV.wake();
      });
      try {
        var list = navigator.getGamepads ? navigator.getGamepads() : [];
        for (var i = 0; i < list.length; i++) if (list[i]) TV.pads = true;
      } catch (e) { /* not allowed here */ }
    },

    // The storage folder's files are kept in an IndexedDB database of their
    // own: one record a file, {data, mtime}, under its name.  Files whose
    // names begin with a dot (writers' temporary files) are never kept.
    //
    // `kept` is what the storage holds, as far as this page knows, and the
    // folder holds exactly that between saves: a save the browser refuses
    // is undone in the folder from it, whatever state the database is left
    // in.  Where the browser has the Cache API, every kept file is also
    // copied into a cache of its own, which a full disk still lets the page
    // read when it no longer lets IndexedDB open: the canvases are then
    // listed and loaded from the copy, and saves are refused as full.
    // `state`: "ok"; "full" (the browser's storage or the disk is full);
    // "denied" (no storage at all: the folder lasts for the visit).
    dir: '',
    db: null,
    kept: {},          // name: {data, mtime}
    state: 'denied',
    syncing: null,

    plainFiles: function() {
      var out = {};
      FS.readdir(TV.dir).forEach(function(n) {
        if (n[0] === '.') return;
        var st = FS.stat(TV.dir + '/' + n);
        if (FS.isFile(st.mode)) out[n] = st.mtime.getTime() + ' ' + st.size;
      });
      return out;
    },

    stamp: function(k) { return k.mtime + ' ' + k.data.length; },

    isFull: function(err) {
      return !!err && (err.name === 'QuotaExceededError' || /full|space|quota/i.test(err.message || ''));
    },

    openDb: function() {
      return new Promise(function(resolve, reject) {
        if (typeof indexedDB === 'undefined') { reject(new Error('no IndexedDB')); return; }
        var req;
        try { req = indexedDB.open('tintorvanel:' + TV.dir, 1); } catch (e) { reject(e); return; }
        req.onupgradeneeded = function() { req.result.createObjectStore('files'); };
        req.onsuccess = function() {
          var db = req.result;
          // The browser closes a database it can no longer write (a full
          // disk): the next save opens it again.
          db.onclose = function() { if (TV.db === db) TV.db = null; };
          db.onversionchange = function() { db.close(); if (TV.db === db) TV.db = null; };
          resolve(db);
        };
        req.onerror = function() { reject(req.error || new Error('IndexedDB failed')); };
        req.onblocked = function() { reject(new Error('IndexedDB is blocked')); };
      });
    },

    // The database, opened again if the browser has closed it.
    ensureDb: function() {
      if (TV.db) return Promise.resolve(TV.db);
      return TV.openDb().then(function(db) { TV.db = db; return db; });
    },

    // Everything the database holds: {name: {data, mtime}}.
    readDb: function(db) {
      return new Promise(function(resolve, reject) {
        var tx = db.transaction('files', 'readonly'), store = tx.objectStore('files');
        var keys = null, values = null;
        store.getAllKeys().onsuccess = function(e) { keys = e.target.result; };
        store.getAll().onsuccess = function(e) { values = e.target.result; };
        tx.oncomplete = function() {
          var out = {};
          keys.forEach(function(name, i) { out[name] = {data: values[i].data, mtime: values[i].mtime}; });
          resolve(out);
        };
        tx.onabort = tx.onerror = function() { reject(tx.error || new Error('IndexedDB read failed')); };
      });
    },

    mirrorName: function() { return 'tintorvanel-files:' + TV.dir; },
    mirrorUrl: function(name) { return location.origin + '/.tintorvanel-files' + TV.dir + '/' + encodeURIComponent(name); },

    // The copy in the Cache API: written after each kept save, best effort.
    writeMirror: function(put, removed) {
      if (typeof caches === 'undefined') return Promise.resolve();
      return caches.open(TV.mirrorName()).then(function(cache) {
        return Promise.all(Object.keys(put).map(function(name) {
          return cache.put(TV.mirrorUrl(name), new Response(put[name].data, {headers: {'x-mtime': String(put[name].mtime)}}));
        }).concat(removed.map(function(name) { return cache.delete(TV.mirrorUrl(name)); })));
      }).catch(function() { /* the copy lags; the database is what counts */ });
    },

    readMirror: function() {
      if (typeof caches === 'undefined') return Promise.reject(new Error('no Cache API'));
      var prefix = TV.mirrorUrl('');
      return caches.open(TV.mirrorName()).then(function(cache) {
        return cache.keys().then(function(reqs) {
          var out = {};
          return Promise.all(reqs.map(function(req) {
            return cache.match(req).then(function(r) {
              return r.arrayBuffer().then(function(buf) {
                var name = decodeURIComponent(req.url.slice(prefix.length));
                out[name] = {data: new Uint8Array(buf), mtime: Number(r.headers.get('x-mtime')) || 0};
              });
            });
          })).then(function() { return out; });
        });
      });
    },

    // Makes the folder hold exactly what is kept; true if anything changed.
    applyKept: function() {
      var present = TV.plainFiles(), changed = false;
      Object.keys(TV.kept).forEach(function(name) {
        var k = TV.kept[name];
        if (present[name] !== TV.stamp(k)) {
          var path = TV.dir + '/' + name;
          FS.writeFile(path, k.data);
          FS.utime(path, k.mtime, k.mtime);
          changed = true;
        }
        delete present[name];
      });
      Object.keys(present).forEach(function(name) { FS.unlink(TV.dir + '/' + name); changed = true; });
      return changed;
    },

    // Writes the files that changed since they were last kept, and forgets
    // the ones removed, in one transaction: all of it is kept or none.
    // Resolves to true when kept; sets the state.
    save: function() {
      var now = TV.plainFiles(), put = {}, removed = [];
      Object.keys(now).forEach(function(name) {
        if (TV.kept[name] && TV.stamp(TV.kept[name]) === now[name]) return;
        var path = TV.dir + '/' + name;
        put[name] = {data: FS.readFile(path), mtime: FS.stat(path).mtime.getTime()};
      });
      Object.keys(TV.kept).forEach(function(name) { if (!(name in now)) removed.push(name); });
      if (!Object.keys(put).length && !removed.length) return Promise.resolve(true);
      if (TV.state === 'denied' && !TV.db) return Promise.resolve(false);
      return TV.ensureDb().then(function(db) {
        return new Promise(function(resolve) {
          var tx;
          try {
            tx = db.transaction('files', 'readwrite');
            var store = tx.objectStore('files');
            Object.keys(put).forEach(function(name) { store.put(put[name], name); });
            removed.forEach(function(name) { store.delete(name); });
          } catch (e) {
            if (tx) try { tx.abort(); } catch (e2) { /* already over */ }
            if (TV.db === db) TV.db = null;
            resolve({ok: false, err: e});
            return;
          }
          tx.oncomplete = function() { resolve({ok: true}); };
          tx.onabort = function() { resolve({ok: false, err: tx.error}); };
        });
      }, function(err) {
        return {ok: false, err: err};
      }).then(function(r) {
        if (!r.ok) {
          TV.state = TV.isFull(r.err) ? 'full' : 'refused';
          return false;
        }
        TV.state = 'ok';
        Object.keys(put).forEach(function(name) { TV.kept[name] = put[name]; });
        removed.forEach(function(name) { delete TV.kept[name]; });
        return TV.writeMirror(put, removed).then(function() { return true; });
      });
    },

    // One storage task after another.
    serial: function(task) {
      var p = (TV.syncing || Promise.resolve()).then(task, task);
      TV.syncing = p;
      return p;
    },

    // A save; when the browser refuses it, the folder is put back as kept
    // (without storage at all the folder is all there is, and stays).
    // Resolves to true when kept.
    sync: function() {
      return TV.serial(function() {
        return TV.save().then(function(ok) {
          if (!ok && TV.state !== 'denied') TV.applyKept();
          if (Module['onStorageChanged']) Module['onStorageChanged'](ok, 'saved');
          return ok;
        });
      });
    },

    // What another tab has saved since: read again when the page gets the
    // focus back.
    reread: function() {
      if (TV.state === 'denied' || TV.ended) return;
      TV.serial(function() {
        return TV.ensureDb().then(TV.readDb).then(function(records) {
          TV.kept = records;
          if (TV.state === 'full') TV.state = 'ok';
          if (TV.applyKept() && Module['onStorageChanged']) Module['onStorageChanged'](true, 'changed');
        }, function() { /* as it was */ });
      });
    },

    // Reads the storage into the folder before the program starts; resolves
    // to the state.
    mount: function() {
      return TV.openDb().then(function(db) {
        TV.db = db;
        return TV.readDb(db);
      }).then(function(records) {
        TV.kept = records;
        TV.state = 'ok';
        // A copy made before there was one (an older page's canvases).
        if (typeof caches !== 'undefined') {
          caches.has(TV.mirrorName()).then(function(has) { if (!has) TV.writeMirror(records, []); });
        }
      }, function(err) {
        TV.db = null;
        TV.kept = {};
        if (!TV.isFull(err)) { TV.state = 'denied'; return; }
        TV.state = 'full';
        return TV.readMirror().then(function(records) { TV.kept = records; }, function() {});
      }).then(function() {
        TV.applyKept();
        return TV.state;
      });
    },
  },

  tv_browser_start__deps: ['$TV'],
  tv_browser_start: function(selector) {
    var c = document.querySelector(UTF8ToString(selector));
    if (!c) throw new Error('no canvas ' + UTF8ToString(selector));
    TV.canvas = c;
    TV.ctx = c.getContext('2d', {alpha: false});
    TV.listen();
    TV.listenAudio();
    Module['toggleFullscreen'] = TV.toggleFullscreen;
    Module['download'] = TV.download;
    Module['pressKey'] = TV.pressKey;
    Module['typeText'] = TV.typeText;
    Module['setTouchRight'] = function(on) {
      TV.touchRight = !!on;
      TV.touchUpdate();
    };
    Module['hasKey'] = function(name) { return !!TV.named[name]; };
  },

  tv_browser_define_key__deps: ['$TV'],
  tv_browser_define_key: function(namePtr, scan, shift) {
    TV.named[UTF8ToString(namePtr)] = {scan: scan, shift: shift !== 0};
  },

  tv_browser_watch_pads__deps: ['$TV'],
  tv_browser_watch_pads: function() { TV.watchPads(); },

  tv_browser_pads_seen__deps: ['$TV'],
  tv_browser_pads_seen: function() { return TV.pads ? 1 : 0; },

  tv_browser_take_event__deps: ['$TV'],
  tv_browser_take_event: function(ptr) {
    var e = TV.queue.shift();
    if (!e) return 0;
    for (var i = 0; i < 5; i++) HEAP32[(ptr >> 2) + i] = e[i] | 0;
    return 1;
  },

  tv_browser_sleep__deps: ['$TV'],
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
      if (TV.contact || performance.now() - TV.lastTouch < 200) requestAnimationFrame(go);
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

  tv_browser_mount_storage__deps: ['$TV', '$PATH_FS'],
  tv_browser_mount_storage: function(dirPtr) {
    var dir = UTF8ToString(dirPtr);
    return Asyncify.handleSleep(function(wakeUp) {
      try { FS.mkdir(dir); } catch (e) { /* already there */ }
      FS.chdir(dir);
      TV.dir = dir;
      Module['storage'] = {
        dir: dir,
        // Names of the files kept, without the writers' temporary ones.
        list: function() { return Object.keys(TV.plainFiles()).sort(); },
        read: function(name) {
          TV.pageReading = true;
          try { return FS.readFile(dir + '/' + name); } finally { TV.pageReading = false; }
        },
        exists: function(name) { try { FS.stat(dir + '/' + name); return true; } catch (e) { return false; } },
        // Writes a file whole (a temporary file renamed over the name) and
        // keeps it; resolves to false, with the folder as before, when the
        // browser refuses.
        put: function(name, bytes) {
          var tmp = dir + '/.' + name + '.new';
          FS.writeFile(tmp, bytes);
          FS.rename(tmp, dir + '/' + name);
          return TV.sync();
        },
      };
      Object.defineProperty(Module['storage'], 'state', {get: function() { return TV.state; }});
      Object.defineProperty(Module['storage'], 'ok', {get: function() { return TV.state !== 'denied'; }});
      // The program reading a kept file, for the page.
      var open = FS.open;
      FS.open = function(path, flags) {
        var stream = open.apply(this, arguments);
        var full = typeof path === 'string' ? PATH_FS.resolve(path) : '';
        if (!TV.pageReading && full.indexOf(dir + '/') === 0 && (typeof flags !== 'number' || (flags & 3) === 0) &&
            Module['onStorageRead']) {
          Module['onStorageRead'](full.slice(dir.length + 1));
        }
        return stream;
      };
      window.addEventListener('focus', TV.reread);
      document.addEventListener('visibilitychange', function() { if (!document.hidden) TV.reread(); });
      TV.mount().then(function(state) {
        if (Module['onStorageChanged']) Module['onStorageChanged'](state === 'ok', 'mounted');
        wakeUp(state === 'denied' ? 0 : 1);
      });
    });
  },

  tv_browser_sync_storage__deps: ['$TV'],
  tv_browser_sync_storage: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      TV.sync().then(function(ok) { wakeUp(ok ? 1 : 0); });
    });
  },

  tv_browser_sound__deps: ['$TV'],
  tv_browser_sound: function(ptr, count, startMs, periodNs, ends) {
    TV.soundBlock(HEAPU8.slice(ptr, ptr + count), startMs, periodNs, ends !== 0);
  },

  tv_browser_sound_ahead__deps: ['$TV'],
  tv_browser_sound_ahead: function() {
    var a = TV.audio;
    if (!a.ctx || a.ctx.state !== 'running' || !a.running) return -1;
    return Math.max(0, (a.next - TV.ctxNow()) * 1000);
  },

  tv_browser_ended__deps: ['$TV'],
  tv_browser_ended: function(status) {
    TV.ended = true;
    if (TV.wake) TV.wake = null;
    if (Module['onProgramEnded']) Module['onProgramEnded'](status);
  },
});
