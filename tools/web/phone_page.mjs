// What tools/web/profile.mjs and tools/web/trace.mjs share: the web folder served on a local port
// with the headers the page needs, and headless Chromium drawing WebGL in software as a phone at
// 90 x 160 and pixel ratio 1, so the rasteriser is no limit. NODE_PATH must reach puppeteer-core
// (tests/web/run.sh installs it into build/web-test).
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import {createRequire} from "node:module";

const require = createRequire(path.resolve(process.env.NODE_PATH || ".", "x.js"));
const puppeteer = require("puppeteer-core");

const types = {".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm"};

// {browser, page, log, url(query), close()}: log gathers the page's console lines.
export async function openPhonePage(webDir) {
  const server = http.createServer((req, res) => {
    const name = path.basename(new URL(req.url, "http://localhost").pathname) || "index.html";
    const file = path.join(webDir, name);
    if (!fs.existsSync(file)) return res.writeHead(404).end();
    res.writeHead(200, {"Content-Type": types[path.extname(name)] || "application/octet-stream",
                        "Cross-Origin-Opener-Policy": "same-origin", "Cross-Origin-Embedder-Policy": "require-corp",
                        "Cache-Control": "no-cache"}).end(fs.readFileSync(file));
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const args = ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--disable-background-networking",
                "--disable-component-update", "--no-first-run", "--autoplay-policy=no-user-gesture-required"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({executablePath: process.env.KESTRUM_CHROMIUM || "/usr/bin/chromium",
                                          headless: true, args, protocolTimeout: 300000});
  const close = async () => {
    await browser.close();
    server.close();
  };
  try {
    const page = await browser.newPage();
    await page.emulate({viewport: {width: 90, height: 160, deviceScaleFactor: 1, isMobile: true, hasTouch: true},
                        userAgent: "Mozilla/5.0 (Linux; Android 14) Mobile"});
    const log = [];
    page.on("console", (m) => log.push(m.text()));
    const url = (query) => `http://127.0.0.1:${server.address().port}/index.html?${query}`;
    return {browser, page, log, url, close};
  } catch (e) {
    await close();
    throw e;
  }
}

// Until the page's log says the level has started (four minutes at most: the first load compiles).
export async function waitForGameStart(log) {
  for (const start = Date.now(); !log.some((l) => /GameStart/.test(l));) {
    if (Date.now() - start > 240000) throw new Error("the level never started: " + log.slice(-5).join(" | "));
    await new Promise((r) => setTimeout(r, 100));
  }
}
