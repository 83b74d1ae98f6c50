// The page around the program's screen: the screen scaled to fit at 4:3, the
// fullscreen button, the sound card's settings for the program (BLASTER,
// from the page's address), the program's end with its exit status, and for
// the paint program the list of saved canvases with their downloads and
// uploads.
// The program and its backend are in the emscripten output loaded after this.
(function() {
  'use strict';
  var $ = function(id) { return document.getElementById(id); };
  var canvas = $('screen'), stage = $('stage'), status = $('status');

  // The monitor's 4:3 at the largest size the stage holds; the canvas keeps
  // the frame's own pixels and the browser scales them without smoothing.
  function layout() {
    var w = stage.clientWidth, h = stage.clientHeight;
    if (w <= 0 || h <= 0) return;
    if (w * 3 > h * 4) w = h * 4 / 3;
    else h = w * 3 / 4;
    canvas.style.width = Math.floor(w) + 'px';
    canvas.style.height = Math.floor(h) + 'px';
  }
  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);
  layout();

  Module.fullscreenElement = stage;
  $('fullscreen').addEventListener('click', function(e) {
    e.currentTarget.blur();
    if (Module.toggleFullscreen) Module.toggleFullscreen();
  });

  // The sound card's settings for the program, as BLASTER: the page's
  // address may give them (?BLASTER=A240%20I7%20D3; an empty one means no
  // card), and they are A220 I5 D1 otherwise.
  var blaster = new URLSearchParams(location.search).get('BLASTER');
  Module.preRun = (Module.preRun || []).concat(function() {
    Module.ENV.BLASTER = blaster === null ? 'A220 I5 D1' : blaster;
  });

  Module.setStatus = function(text) { if (text) status.textContent = text; };
  Module.onRuntimeInitialized = function() {
    status.textContent = 'Running. Click the screen to give it the keyboard.';
    canvas.focus();
  };
  Module.onAbort = function(what) {
    status.textContent = 'The program stopped with an error: ' + what;
  };
  Module.onScreenSize = layout;

  Module.onProgramEnded = function(code) {
    document.body.dataset.exitStatus = String(code);
    status.textContent = 'The program has ended (exit status ' + code + ').';
    $('ended-text').textContent = 'The program has ended with exit status ' + code + '.';
    $('ended').hidden = false;
    $('again').focus();
  };
  $('again').addEventListener('click', function() { location.reload(); });

  // --- saved canvases ---------------------------------------------------------
  var files = Module.canvasFiles;
  if (!files) return;

  var CANVAS_W = 320, CANVAS_H = 164, CANVAS_TOP = 36, CANVAS_BYTES = CANVAS_W * CANVAS_H;
  var MISSING = 255;   // what the editor paints past the end of a short file
  var PAD = 15;        // a cleared canvas
  var message = $('files-message');

  function say(text, ok) {
    message.textContent = text;
    message.className = ok ? 'ok' : '';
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
  // equally near ones.
  function nearest(p, r, g, b) {
    var best = 0, bestD = -1;
    for (var i = 0; i < 256; i++) {
      var dr = p[i * 3] - r, dg = p[i * 3 + 1] - g, db = p[i * 3 + 2] - b;
      var dd = dr * dr + dg * dg + db * db;
      if (bestD < 0 || dd < bestD) { bestD = dd; best = i; }
    }
    return best;
  }

  // A picture's pixels as a canvas file: a whole 320 x 200 screen gives its
  // rows 36..199; any other size is placed at the top left, cropped to
  // 320 x 164 and padded with a cleared canvas.  Colours are matched to the
  // pictures' palette; transparent pixels lie over white.
  function pixelsToNsi(rgba, w, h) {
    var p = palette(), out = new Uint8Array(CANVAS_BYTES), top = 0, note = '';
    if (w === CANVAS_W && h === 200) top = CANVAS_TOP;
    else if (w !== CANVAS_W || h !== CANVAS_H) note = ' (it is ' + w + ' x ' + h + ': placed at the top left, cropped or padded with white)';
    var lastRgb = -1, last = 0;
    for (var k = 0; k < CANVAS_BYTES; k++) {
      var x = (k / CANVAS_H) | 0, y = (k % CANVAS_H) + top;
      if (x >= w || y >= h) { out[k] = PAD; continue; }
      var o = (y * w + x) * 4, a = rgba[o + 3];
      var r = ((rgba[o] * a + 255 * (255 - a) + 127) / 255) | 0;
      var g = ((rgba[o + 1] * a + 255 * (255 - a) + 127) / 255) | 0;
      var b = ((rgba[o + 2] * a + 255 * (255 - a) + 127) / 255) | 0;
      var rgb = (r << 16) | (g << 8) | b;
      if (rgb !== lastRgb) { last = nearest(p, r, g, b); lastRgb = rgb; }
      out[k] = last;
    }
    return {bytes: out, note: note};
  }

  function decodePng(file) {
    return createImageBitmap(file, {colorSpaceConversion: 'none', premultiplyAlpha: 'none'}).then(function(bmp) {
      var c = document.createElement('canvas');
      c.width = bmp.width;
      c.height = bmp.height;
      var ctx = c.getContext('2d', {colorSpace: 'srgb'});
      ctx.drawImage(bmp, 0, 0);
      return {rgba: ctx.getImageData(0, 0, bmp.width, bmp.height).data, w: bmp.width, h: bmp.height};
    });
  }

  // The editor's prompt takes 1 to 8 characters from '0' to 'z'.
  function canvasName(fileName) {
    var base = fileName.replace(/\.(nsi|png)$/i, '');
    for (var i = 0; i < base.length; i++) {
      var c = base.charCodeAt(i);
      if (c < 48 || c > 122) return null;
    }
    return base.length >= 1 && base.length <= 8 ? base + '.NSI' : null;
  }

  function upload(file) {
    var name = canvasName(file.name);
    if (!name) {
      return Promise.resolve(file.name + ': not uploaded. A canvas name is 1 to 8 characters the editor can type ' +
                             '(digits, letters and : ; < = > ? @ [ \\ ] ^ _ `); rename the file.');
    }
    if (Module.storage.exists(name)) {
      return Promise.resolve(file.name + ': not uploaded. A canvas named ' + name +
                             ' is already saved; rename the file to keep both.');
    }
    var isPng = /\.png$/i.test(file.name) || file.type === 'image/png';
    var made = isPng
      ? decodePng(file).then(function(pic) { return pixelsToNsi(pic.rgba, pic.w, pic.h); },
                             function() { throw new Error(file.name + ': not uploaded. It is not a PNG picture the browser can read.'); })
      : file.arrayBuffer().then(function(buf) {
          if (buf.byteLength !== CANVAS_BYTES) {
            throw new Error(file.name + ': not uploaded. It has ' + buf.byteLength +
                            ' bytes; a canvas file has ' + CANVAS_BYTES + '.');
          }
          return {bytes: new Uint8Array(buf), note: ''};
        });
    return made.then(function(c) {
      return Module.storage.put(name, c.bytes).then(function(ok) {
        if (!ok && !Module.storage.ok) {
          return {ok: file.name + ' is in the editor\'s folder as ' + name + ' for this visit only: the browser ' +
                      'does not allow its storage.'};
        }
        if (!ok) return file.name + ': not uploaded. The browser refused to store it (storage full or not allowed).';
        return {ok: file.name + ' is saved as ' + name + c.note + '. Load it in the editor with the name ' + name.slice(0, -4) + '.'};
      });
    }, function(e) { return e.message; });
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
      });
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

  Module.onStorageChanged = function(ok) {
    $('files').hidden = false;
    if (!ok && !Module.storage.ok) {
      say('The browser does not allow its storage: canvases saved now last only until the page is closed.', false);
    } else if (!ok) {
      say('The browser refused to keep the last save (storage full or not allowed); the canvases listed ' +
          'are the ones kept.', false);
    }
    refresh();
  };
})();
