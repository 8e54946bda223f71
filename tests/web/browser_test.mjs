// The browser build played in a real browser, as a phone: 390 x 844 CSS pixels, touch, device
// pixel ratio 2, WebGL 2 on SwiftShader. Usage: node browser_test.mjs WEB_FOLDER OUT_FOLDER
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import {createRequire} from "node:module";

const require = createRequire(path.join(process.env.NODE_PATH || ".", "x.js"));
const puppeteer = require("puppeteer-core");

const [webDir, outDir] = process.argv.slice(2);
fs.mkdirSync(outDir, {recursive: true});
const PHONE = {width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true};
const LEVEL_MS = 180000;  // a level on SwiftShader takes about half a minute; this is the give-up point

// A static server for the build. Under /nopackage/ the package is missing, as on a failed download.
function serve() {
  const types = {".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm"};
  const server = http.createServer((req, res) => {
    let url = new URL(req.url, "http://localhost").pathname;
    const noPackage = url.startsWith("/nopackage/");
    if (noPackage) url = url.slice("/nopackage".length);
    const name = url === "/" ? "index.html" : path.basename(url);
    const file = path.join(webDir, name);
    if ((noPackage && name === "kestrum.pkg") || !fs.existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    const body = fs.readFileSync(file);
    res.writeHead(200, {"Content-Type": types[path.extname(name)] || "application/octet-stream",
                        "Content-Length": body.length});
    res.end(body);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

async function openPage(context, base, query, log) {
  const page = await context.newPage();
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

async function report(page, timeout = LEVEL_MS) {
  await page.waitForFunction("window.kestrumReport !== undefined", {timeout, polling: 200});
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

const figures = {};

const cases = [
  ["an unattended level completes, draws a real picture, and the stored level survives a reload",
   async (browser, base) => {
     const context = await browser.createBrowserContext();
     const log = [];
     const page = await openPage(context, base, "?autoplay&levels=1&fps=60", log);
     await page.waitForFunction("window.kestrumFirstFrame === true", {timeout: 60000, polling: 50});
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
     figures.web_frame_us_median = r.frame_us_median ?? null;
     figures.web_wall_seconds_per_level = r.wall_seconds;
     await page.waitForFunction("window.kestrumStorageIdle === true", {timeout: 10000});
     const stored = r.final_level;
     const again = [];
     await page.close();
     const reloaded = await openPage(context, base, "?frames=30&fps=60", again);
     const r2 = await report(reloaded, 60000);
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
     await page.waitForFunction("window.kestrumFirstFrame === true", {timeout: 60000, polling: 50});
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

  ["a package that fails to download shows a message and ends the run with an error",
   async (browser, base) => {
     const context = await browser.createBrowserContext();
     const log = [];
     const page = await openPage(context, base + "nopackage/", "?autoplay&levels=1", log);
     const r = await report(page, 30000);
     check(r.exit_reason === "error", `exit_reason ${r.exit_reason}`, log);
     const text = await page.$eval("#message", (m) => getComputedStyle(m).display !== "none" ? m.textContent : "");
     check(/could not be downloaded/.test(text), `no message on the page (${text})`, log);
     check(log.some((l) => /error: kestrum: .*download/.test(l)), "nothing in the console", log);
     await context.close();
   }],
];

const server = await serve();
const base = `http://127.0.0.1:${server.address().port}/`;
const args = ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--disable-background-networking",
              "--disable-component-update", "--disable-sync", "--no-first-run", "--autoplay-policy=no-user-gesture-required"];
if (process.getuid?.() === 0) args.push("--no-sandbox");  // Chromium refuses to start as root otherwise
const browser = await puppeteer.launch({executablePath: process.env.KESTRUM_CHROMIUM, headless: true, args,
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
