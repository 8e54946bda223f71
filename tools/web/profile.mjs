// Where the browser build's frames go: plays a level in headless Chromium (autoplay, 60 fps, a
// 90 x 160 page at pixel ratio 1, so the software rasteriser is no limit), records a CPU profile
// of the main thread through the DevTools protocol over the steady part of the level, and prints
// the functions by their own time, with the page's frame rate and the game's report figures.
//
//   node tools/web/profile.mjs WEB_FOLDER [SECONDS] [OUT.cpuprofile]
//
// SECONDS 0 records no profile: the level is played and the report's figures printed, as
// tools/web/side_by_side.sh takes them.
//
// Wasm functions have names only in a build linked with them:
//   make web CMAKE_ARGS=-DKESTRUM_WEB_PROFILING=ON
// NODE_PATH must reach puppeteer-core (tests/web/run.sh installs it into build/web-test).
import fs from "node:fs";
import path from "node:path";

import {openPhonePage, waitForGameStart} from "./phone_page.mjs";

const [webDir, secondsArg, outFile] = process.argv.slice(2);
if (!webDir || !fs.existsSync(path.join(webDir, "kestrum.wasm"))) {
  console.error("usage: node tools/web/profile.mjs WEB_FOLDER [SECONDS] [OUT.cpuprofile] (no kestrum.wasm there)");
  process.exit(2);
}
const seconds = Number(secondsArg || 8);
if (!(seconds >= 0 && seconds <= 600)) {
  console.error(`profile: '${secondsArg}' is not a number of seconds (0 to 600)`);
  process.exit(2);
}

const {page, log, url, close} = await openPhonePage(webDir);
try {
  await page.goto(url("autoplay&levels=1&fps=60"));
  await waitForGameStart(log);
  if (seconds > 0) await profileFor(page, seconds);
  const report = await page.waitForFunction("window.kestrumReport", {timeout: 600000, polling: 500})
    .then((h) => h.jsonValue());
  console.log("profile: report " + JSON.stringify({frame_us_median: report.frame_us_median,
    frame_us_p99: report.frame_us_p99, autoplay_us_median: report.autoplay_us_median,
    physics_us_median: report.physics_us_median, bullet_us_median: report.bullet_us_median, errors: report.errors}));
} finally {
  await close();
}

async function profileFor(page, seconds) {
  await new Promise((r) => setTimeout(r, 2000));
  const cdp = await page.createCDPSession();
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", {interval: 200});
  const framesBefore = await page.evaluate("window.kestrumRafCount = 0; (function tick() { " +
                                           "window.kestrumRafCount++; requestAnimationFrame(tick); })(); 0");
  await cdp.send("Profiler.start");
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const {profile} = await cdp.send("Profiler.stop");
  const frames = (await page.evaluate("window.kestrumRafCount")) - framesBefore;
  if (outFile) fs.writeFileSync(outFile, JSON.stringify(profile));

  // Own time per function, from the samples' leaf nodes.
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const dt = new Map();
  profile.samples.forEach((id, i) => dt.set(id, (dt.get(id) || 0) + (profile.timeDeltas[i] || 0)));
  const own = new Map();
  let total = 0;
  for (const [id, us] of dt) {
    const f = byId.get(id).callFrame;
    const name = (f.functionName || "(anonymous)") + (f.url ? ` ${path.basename(f.url)}` : "");
    own.set(name, (own.get(name) || 0) + us);
    total += us;
  }
  const idle = own.get("(idle)") || 0;
  console.log(`profile: ${seconds} s, ${frames} frames (${(frames / seconds).toFixed(1)} a second), ` +
              `main thread busy ${(100 * (total - idle) / total).toFixed(1)}%`);
  for (const [name, us] of [...own].sort((a, b) => b[1] - a[1]).slice(0, 30))
    console.log(`  ${(100 * us / total).toFixed(1).padStart(5)}%  ${(us / frames).toFixed(0).padStart(6)} us/frame  ${name}`);
}
