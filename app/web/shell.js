// The page around the game: it sizes the canvas, downloads the package with a progress bar,
// brings the stored progress in from IndexedDB before the first frame, turns the URL's query into
// the game's command line, and shows the report when a run ends.
"use strict";

(function () {
  const canvas = document.getElementById("canvas");
  const loading = document.getElementById("loading");
  const bar = document.querySelector("#bar > div");
  const status = document.getElementById("status");
  const message = document.getElementById("message");
  const reportBox = document.getElementById("kestrum-report");
  const PORTRAIT = 9 / 16;  // the game's shape; wider screens letterbox it
  const DATA_DIR = "/kestrum-data";
  const PACKAGE = "/kestrum.pkg";

  // Portrait phones: the whole window. Anything wider (landscape, desktop): the tallest portrait
  // box that fits, centred. CSS pixels here; SDL makes the drawable devicePixelRatio times larger.
  function layout() {
    const w = window.innerWidth, h = window.innerHeight;
    let cw = w, ch = h;
    if (w / h > PORTRAIT) cw = Math.round(h * PORTRAIT);
    canvas.style.width = cw + "px";
    canvas.style.height = ch + "px";
    return [cw, ch];
  }
  window.addEventListener("resize", layout);
  const [cssWidth, cssHeight] = layout();

  // The command line as query parameters: ?autoplay&levels=1&fps=60. Flags that write files have
  // nowhere to write in a browser and are refused.
  const FLAGS = new Set(["autoplay", "headless", "check-content"]);
  const VALUES = new Set(["levels", "frames", "fps", "scene", "width", "height", "screenshot-at"]);
  const REFUSED = new Set(["trace", "screenshot", "audio-out", "report", "record", "replay", "package", "data-dir"]);
  function commandLine() {
    const args = [];
    const query = new URLSearchParams(window.location.search);
    let sized = false;
    for (const [key, value] of query) {
      if (REFUSED.has(key)) {
        console.error("kestrum: --" + key + " is not available in the browser build (it needs a file); ignored");
      } else if (FLAGS.has(key)) {
        args.push("--" + key);
      } else if (VALUES.has(key)) {
        args.push("--" + key, value);
        if (key === "width" || key === "height") sized = true;
      } else {
        console.error("kestrum: unknown parameter '" + key + "'; ignored");
      }
    }
    if (!sized) args.push("--width", String(cssWidth), "--height", String(cssHeight));
    args.push("--package", PACKAGE, "--data-dir", DATA_DIR);
    return args;
  }

  function showReport(report) {
    window.kestrumReport = report;
    reportBox.textContent = JSON.stringify(report, null, 2);
  }

  function fail(text) {
    console.error("kestrum: " + text);
    loading.style.display = "none";
    message.textContent = text;
    message.style.display = "block";
    showReport({levels_completed: 0, frames: 0, final_level: null, score_events: 0, errors: 1,
                exit_reason: "error", message: text});
  }

  // One sync at a time: IndexedDB writes of two overlapping syncs could land in either order.
  let syncing = false, syncAgain = false;
  window.kestrumStorageIdle = true;
  function syncToStorage() {
    if (!window.Module || !Module.kestrumStorageReady) return;
    if (syncing) { syncAgain = true; return; }
    syncing = true;
    window.kestrumStorageIdle = false;
    Module.FS.syncfs(false, function (err) {
      if (err) console.error("kestrum: saving to IndexedDB failed: " + err);
      syncing = false;
      if (syncAgain) { syncAgain = false; syncToStorage(); return; }
      window.kestrumStorageIdle = true;
    });
  }
  // Phones end a page without unload; pagehide is the last moment that is always given.
  window.addEventListener("pagehide", syncToStorage);
  document.addEventListener("visibilitychange", function () {
    if (document.visibilityState === "hidden") syncToStorage();
  });

  // Browsers start audio only after a gesture: the first touch, click or key resumes it.
  function resumeAudio() {
    const ctx = window.Module && Module.SDL2 && Module.SDL2.audioContext;
    if (ctx && ctx.state !== "running") ctx.resume();
  }
  for (const type of ["pointerdown", "touchend", "keydown"])
    window.addEventListener(type, resumeAudio, {capture: true, passive: true});

  async function download(url, into) {
    const response = await fetch(url);
    if (!response.ok) throw new Error(url + ": HTTP " + response.status);
    const total = Number(response.headers.get("Content-Length")) || 0;
    const reader = response.body.getReader();
    const chunks = [];
    let received = 0;
    for (;;) {
      const {done, value} = await reader.read();
      if (done) break;
      chunks.push(value);
      received += value.length;
      if (total) bar.style.width = Math.min(100, (100 * received) / total) + "%";
      status.textContent = "Loading… " + (received / 1048576).toFixed(1) + " MB";
    }
    const bytes = new Uint8Array(received);
    let at = 0;
    for (const c of chunks) { bytes.set(c, at); at += c.length; }
    into(bytes);
  }

  window.Module = {
    canvas: canvas,
    arguments: commandLine(),
    print: function (text) { console.log(text); },
    printErr: function (text) { console.error(text); },
    preRun: [function () {
      const FS = Module.FS, IDBFS = Module.IDBFS;
      FS.mkdir(DATA_DIR);
      FS.mount(IDBFS, {}, DATA_DIR);
      // No frame before the stored progress is in: a read before it would start at level 1 and
      // the next save would overwrite the real progress.
      Module.addRunDependency("kestrum-storage");
      FS.syncfs(true, function (err) {
        if (err) console.error("kestrum: reading IndexedDB failed (" + err + "); progress starts fresh");
        Module.kestrumStorageReady = true;
        Module.removeRunDependency("kestrum-storage");
      });
      Module.addRunDependency("kestrum-package");
      download("kestrum.pkg", function (bytes) { FS.writeFile(PACKAGE, bytes); }).then(function () {
        loading.style.display = "none";
        Module.removeRunDependency("kestrum-package");
      }, function (err) {
        fail("The game could not be downloaded (" + err.message + "). Check the connection and reload.");
      });
    }],
    // Called by the game.
    kestrumFirstFrame: function () {
      window.kestrumFirstFrameMs = performance.now();  // since the page's navigation began
      window.kestrumFirstFrame = true;
    },
    kestrumSaved: syncToStorage,
    kestrumRunEnded: function (json) {
      let report;
      try { report = JSON.parse(json); } catch (e) { report = {exit_reason: "error", message: String(e)}; }
      showReport(report);
      syncToStorage();
    },
    onAbort: function (what) { fail("The game stopped: " + what); },
  };
  canvas.addEventListener("webglcontextlost", function (e) { e.preventDefault(); }, false);
})();
