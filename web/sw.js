// The page's service worker: keeps every file the page loads in a cache of
// this build's own, so that the page starts with no network after its first
// visit.  The build writes one for each page (cmake/web-app.cmake) with the
// list of the page's files and their SHA-256; the cache is named by a hash
// of them all.
//
// A new build is a new worker with a new cache.  It fills its cache whole
// (every file checked against its hash, so a half-updated server or a stale
// HTTP cache never gets in) before it takes over, then drops the caches of
// older builds: a page is always served all old files or all new ones.  The
// page registers the worker only once its program has started, when it has
// loaded all it will load, so a new worker never serves a page begun with
// the old one.
'use strict';

var PREFIX = 'tintorvanel:@TV_SW_NAME@:';
var CACHE = PREFIX + '@TV_SW_VERSION@';
var PAGE = '@TV_SW_PAGE@';
var FILES = [
  @TV_SW_FILES@
];
var BASE = new URL('./', self.location).href;

function hex(buffer) {
  return Array.prototype.map.call(new Uint8Array(buffer), function(b) {
    return (b < 16 ? '0' : '') + b.toString(16);
  }).join('');
}

// A file as this build made it: from the HTTP cache if that holds this very
// file, else from the server; rejects when the server has another.
function fetchChecked(name, sum) {
  function attempt(mode) {
    return fetch(new Request(BASE + name, {cache: mode})).then(function(r) {
      if (!r.ok) throw new Error(name + ': ' + r.status);
      return r.clone().arrayBuffer().then(function(body) {
        return crypto.subtle.digest('SHA-256', body);
      }).then(function(d) {
        if (hex(d) !== sum) throw new Error(name + ' is not the one of this build');
        return r;
      });
    });
  }
  return attempt('default').catch(function() { return attempt('reload'); });
}

self.addEventListener('install', function(e) {
  e.waitUntil(Promise.all(FILES.map(function(f) {
    return fetchChecked(f[0], f[1]).then(function(r) { return [f[0], r]; });
  })).then(function(got) {
    return caches.open(CACHE).then(function(cache) {
      return Promise.all(got.map(function(g) { return cache.put(BASE + g[0], g[1]); }));
    });
  }).then(function() {
    return self.skipWaiting();
  }, function(err) {
    // Nothing of a build that could not be had whole.
    return caches.delete(CACHE).then(function() { throw err; });
  }));
});

self.addEventListener('activate', function(e) {
  e.waitUntil(caches.keys().then(function(keys) {
    return Promise.all(keys.filter(function(k) {
      return k.indexOf(PREFIX) === 0 && k !== CACHE;
    }).map(function(k) { return caches.delete(k); }));
  }).then(function() { return self.clients.claim(); }));
});

var NAMES = {};
FILES.forEach(function(f) { NAMES[f[0]] = true; });

self.addEventListener('fetch', function(e) {
  var req = e.request;
  if (req.method !== 'GET' || req.url.indexOf(BASE) !== 0) return;
  var name = req.url.slice(BASE.length).replace(/[?#].*$/, '');
  // The page itself, whatever its address says after the "?" (options and
  // the program's environment).
  if (req.mode === 'navigate' && (name === '' || name === PAGE)) name = PAGE;
  else if (!NAMES[name]) return;
  e.respondWith(caches.open(CACHE).then(function(cache) {
    return cache.match(BASE + name);
  }).then(function(r) {
    return r || fetch(req);
  }));
});
