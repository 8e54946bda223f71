// The page around the game: it sizes the canvas, downloads the game and its package side by side
// behind one progress bar, brings the stored progress in from IndexedDB before the first frame
// (and merges every save into it), turns the URL's query into the game's command line, shows
// every error and the report when a run ends, and, as a playable ad, speaks MRAID.
"use strict";

(function () {
  const canvas = document.getElementById("canvas");
  const loading = document.getElementById("loading");
  const bar = document.querySelector("#bar > div");
  const status = document.getElementById("status");
  const message = document.getElementById("message");
  const note = document.getElementById("note");
  const cta = document.getElementById("cta");
  const reportBox = document.getElementById("kestrum-report");
  // What `make web` stamps into the page: the build's version, the files' sizes as the game
  // reads them (the bar counts these, whatever the server's compression), the ad's store URL.
  const BUILD = JSON.parse(document.getElementById("kestrum-build").textContent || "{}");
  const AD = !!BUILD.ad;
  const DATA_DIR = "/kestrum-data";
  const PACKAGE = "/kestrum.pkg";
  const errors = [];  // every error line of the run, for the page's report

  function logError(text) {
    errors.push(text);
    console.error("kestrum: " + text);
  }

  // The whole window, in both orientations and on tablets; the game lays its UI out for it.
  // CSS pixels here; SDL makes the drawable devicePixelRatio times larger.
  function layout() {
    const w = window.innerWidth, h = window.innerHeight;
    canvas.style.width = w + "px";
    canvas.style.height = h + "px";
    return [w, h];
  }
  window.addEventListener("resize", layout);
  const [cssWidth, cssHeight] = layout();

  // The command line as query parameters: ?autoplay&levels=1&fps=60. A flag is on when bare or
  // 1/true/yes/on, off when 0/false/no/off; anything else is an error. Flags that write files
  // have nowhere to write in a browser and are refused.
  const FLAGS = new Set(["autoplay", "headless", "check-content"]);
  const VALUES = new Set(["levels", "frames", "fps", "scene", "width", "height", "screenshot-at"]);
  const REFUSED = new Set(["trace", "screenshot", "audio-out", "report", "record", "replay", "package", "data-dir"]);
  const ON = new Set(["", "1", "true", "yes", "on"]), OFF = new Set(["0", "false", "no", "off"]);
  function commandLine() {
    const args = [], problems = [];
    const query = new URLSearchParams(window.location.search);
    let sized = false;
    for (const [key, value] of query) {
      if (REFUSED.has(key)) {
        console.warn("kestrum: --" + key + " is not available in the browser build (it needs a file); ignored");
      } else if (FLAGS.has(key)) {
        const v = value.trim().toLowerCase();
        if (ON.has(v)) args.push("--" + key);
        else if (!OFF.has(v)) problems.push("'" + key + "=" + value + "' is neither on (1) nor off (0)");
      } else if (VALUES.has(key)) {
        if (value === "") problems.push("'" + key + "' needs a value");
        args.push("--" + key, value);
        if (key === "width" || key === "height") sized = true;
      } else {
        console.warn("kestrum: unknown parameter '" + key + "'; ignored");
      }
    }
    if (!sized) args.push("--width", String(cssWidth), "--height", String(cssHeight));
    args.push("--package", PACKAGE, "--data-dir", DATA_DIR);
    return [args, problems];
  }

  let reported = false;
  function showReport(report) {
    reported = true;
    window.kestrumReport = report;
    reportBox.textContent = JSON.stringify(report, null, 2);
  }

  function fail(text) {
    logError(text);
    loading.style.display = "none";
    message.textContent = text;
    message.style.display = "block";
    if (!reported) {
      showReport({levels_completed: 0, frames: 0, final_level: null, score_events: 0, errors: errors.length,
                  exit_reason: "error", message: text, error_lines: errors.slice(-20)});
    }
  }
  window.addEventListener("error", function (e) { if (!reported) fail("page error: " + e.message); });
  window.addEventListener("unhandledrejection", function (e) {
    if (!reported) fail("page error: " + (e.reason && e.reason.message || e.reason));
  });

  // ---- Storage: one IndexedDB record, laid out as emscripten's IDBFS keeps a file (the store
  // earlier builds wrote), merged with this run's changes inside one transaction per save.
  const DB_NAME = DATA_DIR, DB_VERSION = 21, DB_STORE = "FILE_DATA", PREFS_KEY = DATA_DIR + "/prefs.json";
  let db = null;
  window.kestrumStorageIdle = true;
  window.kestrumStorage = "pending";

  function openStore() {
    return new Promise(function (resolve) {
      let settled = false;
      const done = function (value, why) {
        if (settled) return;
        settled = true;
        if (!value) {
          console.warn("kestrum: progress will not be kept: " + why + ". The game plays on without it.");
        }
        resolve(value);
      };
      // A store that never answers (some webviews) counts as none.
      setTimeout(function () { done(null, "IndexedDB did not answer"); }, 4000);
      try {
        if (!window.indexedDB) return done(null, "this browser gives the page no IndexedDB");
        const req = indexedDB.open(DB_NAME, DB_VERSION);
        req.onupgradeneeded = function () {
          const d = req.result;
          const store = d.objectStoreNames.contains(DB_STORE) ? req.transaction.objectStore(DB_STORE)
                                                              : d.createObjectStore(DB_STORE);
          if (!store.indexNames.contains("timestamp")) store.createIndex("timestamp", "timestamp", {unique: false});
        };
        req.onsuccess = function () { done(req.result); };
        req.onerror = function () { done(null, "IndexedDB refused (" + (req.error && req.error.message) + ")"); };
        req.onblocked = function () { done(null, "IndexedDB is blocked by another tab"); };
      } catch (e) {
        done(null, "IndexedDB refused (" + e.message + ")");
      }
    });
  }

  function readStored() {
    return new Promise(function (resolve) {
      try {
        const req = db.transaction(DB_STORE, "readonly").objectStore(DB_STORE).get(PREFS_KEY);
        req.onsuccess = function () {
          const c = req.result && req.result.contents;
          resolve(c instanceof Uint8Array ? c : c instanceof ArrayBuffer ? new Uint8Array(c) : null);
        };
        req.onerror = function () { console.error("kestrum: reading IndexedDB failed; progress starts fresh"); resolve(null); };
      } catch (e) {
        console.error("kestrum: reading IndexedDB failed (" + e.message + "); progress starts fresh");
        resolve(null);
      }
    });
  }

  // One save at a time: the next merges what the last one stored.
  let saving = false, saveAgain = false;
  function saveToStore() {
    if (!db || !Module._kestrum_prefs_merge) return;
    if (saving) { saveAgain = true; return; }
    saving = true;
    window.kestrumStorageIdle = false;
    const finish = function (ok) {
      Module._kestrum_prefs_settle(ok ? 1 : 0);
      saving = false;
      if (saveAgain) { saveAgain = false; saveToStore(); return; }
      window.kestrumStorageIdle = true;
    };
    try {
      const tx = db.transaction(DB_STORE, "readwrite");
      const store = tx.objectStore(DB_STORE);
      const get = store.get(PREFS_KEY);
      get.onsuccess = function () {
        // Inside the transaction: no other tab's save can come between this read and the write.
        let old = null;
        try {
          if (get.result) old = new TextDecoder().decode(get.result.contents);
        } catch (e) {
          console.warn("kestrum: the stored progress is not readable (" + e.message + "); this run's is saved over it");
        }
        let ptr = 0;
        if (old !== null) {
          const n = lengthBytesUTF8(old) + 1;
          ptr = Module._malloc(n);
          stringToUTF8(old, ptr, n);
        }
        const merged = UTF8ToString(Module._kestrum_prefs_merge(ptr));
        if (ptr) Module._free(ptr);
        if (merged) store.put({timestamp: new Date(), mode: 33206, contents: new TextEncoder().encode(merged)}, PREFS_KEY);
      };
      tx.oncomplete = function () { finish(true); };
      tx.onabort = tx.onerror = function () {
        console.error("kestrum: saving to IndexedDB failed: " + (tx.error && tx.error.message));
        finish(false);
      };
    } catch (e) {
      console.error("kestrum: saving to IndexedDB failed: " + e.message);
      finish(false);
    }
  }
  const lengthBytesUTF8 = (s) => new TextEncoder().encode(s).length;
  const stringToUTF8 = (s, ptr, n) => Module.stringToUTF8(s, ptr, n);
  const UTF8ToString = (ptr) => Module.UTF8ToString(ptr);

  // ---- Audio: browsers start it only after a gesture; the first touch, click or key resumes it.
  let muted = false;  // an ad's host may ask for silence (MRAID volume, hidden)
  function audioContext() { return window.Module && Module.SDL2 && Module.SDL2.audioContext; }
  function resumeAudio() {
    const ctx = audioContext();
    if (ctx && ctx.state !== "running" && !muted) ctx.resume();
  }
  for (const type of ["pointerdown", "touchend", "keydown"])
    window.addEventListener(type, resumeAudio, {capture: true, passive: true});
  function setMuted(on) {
    muted = on;
    const ctx = audioContext();
    if (ctx) on ? ctx.suspend() : ctx.resume();
  }
  // The game mixes at 48 kHz and SDL plays at its audio context's rate, converting what differs:
  // its converter (a windowed sinc, run in wasm on the page's thread) cost more a frame than the
  // mix itself where the context ran at the device's 44.1 kHz. A context made at 48 kHz hands the
  // rate change to the browser's audio thread; SDL takes the context it finds. Where the rate is
  // refused, SDL makes its own as before.
  const MIX_RATE = 48000;
  function openAudioContext() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context || audioContext()) return;
    let ctx;
    try {
      ctx = new Context({sampleRate: MIX_RATE});
    } catch (e) {
      return;
    }
    Module.SDL2 = Module.SDL2 || {};
    Module.SDL2.audioContext = ctx;
    if (muted) ctx.suspend();
  }

  // ---- Downloads: the game's code and its package at once, one bar over the bytes of both.
  const expected = {"kestrum.wasm": BUILD.sizes && BUILD.sizes["kestrum.wasm"] || 0,
                    "kestrum.pkg": BUILD.sizes && BUILD.sizes["kestrum.pkg"] || 0};
  const received = {"kestrum.wasm": 0, "kestrum.pkg": 0};
  function showProgress() {
    const total = expected["kestrum.wasm"] + expected["kestrum.pkg"];
    const got = received["kestrum.wasm"] + received["kestrum.pkg"];
    if (total) bar.style.width = Math.min(100, (100 * got) / total).toFixed(1) + "%";
    status.textContent = "Loading… " + (got / 1048576).toFixed(1) + (total ? " / " + (total / 1048576).toFixed(1) : "") + " MB";
    window.kestrumLoaded = {received: got, total: total};
  }
  async function download(name) {
    if (BUILD.inline && BUILD.inline[name]) return inlined(name);
    const response = await fetch(name);
    if (!response.ok) throw new Error(name + ": HTTP " + response.status);
    // Without a size stamped by the build, the header's (when the body is not compressed).
    if (!expected[name] && !response.headers.get("Content-Encoding"))
      expected[name] = Number(response.headers.get("Content-Length")) || 0;
    const reader = response.body.getReader();
    const chunks = [];
    let n = 0;
    for (;;) {
      const {done, value} = await reader.read();
      if (done) break;
      chunks.push(value);
      n += value.length;
      received[name] = n;
      showProgress();
    }
    const bytes = new Uint8Array(n);
    let at = 0;
    for (const c of chunks) { bytes.set(c, at); at += c.length; }
    return bytes;
  }
  // The one-file ad carries both files in the page, base64 over what the page decompresses.
  async function inlined(name) {
    const text = document.getElementById(BUILD.inline[name]).textContent;
    let bytes = Uint8Array.from(atob(text.trim()), (c) => c.charCodeAt(0));
    if (BUILD.compressed && typeof DecompressionStream === "function") {
      const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("gzip"));
      bytes = new Uint8Array(await new Response(stream).arrayBuffer());
    }
    received[name] = bytes.length;
    showProgress();
    return bytes;
  }
  showProgress();
  const wasmBytes = download("kestrum.wasm");
  const packageBytes = download("kestrum.pkg");
  const storeReady = AD ? Promise.resolve(null) : openStore();
  const storedPrefs = storeReady.then(function (d) {
    db = d;
    window.kestrumStorage = d ? "indexeddb" : "memory";
    if (!d && !AD) note.style.display = "block";  // an ad keeps nothing by design
    return d ? readStored() : null;
  });
  wasmBytes.catch(function (err) { fail("The game could not be downloaded (" + err.message + "). Check the connection and reload."); });
  packageBytes.catch(function (err) { fail("The game could not be downloaded (" + err.message + "). Check the connection and reload."); });

  // ---- Pages: the main page shows the storage note, the ad's result page its call to action.
  function onPage(name, shown) {
    if (name === "UIMainView") note.classList.toggle("away", !shown);
    if (name === "UIClearingView" && AD) cta.style.display = shown ? "block" : "none";
  }
  function openStorePage() {
    const url = BUILD.storeUrl || "";
    if (!url) { console.warn("kestrum: no store URL in this build"); return; }
    if (window.mraid && typeof mraid.open === "function") mraid.open(url);
    else window.open(url, "_blank");
    window.kestrumOpened = url;
  }
  cta.addEventListener("click", openStorePage);
  window.kestrumBridge = {
    // The native bridge's calls in the browser. In the playable ad, sharing and showing an ad
    // lead to the full game; on the site sharing is the browser's own, and there are no ads.
    share: function () {
      if (AD) return openStorePage();
      if (navigator.share) navigator.share({title: "Kestrum", url: location.href.split("?")[0]}).catch(function () {});
    },
    showAd: function () { if (AD) openStorePage(); },
    isAdLoaded: function () { return AD; },
  };

  // The texts on the screen and their sizes in CSS pixels, as the game's layout drew them.
  window.kestrumTexts = function () {
    if (!Module._kestrum_ui_texts) return null;
    return JSON.parse(Module.UTF8ToString(Module._kestrum_ui_texts())).map(function (t) {
      return {text: t.text, css_px: t.px / (window.devicePixelRatio || 1)};
    });
  };

  // Whether WebGL is drawn on the CPU (SwiftShader, llvmpipe: headless and GPU-less browsers,
  // emulators): the game then draws without multisampling, which such a rasteriser pays for in full.
  // The name is the one place it shows; a browser that hides it is taken to have a GPU.
  function softwareRasteriser() {
    try {
      const gl = document.createElement("canvas").getContext("webgl2");
      if (!gl) return false;
      const info = gl.getExtension("WEBGL_debug_renderer_info");
      const name = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
      const lose = gl.getExtension("WEBGL_lose_context");
      if (lose) lose.loseContext();
      return /swiftshader|llvmpipe|softpipe|software|basic render/i.test(name);
    } catch (e) {
      return false;
    }
  }

  const [args, problems] = commandLine();
  window.Module = {
    kestrumSoftwareGl: softwareRasteriser(),
    canvas: canvas,
    arguments: args,
    noInitialRun: problems.length > 0,
    print: function (text) { console.log(text); },
    printErr: function (text) {
      console.error(text);
      errors.push(text);
    },
    // The code is being downloaded already: compile it from those bytes.
    instantiateWasm: function (imports, done) {
      wasmBytes.then(function (bytes) { return WebAssembly.instantiate(bytes, imports); })
        .then(function (r) { done(r.instance, r.module); },
              function (err) { fail("The game could not start (" + err.message + ")."); });
      return {};
    },
    preRun: [function () {
      openAudioContext();
      const FS = Module.FS;
      FS.mkdir(DATA_DIR);
      // No frame before the stored progress is in: a read before it would start at level 1.
      Module.addRunDependency("kestrum-storage");
      storedPrefs.then(function (bytes) {
        if (bytes) FS.writeFile(DATA_DIR + "/prefs.json", bytes);
        Module.kestrumStorageKept = !!db;
        Module.removeRunDependency("kestrum-storage");
      });
      Module.addRunDependency("kestrum-package");
      packageBytes.then(function (bytes) {
        FS.writeFile(PACKAGE, bytes);
        loading.style.display = "none";
        Module.removeRunDependency("kestrum-package");
      }, function () {});
    }],
    onRuntimeInitialized: function () {
      if (problems.length) fail("The address has bad parameters: " + problems.join("; ") + ".");
    },
    // Called by the game.
    kestrumFirstFrame: function () {
      window.kestrumFirstFrameMs = performance.now();  // since the page's navigation began
      window.kestrumFirstFrame = true;
    },
    kestrumSaved: saveToStore,
    kestrumPage: onPage,
    kestrumRunEnded: function (json) {
      let report;
      try { report = JSON.parse(json); } catch (e) { report = {exit_reason: "error", errors: 1, message: String(e)}; }
      if (report.errors && errors.length) report.error_lines = errors.slice(-20);
      showReport(report);
      saveToStore();
    },
    // main ended without a report and without handing its frames to the page: its command line
    // was refused, or it could not start.
    postRun: [function () {
      setTimeout(function () {
        if (!reported && !Module.kestrumFrames && !problems.length) {
          // The game's own line first ("kestrum: --frames: 'abc' is not ..."), not the usage after it.
          const own = errors.find(function (l) { return /^kestrum: /.test(l); });
          fail(own || errors[errors.length - 1] || "The game ended before it started.");
        }
      }, 0);
    }],
    onAbort: function (what) { fail("The game stopped: " + what); },
  };
  canvas.addEventListener("webglcontextlost", function (e) { e.preventDefault(); }, false);

  // ---- MRAID 2 (a playable ad's host): start when it is ready and the ad is viewable, follow
  // the volume and the visibility it reports.
  if (AD && window.mraid) {
    const held = new Promise(function (resolve) {
      const check = function () {
        if (mraid.getState() === "loading") return;
        if (mraid.isViewable()) resolve();
      };
      mraid.addEventListener("ready", check);
      mraid.addEventListener("viewableChange", function (viewable) {
        check();
        setMuted(!viewable);
      });
      check();
    });
    Module.preRun.push(function () {
      Module.addRunDependency("kestrum-mraid");
      held.then(function () { Module.removeRunDependency("kestrum-mraid"); });
    });
    if (mraid.addEventListener) {
      mraid.addEventListener("audioVolumeChange", function (volume) { setMuted(volume === 0); });
      mraid.addEventListener("stateChange", function (state) { if (state === "hidden") setMuted(true); });
    }
  }

  // ---- Offline: the service worker keeps this build for the next start without a network.
  if (!AD && "serviceWorker" in navigator && window.isSecureContext && location.protocol !== "file:") {
    navigator.serviceWorker.register("sw.js").catch(function (e) {
      console.warn("kestrum: no offline copy (" + e.message + ")");
    });
  }
})();
