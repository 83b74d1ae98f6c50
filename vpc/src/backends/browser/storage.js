// The browser backend's storage (browser.js is its core): the program's
// storage folder, read in before the program starts and kept as it commits.
//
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

mergeInto(LibraryManager.library, {
  $TVStorage__deps: ['$TV', '$FS'],
  $TVStorage: {
    dir: '',
    db: null,
    kept: {},          // name: {data, mtime}
    state: 'denied',
    syncing: null,

    plainFiles: function() {
      var out = {};
      FS.readdir(TVStorage.dir).forEach(function(n) {
        if (n[0] === '.') return;
        var st = FS.stat(TVStorage.dir + '/' + n);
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
        try { req = indexedDB.open('tintorvanel:' + TVStorage.dir, 1); } catch (e) { reject(e); return; }
        req.onupgradeneeded = function() { req.result.createObjectStore('files'); };
        req.onsuccess = function() {
          var db = req.result;
          // The browser closes a database it can no longer write (a full
          // disk): the next save opens it again.
          db.onclose = function() { if (TVStorage.db === db) TVStorage.db = null; };
          db.onversionchange = function() { db.close(); if (TVStorage.db === db) TVStorage.db = null; };
          resolve(db);
        };
        req.onerror = function() { reject(req.error || new Error('IndexedDB failed')); };
        req.onblocked = function() { reject(new Error('IndexedDB is blocked')); };
      });
    },

    // The database, opened again if the browser has closed it.
    ensureDb: function() {
      if (TVStorage.db) return Promise.resolve(TVStorage.db);
      return TVStorage.openDb().then(function(db) { TVStorage.db = db; return db; });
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

    mirrorName: function() { return 'tintorvanel-files:' + TVStorage.dir; },
    mirrorUrl: function(name) {
      return location.origin + '/.tintorvanel-files' + TVStorage.dir + '/' + encodeURIComponent(name);
    },

    // The copy in the Cache API: written after each kept save, best effort.
    writeMirror: function(put, removed) {
      if (typeof caches === 'undefined') return Promise.resolve();
      return caches.open(TVStorage.mirrorName()).then(function(cache) {
        return Promise.all(Object.keys(put).map(function(name) {
          var headers = {'x-mtime': String(put[name].mtime)};
          return cache.put(TVStorage.mirrorUrl(name), new Response(put[name].data, {headers: headers}));
        }).concat(removed.map(function(name) { return cache.delete(TVStorage.mirrorUrl(name)); })));
      }).catch(function() { /* the copy lags; the database is what counts */ });
    },

    readMirror: function() {
      if (typeof caches === 'undefined') return Promise.reject(new Error('no Cache API'));
      var prefix = TVStorage.mirrorUrl('');
      return caches.open(TVStorage.mirrorName()).then(function(cache) {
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
      var present = TVStorage.plainFiles(), changed = false;
      Object.keys(TVStorage.kept).forEach(function(name) {
        var k = TVStorage.kept[name];
        if (present[name] !== TVStorage.stamp(k)) {
          var path = TVStorage.dir + '/' + name;
          FS.writeFile(path, k.data);
          FS.utime(path, k.mtime, k.mtime);
          changed = true;
        }
        delete present[name];
      });
      Object.keys(present).forEach(function(name) { FS.unlink(TVStorage.dir + '/' + name); changed = true; });
      return changed;
    },

    // Writes the files that changed since they were last kept, and forgets
    // the ones removed, in one transaction: all of it is kept or none.
    // Resolves to true when kept; sets the state.
    save: function() {
      var now = TVStorage.plainFiles(), put = {}, removed = [];
      Object.keys(now).forEach(function(name) {
        if (TVStorage.kept[name] && TVStorage.stamp(TVStorage.kept[name]) === now[name]) return;
        var path = TVStorage.dir + '/' + name;
        put[name] = {data: FS.readFile(path), mtime: FS.stat(path).mtime.getTime()};
      });
      Object.keys(TVStorage.kept).forEach(function(name) { if (!(name in now)) removed.push(name); });
      if (!Object.keys(put).length && !removed.length) return Promise.resolve(true);
      if (TVStorage.state === 'denied' && !TVStorage.db) return Promise.resolve(false);
      return TVStorage.ensureDb().then(function(db) {
        return new Promise(function(resolve) {
          var tx;
          try {
            tx = db.transaction('files', 'readwrite');
            var store = tx.objectStore('files');
            Object.keys(put).forEach(function(name) { store.put(put[name], name); });
            removed.forEach(function(name) { store.delete(name); });
          } catch (e) {
            if (tx) try { tx.abort(); } catch (e2) { /* already over */ }
            if (TVStorage.db === db) TVStorage.db = null;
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
          TVStorage.state = TVStorage.isFull(r.err) ? 'full' : 'refused';
          return false;
        }
        TVStorage.state = 'ok';
        Object.keys(put).forEach(function(name) { TVStorage.kept[name] = put[name]; });
        removed.forEach(function(name) { delete TVStorage.kept[name]; });
        return TVStorage.writeMirror(put, removed).then(function() { return true; });
      });
    },

    // One storage task after another.
    serial: function(task) {
      var p = (TVStorage.syncing || Promise.resolve()).then(task, task);
      TVStorage.syncing = p;
      return p;
    },

    // A save; when the browser refuses it, the folder is put back as kept
    // (without storage at all the folder is all there is, and stays).
    // Resolves to true when kept.
    sync: function() {
      return TVStorage.serial(function() {
        return TVStorage.save().then(function(ok) {
          if (!ok && TVStorage.state !== 'denied') TVStorage.applyKept();
          if (Module['onStorageChanged']) Module['onStorageChanged'](ok, 'saved');
          return ok;
        });
      });
    },

    // What another tab has saved since: read again when the page gets the
    // focus back.
    reread: function() {
      if (TVStorage.state === 'denied' || TV.ended) return;
      TVStorage.serial(function() {
        return TVStorage.ensureDb().then(TVStorage.readDb).then(function(records) {
          TVStorage.kept = records;
          if (TVStorage.state === 'full') TVStorage.state = 'ok';
          if (TVStorage.applyKept() && Module['onStorageChanged']) Module['onStorageChanged'](true, 'changed');
        }, function() { /* as it was */ });
      });
    },

    // Reads the storage into the folder before the program starts; resolves
    // to the state.
    mount: function() {
      return TVStorage.openDb().then(function(db) {
        TVStorage.db = db;
        return TVStorage.readDb(db);
      }).then(function(records) {
        TVStorage.kept = records;
        TVStorage.state = 'ok';
        // A copy made before there was one (an older page's canvases).
        if (typeof caches !== 'undefined') {
          caches.has(TVStorage.mirrorName()).then(function(has) { if (!has) TVStorage.writeMirror(records, []); });
        }
      }, function(err) {
        TVStorage.db = null;
        TVStorage.kept = {};
        if (!TVStorage.isFull(err)) { TVStorage.state = 'denied'; return; }
        TVStorage.state = 'full';
        return TVStorage.readMirror().then(function(records) { TVStorage.kept = records; }, function() {});
      }).then(function() {
        TVStorage.applyKept();
        return TVStorage.state;
      });
    },
  },

  tv_browser_mount_storage__deps: ['$TVStorage', '$PATH_FS'],
  tv_browser_mount_storage: function(dirPtr) {
    var dir = UTF8ToString(dirPtr);
    return Asyncify.handleSleep(function(wakeUp) {
      try { FS.mkdir(dir); } catch (e) { /* already there */ }
      FS.chdir(dir);
      TVStorage.dir = dir;
      Module['storage'] = {
        dir: dir,
        // Names of the files kept, without the writers' temporary ones.
        list: function() { return Object.keys(TVStorage.plainFiles()).sort(); },
        read: function(name) {
          TVStorage.pageReading = true;
          try { return FS.readFile(dir + '/' + name); } finally { TVStorage.pageReading = false; }
        },
        exists: function(name) { try { FS.stat(dir + '/' + name); return true; } catch (e) { return false; } },
        // Writes a file whole (a temporary file renamed over the name) and
        // keeps it; resolves to false, with the folder as before, when the
        // browser refuses.
        put: function(name, bytes) {
          var tmp = dir + '/.' + name + '.new';
          FS.writeFile(tmp, bytes);
          FS.rename(tmp, dir + '/' + name);
          return TVStorage.sync();
        },
      };
      Object.defineProperty(Module['storage'], 'state', {get: function() { return TVStorage.state; }});
      Object.defineProperty(Module['storage'], 'ok', {get: function() { return TVStorage.state !== 'denied'; }});
      // The program reading a kept file, for the page.
      var open = FS.open;
      FS.open = function(path, flags) {
        var stream = open.apply(this, arguments);
        var full = typeof path === 'string' ? PATH_FS.resolve(path) : '';
        if (!TVStorage.pageReading && full.indexOf(dir + '/') === 0 &&
            (typeof flags !== 'number' || (flags & 3) === 0) && Module['onStorageRead']) {
          Module['onStorageRead'](full.slice(dir.length + 1));
        }
        return stream;
      };
      window.addEventListener('focus', TVStorage.reread);
      document.addEventListener('visibilitychange', function() { if (!document.hidden) TVStorage.reread(); });
      TVStorage.mount().then(function(state) {
        if (Module['onStorageChanged']) Module['onStorageChanged'](state === 'ok', 'mounted');
        wakeUp(state === 'denied' ? 0 : 1);
      });
    });
  },

  tv_browser_sync_storage__deps: ['$TVStorage'],
  tv_browser_sync_storage: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      TVStorage.sync().then(function(ok) { wakeUp(ok ? 1 : 0); });
    });
  },
});
