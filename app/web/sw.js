// Keeps this build of the game for starts without a network. The cache is named by the build's
// version (stamped by tools/web/assemble.py): a new build installs its own cache on the next
// visit, takes over, and the old one is deleted.
"use strict";
const VERSION = "@VERSION@";
const CACHE = "kestrum-" + VERSION;
const FILES = ["@FILES@"];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith("kestrum-") && k !== CACHE).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

// The network first, so a new build is played as soon as there is one; the cache when there is
// no network (the page's navigation falls back to the cached index.html, whatever its query).
self.addEventListener("fetch", (event) => {
  const url = new URL(event.request.url);
  if (event.request.method !== "GET" || url.origin !== self.location.origin) return;
  const fallback = () => caches.open(CACHE).then((cache) =>
    cache.match(event.request, {ignoreSearch: true})
      .then((hit) => hit || (event.request.mode === "navigate" ? cache.match("index.html") : undefined))
      .then((hit) => hit || Response.error()));
  event.respondWith(fetch(event.request).catch(fallback));
});
