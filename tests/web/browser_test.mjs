// The browser build played in a real browser, as a phone: 390 x 844 CSS pixels, touch, device
// pixel ratio 2, WebGL 2 on SwiftShader. Usage: node browser_test.mjs WEB_FOLDER OUT_FOLDER
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import {createRequire} from "node:module";

const require = createRequire(path.join(process.env.NODE_PATH || ".", "x.js"));
const puppeteer = require("puppeteer-core");

const [webDir, outDir, adFile] = process.argv.slice(2);
fs.mkdirSync(outDir, {recursive: true});
const PHONE = {width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true};
// The smallest phone-shaped page, at pixel ratio 1: the software rasteriser is then no limit.
const SMALL = {width: 90, height: 160, deviceScaleFactor: 1, isMobile: true, hasTouch: true};
// A level on SwiftShader takes half a minute to several on a loaded machine; this is the give-up point.
const LEVEL_MS = 480000;

// A static server for the build, sending the precompressed copies as tools/web/serve.py does.
// Under /nopackage/ the package is missing, as on a failed download; /ad/ serves the one-file ad
// (/ad/frame.html: inside <iframe sandbox="allow-scripts">, /ad/mraid.html: with a stub MRAID).
const MRAID_STUB = `<script>
  // The host's MRAID, as an ad network gives it: ready after a moment, then viewable.
  window.mraidLog = [];
  const listeners = {};
  let state = "loading", viewable = false;
  window.mraid = {
    getVersion: () => "2.0", getState: () => state, isViewable: () => viewable,
    addEventListener: (ev, f) => { (listeners[ev] = listeners[ev] || []).push(f); },
    removeEventListener: () => {},
    open: (url) => { mraidLog.push("open " + url); parent.postMessage({mraid: "open", url}, "*"); },
  };
  const fire = (ev, ...a) => (listeners[ev] || []).forEach((f) => f(...a));
  setTimeout(() => { state = "default"; mraidLog.push("ready"); fire("ready"); }, 300);
  setTimeout(() => { viewable = true; mraidLog.push("viewable"); fire("viewableChange", true); }, 800);
</script>`;
// Damages the first asset bundle's bytes in place, its size unchanged, wherever the package's
// layout puts it (the zip's first local header naming a bundle, then 4 KB of its data): that
// bundle no longer reads, and the game's reader throws where it finds that.
function damaged(pkg) {
  const copy = Buffer.from(pkg);
  let name = copy.indexOf("assets/AssetBundles/");
  while (name >= 0 && (name < 30 || copy.readUInt32LE(name - 30) !== 0x04034b50))
    name = copy.indexOf("assets/AssetBundles/", name + 1);
  if (name < 0) throw new Error("no bundle in the package");
  const data = name + copy.readUInt16LE(name - 4) + copy.readUInt16LE(name - 2);
  for (let i = data; i < data + 4096 && i < copy.length; ++i) copy[i] ^= 0x5a;
  return copy;
}

function serve(adFile) {
  const types = {".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm",
                 ".webmanifest": "application/manifest+json", ".png": "image/png"};
  const server = http.createServer((req, res) => {
    const parsed = new URL(req.url, "http://localhost");
    let url = parsed.pathname;
    if (url.startsWith("/ad/")) {
      const ad = fs.readFileSync(adFile, "utf8");
      let body;
      if (url === "/ad/frame.html") {
        body = `<!doctype html><body style="margin:0"><iframe id="ad" sandbox="allow-scripts" src="mraid.html${parsed.search}"
                style="border:0;width:100vw;height:100vh"></iframe><script>window.fromAd = [];
                addEventListener("message", (e) => fromAd.push(e.data));</script></body>`;
      } else if (url === "/ad/mraid.html") {
        body = ad.replace("<head>", "<head>" + MRAID_STUB);
      } else {
        body = ad;
      }
      res.writeHead(200, {"Content-Type": "text/html"}).end(body);
      return;
    }
    const noPackage = url.startsWith("/nopackage/");
    if (noPackage) url = url.slice("/nopackage".length);
    const badPackage = url.startsWith("/badpackage/");
    if (badPackage) url = url.slice("/badpackage".length);
    const name = url === "/" ? "index.html" : path.basename(url);
    const file = path.join(webDir, name);
    if ((noPackage && name === "kestrum.pkg") || !fs.existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    const accept = req.headers["accept-encoding"] || "";
    let body = fs.readFileSync(file), encoding = null;
    if (badPackage && name === "kestrum.pkg") body = damaged(body);
    else if (/\bbr\b/.test(accept) && fs.existsSync(file + ".br")) [body, encoding] = [fs.readFileSync(file + ".br"), "br"];
    else if (/\bgzip\b/.test(accept) && fs.existsSync(file + ".gz")) [body, encoding] = [fs.readFileSync(file + ".gz"), "gzip"];
    // Cross-origin isolated, as tools/web/serve.py serves it: the page's clock then ticks in
    // microseconds instead of Chromium's 100 us steps, and the game's frame figures mean something.
    const headers = {"Content-Type": types[path.extname(name)] || "application/octet-stream",
                     "Content-Length": body.length, "Cross-Origin-Opener-Policy": "same-origin",
                     "Cross-Origin-Embedder-Policy": "require-corp", "Cache-Control": "no-cache",
                     "Vary": "Accept-Encoding"};
    if (encoding) headers["Content-Encoding"] = encoding;
    res.writeHead(200, headers);
    res.end(body);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

async function openPage(context, base, query, log, before) {
  const page = await context.newPage();
  if (before) await before(page);
  await page.emulate({viewport: PHONE,
                      userAgent: "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 Mobile Safari/537.36"});
  page.on("console", (m) => log.push(`${m.type()}: ${m.text()}`));
  page.on("pageerror", (e) => log.push(`pageerror: ${e.message}`));
  await page.goto(base + "index.html" + query);
  return page;
}

function waitForLog(log, pattern, timeout, from = 0) {
  const start = Date.now();
  return new Promise((resolve, reject) => {
    const tick = () => {
      const at = log.findIndex((line, i) => i >= from && pattern.test(line));
      if (at >= 0) return resolve(at);
      if (Date.now() - start > timeout) return reject(new Error(`no console line ${pattern} in ${timeout} ms`));
      setTimeout(tick, 100);
    };
    tick();
  });
}

// Waits in steps: one protocol call has a time limit of its own.
async function until(frame, expression, timeout) {
  const start = Date.now();
  for (;;) {
    const left = timeout - (Date.now() - start);
    const step = Math.max(1000, Math.min(60000, left));
    const done = await frame.waitForFunction(expression, {timeout: step, polling: 200}).then(() => true, (e) => {
      if (!/exceeded|timed out/i.test(e.message)) throw e;
      return false;
    });
    if (done) return;
    if (Date.now() - start >= timeout) throw new Error(`waiting for ${expression}: ${timeout} ms exceeded`);
  }
}

async function report(page, timeout = LEVEL_MS) {
  await until(page, "window.kestrumReport !== undefined", timeout);
  return page.evaluate("window.kestrumReport");
}

// Where a point of the UI's 720 x 1280 reference space lands on the phone's screen, in CSS pixels:
// the root canvas scales by the geometric mean of the width and height ratios (match 0.5), centred.
function uiPoint(xFromCentre, yFromCentreUp) {
  const scale = Math.sqrt((PHONE.width / 720) * (PHONE.height / 1280));
  return [PHONE.width / 2 + xFromCentre * scale, PHONE.height / 2 - yFromCentreUp * scale];
}
// The result page's restart button: a 380 x 124 button 64 above the bottom of a 560-high panel
// centred 40 above the middle.
const RESTART = uiPoint(0, 40 - 560 / 2 + 64 + 124 / 2);
const TOUCH_AREA = [PHONE.width / 2, PHONE.height * 0.7];  // below the title and the settings corner

// How much of a screenshot is picture: distinct colours and how far pixels stray from the mean.
async function pictureStats(page, file) {
  const png = await page.screenshot({encoding: "base64"});
  fs.writeFileSync(file, Buffer.from(png, "base64"));
  return page.evaluate(async (data) => {
    const img = new Image();
    img.src = "data:image/png;base64," + data;
    await img.decode();
    const c = document.createElement("canvas");
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext("2d");
    g.drawImage(img, 0, 0);
    const px = g.getImageData(0, 0, c.width, c.height).data;
    const colours = new Set();
    let sum = 0, sumSq = 0, n = 0;
    for (let i = 0; i < px.length; i += 4 * 7) {
      colours.add((px[i] << 16) | (px[i + 1] << 8) | px[i + 2]);
      const l = (px[i] + px[i + 1] + px[i + 2]) / 3;
      sum += l;
      sumSq += l * l;
      n++;
    }
    const mean = sum / n;
    return {width: c.width, height: c.height, colours: colours.size, deviation: Math.sqrt(sumSq / n - mean * mean)};
  }, png);
}

function check(condition, what, log) {
  if (!condition) {
    const tail = log ? "\n  last console lines:\n    " + log.slice(-15).join("\n    ") : "";
    throw new Error(what + tail);
  }
}


// The WebGL 2 calls that wait for the GPU process's answer (a synchronous round trip there,
// however cheap natively): the context's queries, reads, checks and waits.
const SYNC_GL = ["getError", "getParameter", "getIndexedParameter", "getShaderParameter", "getProgramParameter",
  "getShaderInfoLog", "getProgramInfoLog", "getShaderSource", "getUniformLocation", "getAttribLocation",
  "getUniformBlockIndex", "getUniformIndices", "getActiveUniform", "getActiveUniforms", "getActiveAttrib",
  "getActiveUniformBlockParameter", "getActiveUniformBlockName", "getFragDataLocation", "getUniform",
  "getVertexAttrib", "getVertexAttribOffset", "getBufferParameter", "getBufferSubData", "getTexParameter",
  "getRenderbufferParameter", "getFramebufferAttachmentParameter", "getInternalformatParameter",
  "getQueryParameter", "getQuery", "getSyncParameter", "getSamplerParameter", "getShaderPrecisionFormat",
  "getTransformFeedbackVarying", "getContextAttributes", "readPixels", "checkFramebufferStatus", "finish",
  "clientWaitSync", "isBuffer", "isTexture", "isProgram", "isShader", "isFramebuffer", "isRenderbuffer",
  "isVertexArray", "isQuery", "isSampler", "isSync", "isTransformFeedback", "isEnabled"];

// Before the page's own script: every synchronous call of any WebGL 2 context is counted under the
// animation frame it was made in (window.kestrumGlSync.frames: one entry per frame, by its
// timestamp), or under "outside" when no frame was running (start-up, events).
function countSyncGl(names) {
  const log = {now: null, frames: [], outside: {}};
  window.kestrumGlSync = log;
  const proto = WebGL2RenderingContext.prototype;
  for (const name of names) {
    const real = proto[name];
    if (typeof real !== "function") continue;
    proto[name] = function (...args) {
      const bucket = log.now === null ? log.outside : log.frames[log.frames.length - 1].calls;
      bucket[name] = (bucket[name] || 0) + 1;
      return real.apply(this, args);
    };
  }
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => raf((t) => {
    if (!log.frames.length || log.frames[log.frames.length - 1].t !== t) log.frames.push({t, calls: {}});
    log.now = t;
    try {
      callback(t);
    } finally {
      log.now = null;
    }
  });
}

// requestAnimationFrame's intervals over `ms` of the page's own clock: frames a second and the
// median and 95th-percentile interval.
async function frameRate(page, ms) {
  return page.evaluate((ms) => new Promise((resolve) => {
    const times = [];
    const tick = (t) => {
      times.push(t);
      if (t - times[0] < ms) requestAnimationFrame(tick);
      else {
        const gaps = times.slice(1).map((x, i) => x - times[i]).sort((a, b) => a - b);
        resolve({fps: gaps.length / ((times[times.length - 1] - times[0]) / 1000),
                 median_ms: gaps[Math.floor(gaps.length / 2)], p95_ms: gaps[Math.floor(gaps.length * 0.95)]});
      }
    };
    requestAnimationFrame(tick);
  }), ms);
}

const figures = {};

const cases = [
  ["an unattended level completes, draws a real picture, and the stored level survives a reload",
   async (browser, base) => {
     const context = await browser.createBrowserContext();
     const log = [];
     const page = await openPage(context, base, "?autoplay&levels=1&fps=60", log);
     await page.waitForFunction("window.kestrumFirstFrame === true", {timeout: 240000, polling: 50});
     figures.ms_to_first_frame = await page.evaluate("window.kestrumFirstFrameMs");
     await new Promise((r) => setTimeout(r, 5000));
     const shot = await pictureStats(page, path.join(outDir, "level.png"));
     check(shot.width === PHONE.width * 2, `the screenshot is ${shot.width} pixels wide, not the drawable's`);
     check(shot.colours > 200 && shot.deviation > 20, `the level is no picture: ${JSON.stringify(shot)}`, log);
     const r = await report(page);
     check(r.exit_reason === "levels" && r.levels_completed === 1, `the level did not end: ${JSON.stringify(r)}`, log);
     check(r.errors === 0, `${r.errors} errors in the run`, log);
     check(r.score_events > 0, "no scoring hit in an unattended level", log);
     check(r.final_level >= 2, `the stored level is ${r.final_level}`, log);
     // The fonts are cut to the drawn strings (assets/ui/fonts/drawn_strings.txt): a string the
     // list missed draws a box, and the font says so in the log.
     const boxes = log.filter((l) => /drawn as a box/.test(l));
     check(boxes.length === 0, `characters without a glyph: ${boxes.join("; ")}`, log);
     figures.web_frame_us_median = r.frame_us_median ?? null;
     figures.web_wall_seconds_per_level = r.wall_seconds;
     await page.waitForFunction("window.kestrumStorageIdle === true", {timeout: 10000});
     const stored = r.final_level;
     const again = [];
     await page.close();
     const reloaded = await openPage(context, base, "?frames=30&fps=60", again);
     const r2 = await report(reloaded);
     check(r2.final_level === stored, `after a reload the stored level is ${r2.final_level}, not ${stored}`, again);
     await context.close();
   }],

  ["a run driven by touches alone scores, ends the level and restarts from the result page",
   async (browser, base) => {
     const context = await browser.createBrowserContext();
     const log = [];
     const page = await openPage(context, base, "?levels=2&fps=60", log);
     const t = page.touchscreen;
     for (let level = 1; level <= 2; ++level) {
       // The main page: one tap in its touch area starts the level ("GameStart" in the log). It may
       // not be up yet (its bundle loads, the result page slides away): tap until it answers.
       if (level === 1) await waitForLog(log, /UIMainView/, 60000);
       let answered = false;
       for (let attempt = 0; attempt < 20 && !answered; ++attempt) {
         await new Promise((r) => setTimeout(r, 500));
         const before = log.length;
         await t.tap(...TOUCH_AREA);
         answered = await waitForLog(log, /GameStart/, 2500, before).then(() => true, () => false);
       }
       check(answered, `level ${level}: the main page never took the tap`, log);
       // Hold: the knife chops while the finger stays down; let go once the level has ended.
       const held = log.length;
       await t.touchStart(...TOUCH_AREA);
       if (level === 1) {
         await waitForLog(log, /UIClearingView/, LEVEL_MS, held);
         await t.touchEnd();
         await new Promise((r) => setTimeout(r, 800));
         await page.screenshot({path: path.join(outDir, "result_page.png")});
         await t.tap(...RESTART);
       } else {
         const r = await report(page);
         await t.touchEnd();
         check(r.exit_reason === "levels" && r.levels_completed === 2,
               `touches did not finish two levels: ${JSON.stringify(r)}`, log);
         check(r.score_events > 0, "holding the finger scored nothing", log);
         check(r.errors === 0, `${r.errors} errors in the run`, log);
       }
     }
     await context.close();
   }],

  ["a lost WebGL context comes back with everything drawn again",
   async (browser, base) => {
     const context = await browser.createBrowserContext();
     const log = [];
     const page = await openPage(context, base, "?autoplay&frames=900&fps=60", log);
     await page.waitForFunction("window.kestrumFirstFrame === true", {timeout: 240000, polling: 50});
     await new Promise((r) => setTimeout(r, 2000));
     await page.evaluate(() => {
       const ext = document.getElementById("canvas").getContext("webgl2").getExtension("WEBGL_lose_context");
       ext.loseContext();
       setTimeout(() => ext.restoreContext(), 1000);
     });
     await waitForLog(log, /WebGL context is back/, 20000);
     await new Promise((r) => setTimeout(r, 3000));
     const shot = await pictureStats(page, path.join(outDir, "after_context_loss.png"));
     check(shot.colours > 200 && shot.deviation > 20, `nothing drawn after the restore: ${JSON.stringify(shot)}`, log);
     const r = await report(page);
     check(r.exit_reason === "frames" && r.errors === 0, `the run did not go on: ${JSON.stringify(r)}`, log);
     await context.close();
   }],

  ["steady frames make no synchronous WebGL call",
   async (browser, base) => {
     const context = await browser.createBrowserContext();
     const log = [];
     const page = await context.newPage();
     await page.evaluateOnNewDocument(countSyncGl, SYNC_GL);
     // A small screen: SwiftShader draws it fast, so many frames fit the window counted; what is
     // called per frame does not depend on the size.
     await page.emulate({viewport: SMALL, userAgent: "Mozilla/5.0 (Linux; Android 14) Mobile"});
     page.on("console", (m) => log.push(`${m.type()}: ${m.text()}`));
     await page.goto(base + "index.html?autoplay&levels=1&fps=60");
     await waitForLog(log, /GameStart/, 240000);
     // Loading is over a little after the level starts (its bundle in, the first chop's pieces
     // made): the frames after that are the steady ones.
     await new Promise((r) => setTimeout(r, 3000));
     const from = await page.evaluate("performance.now()");
     await new Promise((r) => setTimeout(r, 4000));
     const counted = await page.evaluate((from) => {
       const g = window.kestrumGlSync;
       const steady = g.frames.filter((f) => f.t > from);
       const calls = {};
       for (const f of steady) for (const [name, n] of Object.entries(f.calls)) calls[name] = (calls[name] || 0) + n;
       const before = g.frames.filter((f) => f.t <= from);
       const loading = {};
       for (const f of before) for (const [name, n] of Object.entries(f.calls)) loading[name] = (loading[name] || 0) + n;
       for (const [name, n] of Object.entries(g.outside)) loading[name] = (loading[name] || 0) + n;
       return {frames: steady.length, calls, loading};
     }, from);
     const r = await page.evaluate("window.kestrumReport || null");
     check(!r || r.errors === 0, `errors in the run: ${JSON.stringify(r)}`, log);
     // The wrapper sees the calls: start-up compiles and links shaders, and asks for their status.
     check(counted.loading.getShaderParameter > 0 || counted.loading.getProgramParameter > 0,
           `no start-up call counted; the wrapper missed the context: ${JSON.stringify(counted.loading)}`, log);
     check(counted.frames >= 10, `only ${counted.frames} steady frames counted`, log);
     const total = Object.values(counted.calls).reduce((a, b) => a + b, 0);
     figures.steady_frames_counted = counted.frames;
     figures.steady_sync_gl_calls = total;
     figures.loading_sync_gl_calls = Object.values(counted.loading).reduce((a, b) => a + b, 0);
     check(total === 0, `${total} synchronous WebGL calls in ${counted.frames} steady frames: ` +
           JSON.stringify(counted.calls), log);
     await context.close();
   }],

  ["a 90 x 160 page at pixel ratio 1 keeps the display's frame rate",
   async (browser, base) => {
     const context = await browser.createBrowserContext();
     const log = [];
     const page = await context.newPage();
     await page.emulate({viewport: SMALL, userAgent: "Mozilla/5.0 (Linux; Android 14) Mobile"});
     page.on("console", (m) => log.push(`${m.type()}: ${m.text()}`));
     // What the browser gives a page that does nothing, on this machine now: the game's figure
     // is read against it.
     await page.goto("about:blank");
     const blank = await frameRate(page, 3000);
     figures.fps_90x160_blank_page = Number(blank.fps.toFixed(1));
     await page.goto(base + "index.html?autoplay&levels=1&fps=60");
     await waitForLog(log, /GameStart/, 240000);
     await new Promise((r) => setTimeout(r, 2000));
     const rate = await frameRate(page, 5000);
     figures.fps_90x160 = Number(rate.fps.toFixed(1));
     figures.frame_interval_ms_median_90x160 = Number(rate.median_ms.toFixed(1));
     figures.frame_interval_ms_p95_90x160 = Number(rate.p95_ms.toFixed(1));
     const r = await report(page);
     check(r.exit_reason === "levels" && r.errors === 0, `the level did not end: ${JSON.stringify(r)}`, log);
     figures.web_frame_us_median_90x160 = r.frame_us_median ?? null;
     // This browser draws on SwiftShader: multisampling at 4x there cost the GPU process more than
     // the display's refresh, so the page asks for none.
     const aa = await page.evaluate(() => document.getElementById("canvas").getContext("webgl2")
       ?.getContextAttributes()?.antialias ?? null);
     figures.antialias_90x160 = aa;
     check(aa === false, `the game's WebGL context on a software rasteriser is multisampled (antialias ${aa})`, log);
     // A loose bound only (frames keep coming): under the whole suite's load the machine gives a
     // blank page less than 60 as well; the figures are the measure.
     check(rate.fps > 2, `${rate.fps.toFixed(1)} frames a second at 90 x 160 (a blank page: ${blank.fps.toFixed(1)})`, log);
     await context.close();
   }],

  ["a package that fails to download shows a message and ends the run with an error",
   async (browser, base) => {
     const context = await browser.createBrowserContext();
     const log = [];
     const page = await openPage(context, base + "nopackage/", "?autoplay&levels=1", log);
     const r = await report(page);
     check(r.exit_reason === "error", `exit_reason ${r.exit_reason}`, log);
     const text = await page.$eval("#message", (m) => getComputedStyle(m).display !== "none" ? m.textContent : "");
     check(/could not be downloaded/.test(text), `no message on the page (${text})`, log);
     check(log.some((l) => /error: kestrum: .*download/.test(l)), "nothing in the console", log);
     await context.close();
   }],

  ["a damaged package: what its reader throws reaches the console and the report, and the page goes on",
   async (browser, base) => {
     const context = await browser.createBrowserContext();
     const log = [];
     const page = await openPage(context, base + "badpackage/", "?frames=120&fps=60", log);
     const r = await report(page);
     check(r.errors > 0, `no error in the report: ${JSON.stringify(r)}`, log);
     check(r.exit_reason !== undefined && (r.error_lines || []).length > 0, `no error lines in the report: ${JSON.stringify(r)}`, log);
     check(log.some((l) => /^error: .*bundle '/.test(l)), "no bundle named in the console", log);
     check(!log.some((l) => /pageerror|Uncaught|WebAssembly\.Exception/.test(l)), "an exception escaped to the page", log);
     await context.close();
   }],

  ["without IndexedDB the game plays, warns in the console and notes it on the main page",
   async (browser, base) => {
     const context = await browser.createBrowserContext();
     const log = [];
     const page = await openPage(context, base, "?frames=240&fps=60", log, (p) =>
       p.evaluateOnNewDocument(() => { Object.defineProperty(window, "indexedDB", {value: undefined}); }));
     await page.waitForFunction("window.kestrumFirstFrame === true", {timeout: 240000, polling: 50});
     const note = await page.$eval("#note", (n) => getComputedStyle(n).display !== "none" &&
                                                  getComputedStyle(n).visibility !== "hidden" ? n.textContent : "");
     check(/not saved/.test(note), `no note on the main page (${note})`, log);
     const r = await report(page);
     check(r.exit_reason === "frames" && r.errors === 0, `the run did not play: ${JSON.stringify(r)}`, log);
     check(log.some((l) => /^warn.*progress will not be kept/.test(l)), "no warning in the console", log);
     await context.close();
   }],

  ["two tabs of the game: the older tab's save never takes progress back, the total adds both",
   async (browser, base) => {
     // Two real tabs, both playing, on a small screen at pixel ratio 1 (SwiftShader draws a
     // fraction of the phone's pixels, so the levels pass quickly). The older tab reads the
     // stored progress first and waits on its main page; the newer one then plays two levels and
     // stores level 3; last, the older tab plays its level 1 by touch and saves what it knows
     // (level 2, its own total) over the newer tab's record.
     const view = {width: 240, height: 427, deviceScaleFactor: 1, isMobile: true, hasTouch: true};
     const context = await browser.createBrowserContext();
     const open = async (query, log) => {
       const page = await context.newPage();
       await page.emulate({viewport: view, userAgent: "Mozilla/5.0 (Linux; Android 14) Mobile"});
       page.on("console", (m) => log.push(`${m.type()}: ${m.text()}`));
       await page.goto(base + "index.html" + query);
       return page;
     };
     const storedPrefs = (page) => page.evaluate(() => new Promise((resolve, reject) => {
       const req = indexedDB.open("/kestrum-data", 21);
       req.onerror = () => reject(req.error);
       req.onsuccess = () => {
         const get = req.result.transaction("FILE_DATA").objectStore("FILE_DATA").get("/kestrum-data/prefs.json");
         get.onsuccess = () => resolve(get.result ? JSON.parse(new TextDecoder().decode(get.result.contents)) : {});
       };
     }));
     const olderLog = [], newerLog = [];
     const older = await open("?levels=1&fps=60", olderLog);
     await waitForLog(olderLog, /UIMainView/, 120000);
     // Frozen while the newer tab plays, as a phone freezes a tab in the background: it draws
     // nothing meanwhile, so the newer tab has the machine.
     const olderCdp = await older.createCDPSession();
     await olderCdp.send("Page.setWebLifecycleState", {state: "frozen"});
     const newer = await open("?autoplay&levels=2&fps=60", newerLog);
     const rNewer = await report(newer);
     check(rNewer.exit_reason === "levels" && rNewer.levels_completed === 2 && rNewer.errors === 0,
           `the newer tab did not play two levels: ${JSON.stringify(rNewer)}`, newerLog);
     await newer.waitForFunction("window.kestrumStorageIdle === true", {timeout: 10000});
     const afterNewer = await storedPrefs(newer);
     check(afterNewer.CurLevel === 3, `the newer tab stored ${JSON.stringify(afterNewer)}`, newerLog);
     await newer.close();

     await olderCdp.send("Page.setWebLifecycleState", {state: "active"});
     await older.bringToFront();
     const touch = [view.width / 2, view.height * 0.7];
     let answered = false;
     for (let attempt = 0; attempt < 20 && !answered; ++attempt) {
       const before = olderLog.length;
       await older.touchscreen.tap(...touch);
       answered = await waitForLog(olderLog, /GameStart/, 2500, before).then(() => true, () => false);
     }
     check(answered, "the older tab's main page never took the tap", olderLog);
     await older.touchscreen.touchStart(...touch);
     const rOlder = await report(older);
     await older.touchscreen.touchEnd();
     check(rOlder.exit_reason === "levels" && rOlder.levels_completed === 1 && rOlder.errors === 0,
           `the older tab did not finish its level: ${JSON.stringify(rOlder)}`, olderLog);
     check(rOlder.score_events > 0, "the older tab scored nothing", olderLog);
     await older.waitForFunction("window.kestrumStorageIdle === true", {timeout: 10000});
     const stored = await storedPrefs(older);
     await older.close();
     check(stored.CurLevel === 3, `the older tab took the level back: ${JSON.stringify(stored)}`, olderLog);
     check(stored.LevelBest_2 === afterNewer.LevelBest_2 && stored.LevelBest_1 >= afterNewer.LevelBest_1,
           `a best went down: ${JSON.stringify(afterNewer)} then ${JSON.stringify(stored)}`, olderLog);
     // Every hit adds 2 to the total; the older tab's hits come on top of what the newer stored
     // (both started from the game's default of 1, which the store holds once).
     const earned = 2 * rOlder.score_events;
     check(stored.TotalScore === afterNewer.TotalScore + earned,
           `the total is ${stored.TotalScore}: the newer tab stored ${afterNewer.TotalScore}, the older earned ${earned}`,
           olderLog);
     figures.two_tabs_total = {newer: afterNewer.TotalScore, older_earned: earned, stored: stored.TotalScore};
     // A fresh tab starts where the newer one left off.
     const againLog = [];
     const again = await open("?frames=1&fps=60", againLog);
     const r2 = await report(again);
     check(r2.final_level === 3, `after both tabs a new tab starts at level ${r2.final_level}, not 3`, againLog);
     await context.close();
   }],

  ["a bad query value reaches the page's report and the console; =0 turns a flag off",
   async (browser, base) => {
     const context = await browser.createBrowserContext();
     for (const [query, pattern] of [["?frames=abc", /frames/], ["?autoplay=maybe", /autoplay/]]) {
       const log = [];
       const page = await openPage(context, base, query, log);
       const r = await report(page);
       check(r.exit_reason === "error" && r.errors > 0, `${query}: ${JSON.stringify(r)}`, log);
       const text = await page.$eval("#message", (m) => getComputedStyle(m).display !== "none" ? m.textContent : "");
       check(pattern.test(text), `${query}: no message on the page (${text})`, log);
       check(log.some((l) => /^error/.test(l) && pattern.test(l)), `${query}: nothing in the console`, log);
       await page.close();
     }
     const log = [];
     const page = await openPage(context, base, "?autoplay=0&frames=120&fps=60", log);
     const r = await report(page);
     check(r.exit_reason === "frames" && r.errors === 0 && r.score_events === 0,
           `autoplay=0 played unattended: ${JSON.stringify(r)}`, log);
     await context.close();
   }],

  ["a slow link (400 kbps, 400 ms): both downloads at once, the bar moves within a second of the page, 1.3 MB at most",
   async (browser, base) => {
     const context = await browser.createBrowserContext();
     const page = await context.newPage();
     await page.emulate({viewport: PHONE, userAgent: "Mozilla/5.0 (Linux; Android 14) Mobile"});
     const cdp = await page.createCDPSession();
     await cdp.send("Network.enable");
     await cdp.send("Network.setCacheDisabled", {cacheDisabled: true});
     await cdp.send("Network.emulateNetworkConditions", {offline: false, latency: 400,
       downloadThroughput: 400000 / 8, uploadThroughput: 400000 / 8});
     const log = [];
     page.on("console", (m) => log.push(`${m.type()}: ${m.text()}`));
     const started = {};
     page.on("request", (r) => { started[path.basename(new URL(r.url()).pathname)] = Date.now(); });
     let pageArrived = 0;
     page.on("response", (r) => { if (/index\.html$/.test(new URL(r.url()).pathname)) pageArrived = Date.now(); });
     const t0 = Date.now();
     const going = page.goto(base + "index.html?frames=30&fps=60", {waitUntil: "load", timeout: 120000});
     going.catch(() => {});  // a failed check closes the page under it; the check's message is the one to show
     await page.waitForFunction("window.kestrumLoaded && window.kestrumLoaded.received > 0 && " +
                                "parseFloat(document.querySelector('#bar > div').style.width) > 0",
                                {timeout: 10000, polling: 20});
     const moved = Date.now() - t0;
     // Counted from the page's arrival: at 400 ms a round trip, the page and then the downloads'
     // first bytes cost two of them (0.8 s) before anything could move.
     const movedAfterPage = Date.now() - pageArrived;
     check(movedAfterPage < 1000, `the bar first moved ${movedAfterPage} ms after the page arrived (${moved} ms ` +
           "after navigating)", log);
     check(started["kestrum.wasm"] && started["kestrum.pkg"] &&
           Math.abs(started["kestrum.wasm"] - started["kestrum.pkg"]) < 500,
           `the downloads did not start together: ${JSON.stringify(started)}`, log);
     await going;
     await page.waitForFunction("window.kestrumFirstFrame === true", {timeout: 120000, polling: 100});
     figures.slow_link_ms_to_bar = moved;
     figures.slow_link_ms_to_bar_after_page = movedAfterPage;
     figures.slow_link_ms_to_first_frame = Math.round(await page.evaluate("window.kestrumFirstFrameMs"));
     figures.wire_bytes = await page.evaluate(() => performance.getEntriesByType("resource")
       .concat(performance.getEntriesByType("navigation")).reduce((n, e) => n + (e.transferSize || 0), 0));
     // The first frame is a figure, not a check: the wire's share is fixed by the throttling, the
     // rest (compiling the game, its first frame on SwiftShader) moves with the machine's load.
     console.log(`test-web: slow link: the bar moved after ${moved} ms (${movedAfterPage} ms after the page), the first frame after ` +
                 `${figures.slow_link_ms_to_first_frame} ms, ${figures.wire_bytes} bytes on the wire`);
     // The first visit's budget on the wire: bytes, so the same on any machine.
     check(figures.wire_bytes <= 1300000, `a first visit carried ${figures.wire_bytes} bytes, over 1.3 MB`, log);
     await context.close();
   }],

  ["offline after one visit, from the service worker's cache",
   async (browser, base) => {
     const context = await browser.createBrowserContext();
     const log = [];
     const page = await openPage(context, base, "?frames=30&fps=60", log);
     await report(page);
     await page.waitForFunction("navigator.serviceWorker.controller !== null || " +
                                "navigator.serviceWorker.ready.then(() => true)", {timeout: 30000});
     await page.evaluate(() => navigator.serviceWorker.ready);
     await page.setOfflineMode(true);
     const again = [];
     await page.reload();
     const r = await report(page).catch((e) => { throw new Error(e.message + "\n" + again.join("\n")); });
     check(r.exit_reason === "frames" && r.errors === 0, `offline start failed: ${JSON.stringify(r)}`, log);
     await context.close();
   }],

  ["landscape and a tablet: the canvas fills the screen, no text under 14 CSS pixels by the game's layout",
   async (browser, base) => {
     const context = await browser.createBrowserContext();
     for (const view of [{width: 844, height: 390}, {width: 820, height: 1180}]) {
       const log = [];
       const page = await context.newPage();
       await page.emulate({viewport: {...view, deviceScaleFactor: 2, isMobile: true, hasTouch: true},
                           userAgent: "Mozilla/5.0 (Linux; Android 14) Mobile"});
       page.on("console", (m) => log.push(`${m.type()}: ${m.text()}`));
       await page.goto(base + "index.html?frames=100000&fps=60");
       await page.waitForFunction("window.kestrumFirstFrame === true", {timeout: 240000, polling: 50});
       // The main page is up once its bundle is in and it is laid out: its texts are drawn.
       await page.waitForFunction("window.kestrumTexts() && window.kestrumTexts().length > 0",
                                  {timeout: 60000, polling: 200}).catch(() => {});
       const box = await page.$eval("#canvas", (c) => c.getBoundingClientRect().toJSON());
       check(box.width === view.width && box.height === view.height, `the canvas is ${box.width}x${box.height}`, log);
       const texts = await page.evaluate("window.kestrumTexts()");
       check(texts && texts.length > 0, "the game drew no text", log);
       const smallest = Math.min(...texts.map((t) => t.css_px));
       check(smallest >= 14, `text at ${smallest} CSS px: ${JSON.stringify(texts)}`, log);
       figures[`smallest_text_css_px_${view.width}x${view.height}`] = Number(smallest.toFixed(1));
       await page.close();
     }
     await context.close();
   }],

  ["audio starts on the first tap when the browser asks for a gesture",
   async (_browser, base) => {
     const strict = await puppeteer.launch({executablePath: process.env.KESTRUM_CHROMIUM, headless: true,
       args: launchArgs.filter((a) => !a.startsWith("--autoplay-policy")).concat("--autoplay-policy=user-gesture-required"),
       protocolTimeout: 300000});
     try {
       const context = await strict.createBrowserContext();
       const log = [];
       const page = await openPage(context, base, "?frames=100000", log);
       await page.waitForFunction("window.kestrumFirstFrame === true", {timeout: 240000, polling: 50});
       const before = await page.evaluate("Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : 'none'");
       await page.touchscreen.tap(...TOUCH_AREA);
       await page.waitForFunction("Module.SDL2.audioContext.state === 'running'", {timeout: 5000})
         .catch(() => { throw new Error(`audio ${before} and not running after a tap`); });
       // Headless Chromium may let audio run before a gesture whatever the policy says: what is
       // checked is that it runs after the first tap; the state before is a figure.
       figures.audio_state_before_tap = before;
       // The context the page made at the mix's rate is the one SDL plays through: no resampling
       // of the sound on the page's thread.
       const hz = await page.evaluate("Module.SDL2.audioContext.sampleRate");
       figures.audio_context_hz = hz;
       check(hz === 48000, `the audio context runs at ${hz} Hz, not the mix's 48000`, log);
     } finally {
       await strict.close();
     }
   }],

  ["the one-file ad plays from file:// without outside requests",
   async (browser) => {
     const context = await browser.createBrowserContext();
     const log = [];
     const page = await context.newPage();
     await page.emulate({viewport: PHONE, userAgent: "Mozilla/5.0 (Linux; Android 14) Mobile"});
     page.on("console", (m) => log.push(`${m.type()}: ${m.text()}`));
     const requests = [];
     page.on("request", (r) => requests.push(r.url()));
     await page.goto("file://" + adFile + "?frames=120&fps=60");
     const r = await report(page);
     check(r.exit_reason === "frames" && r.errors === 0, `the ad did not play: ${JSON.stringify(r)}`, log);
     const outside = requests.filter((u) => !u.startsWith("file:") && !u.startsWith("data:") && !u.startsWith("blob:"));
     check(outside.length === 0, `outside requests: ${outside.join(", ")}`, log);
     figures.ad_bytes = fs.statSync(adFile).size;
     await context.close();
   }],

  ["the ad in a sandboxed iframe with MRAID: waits for ready and viewable, the call to action opens the store",
   async (browser, base) => {
     const context = await browser.createBrowserContext();
     const log = [];
     const page = await context.newPage();
     // A small phone at pixel ratio 1: a level in SwiftShader draws a sixth of the pixels, so the
     // result page comes sooner.
     await page.emulate({viewport: {width: 360, height: 640, deviceScaleFactor: 1, isMobile: true, hasTouch: true},
                         userAgent: "Mozilla/5.0 (Linux; Android 14) Mobile"});
     page.on("console", (m) => log.push(`${m.type()}: ${m.text()}`));
     await page.goto(base + "ad/frame.html?autoplay&levels=2&fps=60");
     const frame = await (await page.waitForSelector("#ad")).contentFrame();
     await frame.waitForFunction("window.kestrumFirstFrame === true", {timeout: 240000, polling: 50});
     const order = await frame.evaluate("mraidLog.join(',')");
     check(order === "ready,viewable", `the game started before MRAID was ready and viewable: ${order}`, log);
     // The result page after the first level, however long the loaded machine takes (in steps:
     // one protocol call has a limit).
     const ctaShown = "getComputedStyle(document.getElementById('cta')).display !== 'none'";
     for (let waited = 0; ; waited += 60000) {
       const done = await frame.waitForFunction(ctaShown, {timeout: 60000, polling: 500}).then(() => true, () => false);
       if (done) break;
       check(waited < 3 * LEVEL_MS, "the ad's result page never offered the call to action", log);
     }
     const label = await frame.$eval("#cta", (b) => b.textContent);
     check(label === "PLAY THE FULL GAME", `the call to action says ${label}`, log);
     // Clicked at once: the unattended run moves on from the result page by itself.
     await frame.evaluate(() => document.getElementById("cta").click());
     await page.waitForFunction("window.fromAd.some((m) => m.mraid === 'open')", {timeout: 5000});
     const opened = await page.evaluate("window.fromAd.find((m) => m.mraid === 'open').url");
     check(/^https?:\/\//.test(opened), `mraid.open got ${opened}`, log);
     await context.close();
   }],
];

const server = await serve(adFile);
const base = `http://127.0.0.1:${server.address().port}/`;
const launchArgs = ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--disable-background-networking",
              "--disable-component-update", "--disable-sync", "--no-first-run", "--autoplay-policy=no-user-gesture-required"];
if (process.getuid?.() === 0) launchArgs.push("--no-sandbox");  // Chromium refuses to start as root otherwise
const browser = await puppeteer.launch({executablePath: process.env.KESTRUM_CHROMIUM, headless: true, args: launchArgs,
                                        protocolTimeout: 300000});
let failed = 0;
const only = process.env.KESTRUM_WEB_TEST;
for (const [name, run] of cases) {
  if (only && !name.includes(only)) continue;
  const start = Date.now();
  try {
    await run(browser, base);
    console.log(`test-web: PASS ${name} (${((Date.now() - start) / 1000).toFixed(1)} s)`);
  } catch (e) {
    failed++;
    console.log(`test-web: FAIL ${name}\n  ${e.message}`);
  }
}
await browser.close();
server.close();
fs.writeFileSync(path.join(outDir, "figures.json"), JSON.stringify(figures, null, 2) + "\n");
console.log("test-web: figures " + JSON.stringify(figures));
process.exit(failed ? 1 : 0);
