// The site offline: this worker keeps every file of one build in a cache named after it and
// answers from there. A new build changes this file (the version below is made from the
// files' contents), so the browser installs it as a new worker, which fetches the new build whole
// into a cache of its own. It takes over, and the old cache goes, only once no page of the old
// build is open: a page and its modules always come from the same build.
"use strict";
const CACHE = "moire-@version@";
const FILES = ["./", @files@];

self.addEventListener("install", (event) => {
  // Past the browser's HTTP cache, which may still hold files of the old build.
  event.waitUntil(caches.open(CACHE).then((cache) =>
    cache.addAll(FILES.map((file) => new Request(file, { cache: "no-cache" })))));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys().then((names) => Promise.all(
    names.filter((name) => name.startsWith("moire-") && name !== CACHE).map((name) => caches.delete(name)))));
});

// The query (?frame=N, ?simd=0) picks what the page does, not which file it is.
self.addEventListener("fetch", (event) => {
  if (event.request.method !== "GET")
    return;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(event.request, { ignoreSearch: true }))
    .then((kept) => kept || fetch(event.request)));
});
