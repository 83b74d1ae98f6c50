// The browser backend's side in the page (an emscripten JS library, linked
// with --js-library): the input listeners and their queue, sleeping until a
// deadline or the next input, drawing frames into the <canvas>, screenshots,
// and the storage folder kept in IndexedDB.  browser.cpp is the other side.
//
// The program's stack is suspended (Asyncify) in tv_browser_sleep,
// tv_browser_yield and the storage calls; nothing here calls into the
// program while it is suspended: listeners only queue, and wake the sleeper.

mergeInto(LibraryManager.library, {
  $TV__deps: ['$FS'],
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

    // Queues an input record [kind, a, b, c, d] and wakes a sleeping program.
    push: function(record) {
      var q = TV.queue;
      // Motion only matters where it ends up.
      if (record[0] === 2 && q.length && q[q.length - 1][0] === 2) q[q.length - 1] = record;
      else q.push(record);
      if (TV.wake) TV.wake();
    },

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

    listen: function() {
      var c = TV.canvas;
      c.addEventListener('contextmenu', function(e) { e.preventDefault(); });
      c.addEventListener('mousedown', function(e) {
        var b = [0, 2, 1][e.button];   // left, middle, right to the driver's 0, 2, 1
        if (b === undefined || TV.ended) return;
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
        if (TV.ended || (!TV.held && e.target !== c)) return;
        var p = TV.place(e);
        TV.push([2, p[0], p[1], 0, 0]);
      });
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
        var locks = (e.getModifierState('CapsLock') ? 0x40 : 0) | (e.getModifierState('NumLock') ? 0x20 : 0) |
                    (e.getModifierState('ScrollLock') ? 0x10 : 0);
        TV.push([1, k & 0xFF, down ? 1 : 0, k >> 8, locks]);
      }
      window.addEventListener('keydown', key);
      window.addEventListener('keyup', key);
      // Gamepads are sampled only once one has been seen: the browser
      // announces a pad when it is first used.
      window.addEventListener('gamepadconnected', function() {
        TV.pads = true;
        if (TV.wake) TV.wake();
      });
    },

    // The storage folder's files are kept in an IndexedDB database of their
    // own: one record a file, {data, mtime}, under its name.  Files whose
    // names begin with a dot (writers' temporary files) are never kept.
    dir: '',
    db: null,
    kept: {},          // name: 'mtime size' of each file as last kept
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

    openDb: function() {
      return new Promise(function(resolve, reject) {
        if (typeof indexedDB === 'undefined') { reject(new Error('no IndexedDB')); return; }
        var req = indexedDB.open('tintorvanel:' + TV.dir, 1);
        req.onupgradeneeded = function() { req.result.createObjectStore('files'); };
        req.onsuccess = function() { resolve(req.result); };
        req.onerror = function() { reject(req.error); };
        req.onblocked = function() { reject(new Error('IndexedDB is blocked')); };
      });
    },

    // Makes the folder hold exactly what the database holds.
    load: function() {
      return new Promise(function(resolve, reject) {
        var tx = TV.db.transaction('files', 'readonly'), store = tx.objectStore('files');
        var keys = null, values = null;
        store.getAllKeys().onsuccess = function(e) { keys = e.target.result; };
        store.getAll().onsuccess = function(e) { values = e.target.result; };
        tx.oncomplete = function() {
          var present = TV.plainFiles();
          TV.kept = {};
          keys.forEach(function(name, i) {
            var path = TV.dir + '/' + name, v = values[i];
            FS.writeFile(path, v.data);
            FS.utime(path, v.mtime, v.mtime);
            TV.kept[name] = v.mtime + ' ' + v.data.length;
            delete present[name];
          });
          Object.keys(present).forEach(function(name) { FS.unlink(TV.dir + '/' + name); });
          resolve();
        };
        tx.onabort = tx.onerror = function() { reject(tx.error || new Error('IndexedDB read failed')); };
      });
    },

    // Writes the files that changed since they were last kept, and forgets
    // the ones removed, in one transaction: all of it is kept or none.
    save: function() {
      return new Promise(function(resolve) {
        if (!TV.db) { resolve(false); return; }
        var now = TV.plainFiles(), tx;
        try {
          tx = TV.db.transaction('files', 'readwrite');
          var store = tx.objectStore('files');
          Object.keys(now).forEach(function(name) {
            if (TV.kept[name] === now[name]) return;
            var path = TV.dir + '/' + name;
            store.put({data: FS.readFile(path), mtime: FS.stat(path).mtime.getTime()}, name);
          });
          Object.keys(TV.kept).forEach(function(name) { if (!(name in now)) store.delete(name); });
        } catch (e) {
          if (tx) try { tx.abort(); } catch (e2) { /* already over */ }
          resolve(false);
          return;
        }
        tx.oncomplete = function() { TV.kept = now; resolve(true); };
        tx.onabort = function() { resolve(false); };
      });
    },

    // One save after another.  When the browser refuses one, the folder is
    // read back from the database, so that it holds again what is kept.
    // Resolves to true when kept.
    sync: function() {
      var p = (TV.syncing || Promise.resolve()).then(function() {
        return TV.save().then(function(ok) {
          if (ok || !TV.db) return ok;
          return TV.load().then(function() { return false; }, function() { return false; });
        });
      });
      TV.syncing = p;
      return p.then(function(ok) {
        if (Module['onStorageChanged']) Module['onStorageChanged'](ok);
        return ok;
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
    Module['toggleFullscreen'] = TV.toggleFullscreen;
    Module['download'] = TV.download;
  },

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
  tv_browser_present: function(ptr, w, h) {
    var c = TV.canvas;
    if (c.width !== w || c.height !== h) {
      c.width = w;
      c.height = h;
      TV.image = null;
      if (Module['onScreenSize']) Module['onScreenSize'](w, h);
    }
    var img = TV.image;
    if (!img || img.data.buffer !== HEAPU8.buffer || img.data.byteOffset !== ptr) {
      img = TV.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, ptr, w * h * 4), w, h);
    }
    TV.ctx.putImageData(img, 0, 0);
  },

  tv_browser_screenshot__deps: ['$TV'],
  tv_browser_screenshot: function(ptr, w, h) {
    var c = document.createElement('canvas');
    c.width = w;
    c.height = h;
    c.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(HEAPU8.slice(ptr, ptr + w * h * 4).buffer), w, h), 0, 0);
    var name = 'tintorvanel-' + String(++TV.shots).padStart(4, '0') + '.png';
    c.toBlob(function(blob) { if (blob) TV.download(blob, name); }, 'image/png');
  },

  tv_browser_mount_storage__deps: ['$TV'],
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
        read: function(name) { return FS.readFile(dir + '/' + name); },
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
        ok: false,
      };
      var done = function(ok) {
        Module['storage'].ok = ok;
        if (Module['onStorageChanged']) Module['onStorageChanged'](ok);
        wakeUp(ok ? 1 : 0);
      };
      TV.openDb().then(function(db) {
        TV.db = db;
        return TV.load();
      }).then(function() { done(true); }, function() { TV.db = null; done(false); });
    });
  },

  tv_browser_sync_storage__deps: ['$TV'],
  tv_browser_sync_storage: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      TV.sync().then(function(ok) { wakeUp(ok ? 1 : 0); });
    });
  },

  tv_browser_ended__deps: ['$TV'],
  tv_browser_ended: function(status) {
    TV.ended = true;
    if (TV.wake) TV.wake = null;
    if (Module['onProgramEnded']) Module['onProgramEnded'](status);
  },
});
