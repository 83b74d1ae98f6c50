// The browser backend's input listeners (browser.js is its core, with the
// queue they fill): the keyboard, the mouse, touch and pen as the mouse, the
// page's on-screen keys and the text typed on the device's own keyboard,
// and gamepads once the program uses the game port.

mergeInto(LibraryManager.library, {
  $TVInput__deps: ['$TV'],
  $TVInput: {
    held: 0,           // mouse buttons held down over the screen, a bit each
    hostKeys: {},      // host keys down, whose release the program must not see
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
    // A finger just put down is held back for a moment (HOLD_MS, or until
    // it moves MOVE_SLOP CSS pixels): a second finger down meanwhile makes
    // the two a pinch and a pan of the view, which the program never sees.
    // A tap is a contact lifted within TAP_MS that never moved SLOP pixels.
    pending: null,     // {id, x, y, t, timer}: the finger held back
    gesture: null,     // {a, b: pointerIds, pts: {id: [x, y]}, d0, m0, s0, x0, y0}
    gestureLeft: {},   // pointerIds of a gesture's fingers still down after it ended
    view: {s: 1, x: 0, y: 0},   // the screen's zoom and its shift in CSS pixels
    downAt: null,      // {x, y, t, moved}: where and when the contact began (for taps)
    HOLD_MS: 120,
    SLOP: 10,
    MOVE_SLOP: 5,
    MAX_ZOOM: 8,
    TAP_MS: 500,
    // KeyboardEvent.code to the PC scan code (set 1); 0x100 marks the gray
    // navigation keys, which share their codes with the keypad; 0x80 the
    // other keys sent with E0h (right Ctrl and Alt, the keypad's Enter and /).
    keys: {
      Escape: 0x01, Digit1: 0x02, Digit2: 0x03, Digit3: 0x04, Digit4: 0x05, Digit5: 0x06,
      Digit6: 0x07, Digit7: 0x08, Digit8: 0x09, Digit9: 0x0A, Digit0: 0x0B, Minus: 0x0C,
      Equal: 0x0D, Backspace: 0x0E, Tab: 0x0F, KeyQ: 0x10, KeyW: 0x11, KeyE: 0x12, KeyR: 0x13,
      KeyT: 0x14, KeyY: 0x15, KeyU: 0x16, KeyI: 0x17, KeyO: 0x18, KeyP: 0x19, BracketLeft: 0x1A,
      BracketRight: 0x1B, Enter: 0x1C, NumpadEnter: 0x9C, ControlLeft: 0x1D, ControlRight: 0x9D,
      KeyA: 0x1E, KeyS: 0x1F, KeyD: 0x20, KeyF: 0x21, KeyG: 0x22, KeyH: 0x23, KeyJ: 0x24,
      KeyK: 0x25, KeyL: 0x26, Semicolon: 0x27, Quote: 0x28, Backquote: 0x29, ShiftLeft: 0x2A,
      Backslash: 0x2B, KeyZ: 0x2C, KeyX: 0x2D, KeyC: 0x2E, KeyV: 0x2F, KeyB: 0x30, KeyN: 0x31,
      KeyM: 0x32, Comma: 0x33, Period: 0x34, Slash: 0x35, NumpadDivide: 0xB5, ShiftRight: 0x36,
      NumpadMultiply: 0x37, AltLeft: 0x38, AltRight: 0xB8, Space: 0x39, CapsLock: 0x3A,
      F1: 0x3B, F2: 0x3C, F3: 0x3D, F4: 0x3E, F5: 0x3F, F6: 0x40, F7: 0x41, F8: 0x42, F9: 0x43,
      F10: 0x44, NumLock: 0x45, ScrollLock: 0x46, Numpad7: 0x47, Numpad8: 0x48, Numpad9: 0x49,
      NumpadSubtract: 0x4A, Numpad4: 0x4B, Numpad5: 0x4C, Numpad6: 0x4D, NumpadAdd: 0x4E,
      Numpad1: 0x4F, Numpad2: 0x50, Numpad3: 0x51, Numpad0: 0x52, NumpadDecimal: 0x53,
      IntlBackslash: 0x56, Home: 0x147, ArrowUp: 0x148, PageUp: 0x149, ArrowLeft: 0x14B,
      ArrowRight: 0x14D, End: 0x14F, ArrowDown: 0x150, PageDown: 0x151, Insert: 0x152,
      Delete: 0x153,
    },

    // Names the on-screen keys may use that are the gray keys beside the
    // keypad, not the keypad's own.
    grayNames: {Up: 1, Down: 1, Left: 1, Right: 1, PageUp: 1, PageDown: 1, Home: 1, End: 1, Insert: 1, Delete: 1},

    // The pointer's place over the screen, in millionths of its size.
    place: function(e) {
      var r = TV.canvas.getBoundingClientRect();
      var fx = r.width > 0 ? (e.clientX - r.left) / r.width : 0;
      var fy = r.height > 0 ? (e.clientY - r.top) / r.height : 0;
      return [Math.round(Math.min(Math.max(fx, 0), 1) * 1e6), Math.round(Math.min(Math.max(fy, 0), 1) * 1e6)];
    },

    // A key by its name, as a keyboard sends it: make (Shift first for the
    // characters that need it) or break.  False for a name no key has.
    pressKey: function(name, down) {
      var k = TVInput.named[name];
      if (!k || TV.ended) return false;
      var gray = TVInput.grayNames[name] ? 1 : 0;
      if (down) {
        if (k.shift) TV.push([1, 0x2A, 1, 0, TVInput.locks]);
        TV.push([1, k.scan, 1, gray, TVInput.locks]);
      } else {
        TV.push([1, k.scan, 0, gray, TVInput.locks]);
        if (k.shift) TV.push([1, 0x2A, 0, 0, TVInput.locks]);
      }
      return true;
    },

    // Text typed on the device's own keyboard, as a US PC keyboard types it;
    // "\b" is Backspace and "\n" Enter.  Returns the characters no key types.
    typeText: function(text) {
      var skipped = '';
      for (var i = 0; i < text.length && !TV.ended; i++) {
        var ch = text[i];
        if (ch === '\n' || ch === '\r') { TVInput.pressKey('Enter', true); TVInput.pressKey('Enter', false); }
        else if (ch === '\b') { TVInput.pressKey('Backspace', true); TVInput.pressKey('Backspace', false); }
        else if (TVInput.named[ch] && ch.length === 1) TV.push([5, ch.charCodeAt(0), 0, 0, 0]);
        else skipped += ch;
      }
      return skipped;
    },

    // The button touch and pen hold now: none without a contact; the right
    // one with the page's toggle on, for a pen's barrel button or eraser, or
    // while another finger is held down; else the left one.
    touchWanted: function() {
      if (!TVInput.contact) return -1;
      if (TVInput.touchRight || TVInput.contact.right || Object.keys(TVInput.others).length) return 1;
      return 0;
    },

    // Brings the button and the pointer in line with the contact, at the
    // place it was last seen.
    touchUpdate: function() {
      var want = TVInput.touchWanted(), had = TVInput.touchButton;
      var p = TVInput.place(TVInput.at);
      if (want === had) {
        if (want >= 0) TV.push([2, p[0], p[1], 0, 0]);
        return;
      }
      if (had >= 0) TV.push([3, had, 0, p[0], p[1]]);
      if (want >= 0) TV.push([3, want, 1, p[0], p[1]]);
      TVInput.touchButton = want;
    },

    // The view: the screen scaled by s about its top-left corner and shifted
    // by (x, y) CSS pixels, kept covering the box it has unzoomed (the
    // stage clips it there).  The pointer's place is read from the screen's
    // box as shown, so the program's pointer stays on its own pixels.
    applyView: function() {
      var v = TVInput.view, c = TV.canvas;
      var w = c.offsetWidth, h = c.offsetHeight;
      v.s = Math.min(Math.max(v.s, 1), TVInput.MAX_ZOOM);
      if (v.s < 1.04) v.s = 1;
      v.x = Math.min(0, Math.max(w - w * v.s, v.x));
      v.y = Math.min(0, Math.max(h - h * v.s, v.y));
      c.style.transformOrigin = '0 0';
      c.style.transform = v.s === 1 ? '' : 'translate(' + v.x + 'px, ' + v.y + 'px) scale(' + v.s + ')';
      if (Module['onZoom']) Module['onZoom'](v.s);
    },
    resetView: function() {
      TVInput.view = {s: 1, x: 0, y: 0};
      TVInput.applyView();
    },

    // The finger held back becomes the contact: pressed where it came down.
    commitPending: function() {
      var p = TVInput.pending;
      if (!p) return;
      clearTimeout(p.timer);
      TVInput.pending = null;
      TVInput.contact = {id: p.id, right: false};
      TVInput.at = {clientX: p.x, clientY: p.y};
      TVInput.downAt = {x: p.x, y: p.y, t: p.t, moved: false};
      TVInput.touchUpdate();
    },

    // Two fingers: the view follows them, the point of the screen under
    // their middle staying under it, zoomed by how far apart they are.
    gestureMove: function() {
      var g = TVInput.gesture, a = g.pts[g.a], b = g.pts[g.b];
      var d = Math.max(1, Math.hypot(a[0] - b[0], a[1] - b[1]));
      var mx = (a[0] + b[0]) / 2, my = (a[1] + b[1]) / 2;
      var c = TV.canvas, r = c.getBoundingClientRect(), v = TVInput.view;
      // The screen's unzoomed box, from its box as shown.
      var left = r.left - v.x, top = r.top - v.y;
      // The point under the fingers' first middle, in unzoomed CSS pixels.
      var px = (g.m0[0] - left - g.x0) / g.s0, py = (g.m0[1] - top - g.y0) / g.s0;
      v.s = Math.min(Math.max(g.s0 * d / g.d0, 1), TVInput.MAX_ZOOM);
      v.x = mx - left - px * v.s;
      v.y = my - top - py * v.s;
      TVInput.applyView();
    },

    // A pen's barrel button (2) or eraser (32) among its buttons.
    penRight: function(e) { return e.pointerType === 'pen' && ((e.buttons & 34) !== 0 || e.button === 2 || e.button === 5); },

    listen: function() {
      var c = TV.canvas;
      c.addEventListener('contextmenu', function(e) { e.preventDefault(); });
      // The mouse, as the driver reports it.  Mouse events that browsers make
      // up from touches are not the mouse.
      var fromTouch = function(e) {
        return (e.sourceCapabilities && e.sourceCapabilities.firesTouchEvents) || TVInput.contact ||
               performance.now() - TVInput.lastTouch < 1000;
      };
      c.addEventListener('mousedown', function(e) {
        var b = [0, 2, 1][e.button];   // left, middle, right to the driver's 0, 2, 1
        if (b === undefined || TV.ended || fromTouch(e)) return;
        e.preventDefault();
        c.focus();
        var p = TVInput.place(e);
        TVInput.held |= 1 << b;
        TV.push([3, b, 1, p[0], p[1]]);
      });
      window.addEventListener('mouseup', function(e) {
        var b = [0, 2, 1][e.button];
        if (b === undefined || !(TVInput.held & (1 << b))) return;
        var p = TVInput.place(e);
        TVInput.held &= ~(1 << b);
        TV.push([3, b, 0, p[0], p[1]]);
      });
      window.addEventListener('mousemove', function(e) {
        if (TV.ended || (!TVInput.held && e.target !== c) || fromTouch(e)) return;
        var p = TVInput.place(e);
        TV.push([2, p[0], p[1], 0, 0]);
      });
      // Touch and pen (Pointer Events): the pointer follows the finger or the
      // pen, touching is a button held.  The page keeps the browser's own
      // gestures off the screen (touch-action: none).
      c.addEventListener('pointerdown', function(e) {
        if (e.pointerType === 'mouse' || TV.ended) return;
        e.preventDefault();
        var now = performance.now();
        TVInput.lastTouch = now;
        try { c.setPointerCapture(e.pointerId); } catch (err) { /* gone already */ }
        if (TVInput.gesture) return;   // a third finger: nothing
        var p = TVInput.pending;
        if (p && e.pointerType === 'touch' && e.pointerId !== p.id) {
          // A second finger while the first is held back: a pinch.
          clearTimeout(p.timer);
          TVInput.pending = null;
          var g = {a: p.id, b: e.pointerId, pts: {}, s0: TVInput.view.s, x0: TVInput.view.x, y0: TVInput.view.y};
          g.pts[p.id] = [p.cx, p.cy];
          g.pts[e.pointerId] = [e.clientX, e.clientY];
          g.d0 = Math.max(1, Math.hypot(p.cx - e.clientX, p.cy - e.clientY));
          g.m0 = [(p.cx + e.clientX) / 2, (p.cy + e.clientY) / 2];
          TVInput.gesture = g;
          return;
        }
        if (!TVInput.contact && !p) {
          if (e.pointerType === 'touch') {
            p = TVInput.pending = {id: e.pointerId, x: e.clientX, y: e.clientY, cx: e.clientX, cy: e.clientY, t: now};
            var due = function() {
              if (TVInput.pending !== p) return;
              if (performance.now() - p.t >= TVInput.HOLD_MS) TVInput.commitPending();
              else requestAnimationFrame(due);
            };
            p.timer = setTimeout(due, TVInput.HOLD_MS);
            requestAnimationFrame(due);
            return;
          }
          TVInput.contact = {id: e.pointerId, right: TVInput.penRight(e)};
          TVInput.at = {clientX: e.clientX, clientY: e.clientY};
          TVInput.downAt = null;
        } else if (TVInput.contact && e.pointerType === 'touch' && e.pointerId !== TVInput.contact.id) {
          TVInput.others[e.pointerId] = true;
          if (TVInput.downAt) TVInput.downAt.moved = true;   // no tap
        } else {
          return;
        }
        TVInput.touchUpdate();
      });
      c.addEventListener('pointermove', function(e) {
        if (e.pointerType === 'mouse' || TV.ended) return;
        TVInput.lastTouch = performance.now();
        var g = TVInput.gesture, p = TVInput.pending;
        if (g) {
          if (g.pts[e.pointerId]) {
            g.pts[e.pointerId] = [e.clientX, e.clientY];
            TVInput.gestureMove();
          }
          return;
        }
        if (p && p.id === e.pointerId) {
          // The finger held back moves: it paints (or drags) from where it
          // came down.
          p.cx = e.clientX;
          p.cy = e.clientY;
          if (Math.hypot(e.clientX - p.x, e.clientY - p.y) < TVInput.MOVE_SLOP) return;
          TVInput.commitPending();
        }
        if (TVInput.contact && TVInput.contact.id === e.pointerId) {
          TVInput.contact.right = TVInput.penRight(e);
          TVInput.at = {clientX: e.clientX, clientY: e.clientY};
          var d = TVInput.downAt;
          if (d && Math.hypot(e.clientX - d.x, e.clientY - d.y) >= TVInput.SLOP) d.moved = true;
          TVInput.touchUpdate();
        } else if (!TVInput.contact && e.pointerType === 'pen') {
          var p = TVInput.place(e);   // a pen held above the screen moves the pointer
          TV.push([2, p[0], p[1], 0, 0]);
        }
      });
      var lift = function(e) {
        if (e.pointerType === 'mouse') return;
        var now = performance.now();
        TVInput.lastTouch = now;
        var g = TVInput.gesture;
        if (g && g.pts[e.pointerId]) {
          // The pinch ends with its first finger up; the other is nothing
          // until it is lifted too.
          TVInput.gestureLeft[g.a === e.pointerId ? g.b : g.a] = true;
          TVInput.gesture = null;
          TVInput.applyView();
          return;
        }
        if (TVInput.gestureLeft[e.pointerId]) {
          delete TVInput.gestureLeft[e.pointerId];
          return;
        }
        if (TVInput.pending && TVInput.pending.id === e.pointerId) {
          if (e.type === 'pointercancel') {   // the browser took it: nothing
            clearTimeout(TVInput.pending.timer);
            TVInput.pending = null;
            return;
          }
          TVInput.commitPending();
        }
        var tap = false;
        if (TVInput.others[e.pointerId]) {
          delete TVInput.others[e.pointerId];
        } else if (TVInput.contact && TVInput.contact.id === e.pointerId) {
          var d = TVInput.downAt;
          tap = e.type === 'pointerup' && !!d && !d.moved && now - d.t < TVInput.TAP_MS &&
                Math.hypot(e.clientX - d.x, e.clientY - d.y) < TVInput.SLOP;
          TVInput.contact = null;
          TVInput.downAt = null;
          // Lifted where it was last seen (a tap: where it came down).
          if (!tap) TVInput.at = {clientX: e.clientX, clientY: e.clientY};
        } else {
          return;
        }
        TVInput.touchUpdate();
        // A tap: the program gets a key if it waits for one and reads no
        // mouse (browser.cpp decides).
        if (tap) TV.push([6, 0, 0, 0, 0]);
      };
      c.addEventListener('pointerup', lift);
      c.addEventListener('pointercancel', lift);
      function key(e) {
        var t = e.target;
        if (TV.ended || (t && (t.tagName === 'INPUT' || t.tagName === 'TEXTAREA' || t.isContentEditable))) return;
        var down = e.type === 'keydown';
        var host = e.code === 'F11' || e.code === 'F12' ||
                   (down && e.altKey && (e.code === 'Enter' || e.code === 'NumpadEnter'));
        if (host || (!down && TVInput.hostKeys[e.code])) {
          e.preventDefault();
          TVInput.hostKeys[e.code] = down;
          if (down && !e.repeat) {
            if (e.code === 'F12') TV.push([4, 0, 0, 0, 0]);
            else TV.toggleFullscreen();
          }
          return;
        }
        var k = TVInput.keys[e.code];
        if (k === undefined) return;
        e.preventDefault();
        // The browser's own repeats of a held key: the machine repeats it.
        if (down && e.repeat) return;
        TVInput.locks = (e.getModifierState('CapsLock') ? 0x40 : 0) | (e.getModifierState('NumLock') ? 0x20 : 0) |
                   (e.getModifierState('ScrollLock') ? 0x10 : 0);
        TV.push([1, k & 0xFF, down ? 1 : 0, k >> 8, TVInput.locks]);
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
      if (TVInput.padsWatched) return;
      TVInput.padsWatched = true;
      window.addEventListener('gamepadconnected', function() {
        TVInput.pads = true;
        if (TV.wake) TV.wake();
      });
      try {
        var list = navigator.getGamepads ? navigator.getGamepads() : [];
        for (var i = 0; i < list.length; i++) if (list[i]) TVInput.pads = true;
      } catch (e) { /* not allowed here */ }
    },

    // The page's calls: keys by name, typed text, the touches' button.
    publish: function() {
      Module['pressKey'] = TVInput.pressKey;
      Module['typeText'] = TVInput.typeText;
      Module['setTouchRight'] = function(on) {
        TVInput.touchRight = !!on;
        TVInput.touchUpdate();
      };
      Module['hasKey'] = function(name) { return !!TVInput.named[name]; };
      Module['resetZoom'] = TVInput.resetView;
      Module['zoom'] = function() { return TVInput.view.s; };
    },
  },

  tv_browser_define_key__deps: ['$TVInput'],
  tv_browser_define_key: function(namePtr, scan, shift) {
    TVInput.named[UTF8ToString(namePtr)] = {scan: scan, shift: shift !== 0};
  },

  tv_browser_watch_pads__deps: ['$TVInput'],
  tv_browser_watch_pads: function() { TVInput.watchPads(); },

  tv_browser_pads_seen__deps: ['$TVInput'],
  tv_browser_pads_seen: function() { return TVInput.pads ? 1 : 0; },
});
