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
//
// What it serves is checked too: a file of the cache whose content is not
// this build's (damaged on the disk) or that is missing from it is fetched
// again, checked, and put back; when the server cannot give it, the answer
// says plainly what is wrong (a page of text for the page itself, a 503 for
// its files, and a message to the page, which shows it in its status).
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
// file, else from the server; rejects when the server has another.  With
// `fresh`, from the server only (a file to put right in the cache).
function fetchChecked(name, sum, fresh) {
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
  if (fresh) return attempt('reload');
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

var SUMS = {};
FILES.forEach(function(f) { SUMS[f[0]] = f[1]; });

function digestOf(response) {
  return response.clone().arrayBuffer().then(function(body) {
    return crypto.subtle.digest('SHA-256', body);
  }).then(hex);
}

// Tells the page what is wrong (page.js shows it).
function tell(clientId, text) {
  if (!clientId) return;
  self.clients.get(clientId).then(function(c) {
    if (c) c.postMessage({tintorvanel: 'offline-problem', text: text});
  });
}

function problemPage(text) {
  var esc = text.replace(/&/g, '&amp;').replace(/</g, '&lt;');
  return new Response('<!doctype html><meta charset="utf-8"><meta name="viewport" content="width=device-width">' +
                      '<title>Cannot start</title><body style="background:#111;color:#ddd;font:16px sans-serif;' +
                      'padding:1rem"><p>' + esc + '</p><p><button onclick="location.reload()">Try again' +
                      '</button></p>', {status: 503, headers: {'Content-Type': 'text/html; charset=utf-8'}});
}

// A file of this build: the cache's if it is whole, else the server's
// (checked and put back in the cache), else a plain answer why not.
function serve(name, clientId, navigate) {
  var url = BASE + name, sum = SUMS[name];
  return caches.open(CACHE).then(function(cache) {
    return cache.match(url).then(function(hit) {
      if (!hit) return {cache: cache, why: 'missing from the offline copy'};
      return digestOf(hit).then(function(d) {
        return d === sum ? {response: hit} : {cache: cache, why: 'damaged in the offline copy'};
      });
    });
  }).then(function(got) {
    if (got.response) return got.response;
    return fetchChecked(name, sum, true).then(function(r) {
      return got.cache.put(url, r.clone()).catch(function() {}).then(function() { return r; });
    }, function(err) {
      var text = name + ' is ' + got.why + ' and the server could not give it again (' +
                 (err && err.message && err.message.indexOf(name) === 0 ? err.message.slice(name.length + 2) :
                  'no network') + '). Connect to the network and reload the page.';
      if (err && /not the one of this build/.test(err.message)) {
        text = name + ' is ' + got.why + ', and the server has a newer build: reload the page to get it.';
      }
      tell(clientId, text);
      if (navigate) return problemPage('Tintorvanel cannot start: ' + text);
      return new Response(text, {status: 503, statusText: 'Service Unavailable',
                                 headers: {'Content-Type': 'text/plain; charset=utf-8'}});
    });
  });
}

self.addEventListener('fetch', function(e) {
  var req = e.request;
  if (req.method !== 'GET' || req.url.indexOf(BASE) !== 0) return;
  var name = req.url.slice(BASE.length).replace(/[?#].*$/, '');
  // The page itself, whatever its address says after the "?" (options and
  // the program's environment).
  var navigate = req.mode === 'navigate';
  if (navigate && (name === '' || name === PAGE)) name = PAGE;
  else if (!SUMS[name]) return;
  e.respondWith(serve(name, e.clientId || e.resultingClientId, navigate));
});
