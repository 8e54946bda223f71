// Where the time between the page's animation frames goes, across Chromium's processes: plays a
// level in headless Chromium (autoplay, 60 fps, a 90 x 160 page at pixel ratio 1, as
// tools/web/profile.mjs does), records a performance trace (the renderer's main thread, the
// compositor, the GPU process, viz) over the steady part of the level, and prints each thread's
// busy share and the slices that take most of it, per animation frame.
//
//   node tools/web/trace.mjs WEB_FOLDER [SECONDS] [OUT.json] [QUERY]
//
// QUERY (default "autoplay&levels=1&fps=60") is the page's query; "blank" traces an empty page
// instead, the browser's own cost at this size. NODE_PATH must reach puppeteer-core (tests/web/run.sh
// installs it into build/web-test).
import fs from "node:fs";
import path from "node:path";

import {openPhonePage, waitForGameStart} from "./phone_page.mjs";

const [webDir, secondsArg, outFile, queryArg] = process.argv.slice(2);
if (!webDir || !fs.existsSync(path.join(webDir, "kestrum.wasm"))) {
  console.error("usage: node tools/web/trace.mjs WEB_FOLDER [SECONDS] [OUT.json] [QUERY] (no kestrum.wasm there)");
  process.exit(2);
}
const seconds = Number(secondsArg || 5);
if (!(seconds > 0 && seconds <= 60)) {
  console.error(`trace: '${secondsArg}' is not a number of seconds (above 0, at most 60)`);
  process.exit(2);
}
const query = queryArg || "autoplay&levels=1&fps=60";

const {browser, page, log, url, close} = await openPhonePage(webDir);
try {
  if (query === "blank") {
    await page.goto("about:blank");
  } else {
    await page.goto(url(query));
    await waitForGameStart(log);
  }
  await new Promise((r) => setTimeout(r, 2000));
  await page.evaluate("window.kestrumRafTimes = []; (function tick(t) { window.kestrumRafTimes.push(t); " +
                      "requestAnimationFrame(tick); })(performance.now()); 0");
  await threadTimes(browser.process().pid);
  const file = outFile || path.join(fs.mkdtempSync("/tmp/kestrum-trace-"), "trace.json");
  await page.tracing.start({path: file, categories: [
    "devtools.timeline", "v8.execute", "blink", "cc", "gpu", "viz", "toplevel", "benchmark", "audio",
    "disabled-by-default-devtools.timeline.frame"]});
  await new Promise((r) => setTimeout(r, seconds * 1000));
  await page.tracing.stop();
  const times = await page.evaluate("window.kestrumRafTimes");
  const gaps = times.slice(1).map((t, i) => t - times[i]).sort((a, b) => a - b);
  const frames = gaps.length;
  const pick = (q) => gaps[Math.min(gaps.length - 1, Math.floor(q * gaps.length))] || 0;
  console.log(`trace: ${query}: ${frames} animation frames; interval median ${pick(0.5).toFixed(1)} ms, ` +
              `p95 ${pick(0.95).toFixed(1)} ms, max ${(gaps[gaps.length - 1] || 0).toFixed(1)} ms; trace in ${file}`);
  summarise(JSON.parse(fs.readFileSync(file, "utf8")), frames);
} finally {
  await close();
}

// CPU time each thread of the browser's processes takes over two seconds, from /proc: the
// threads that emit no trace events (the software rasteriser's workers) show here.
async function threadTimes(rootPid) {
  const read = () => {
    const all = new Map(), kids = new Map();
    for (const pid of fs.readdirSync("/proc").filter((d) => /^\d+$/.test(d))) {
      try {
        const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
        kids.set(pid, stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      } catch { /* gone */ }
    }
    const ours = new Set([String(rootPid)]);
    for (let grew = true; grew;) {
      grew = false;
      for (const [pid, ppid] of kids) if (!ours.has(pid) && ours.has(ppid)) { ours.add(pid); grew = true; }
    }
    for (const pid of ours) {
      let type = "browser";
      try {
        const m = /--type=([a-z-]+)/.exec(fs.readFileSync(`/proc/${pid}/cmdline`, "utf8"));
        if (m) type = m[1];
        for (const tid of fs.readdirSync(`/proc/${pid}/task`)) {
          const stat = fs.readFileSync(`/proc/${pid}/task/${tid}/stat`, "utf8");
          const comm = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
          const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
          all.set(`${pid}:${tid}`, {name: `${type} / ${comm}`, ticks: Number(f[11]) + Number(f[12])});
        }
      } catch { /* gone */ }
    }
    return all;
  };
  const before = read();
  const t0 = Date.now();
  await new Promise((r) => setTimeout(r, 2000));
  const after = read();
  const seconds = (Date.now() - t0) / 1000;
  const byName = new Map();
  for (const [key, a] of after) {
    const d = a.ticks - (before.get(key)?.ticks || 0);
    byName.set(a.name, (byName.get(a.name) || 0) + d);
  }
  const tick = 10;  // ms: USER_HZ is 100 on Linux
  for (const [name, ticks] of [...byName].sort((a, b) => b[1] - a[1]).slice(0, 10))
    if (ticks > 0) console.log(`trace: cpu ${(ticks * tick / seconds / 10).toFixed(1).padStart(5)}% of a core  ${name}`);
}

// Each thread's complete slices: the outermost ones give its busy time; every slice's own time
// (its span less its children's) says what took it.
function summarise(trace, frames) {
  const events = trace.traceEvents || trace;
  const names = new Map();
  for (const e of events) {
    if (e.ph !== "M") continue;
    if (e.name === "process_name") names.set(`p${e.pid}`, e.args.name);
    if (e.name === "thread_name") names.set(`${e.pid}:${e.tid}`, e.args.name);
  }
  const threads = new Map();
  let first = Infinity, last = -Infinity;
  for (const e of events) {
    if (e.ph !== "X" || !(e.dur >= 0)) continue;
    const key = `${e.pid}:${e.tid}`;
    if (!threads.has(key)) threads.set(key, []);
    threads.get(key).push(e);
    first = Math.min(first, e.ts);
    last = Math.max(last, e.ts + e.dur);
  }
  const span = last - first;
  const rows = [];
  for (const [key, list] of threads) {
    list.sort((a, b) => a.ts - b.ts || b.dur - a.dur);
    const stack = [], own = new Map();
    let busy = 0;
    for (const e of list) {
      while (stack.length && stack[stack.length - 1].ts + stack[stack.length - 1].dur <= e.ts) stack.pop();
      const parent = stack[stack.length - 1];
      if (parent) own.set(parent.name, (own.get(parent.name) || 0) - Math.min(e.dur, parent.ts + parent.dur - e.ts));
      else busy += e.dur;
      own.set(e.name, (own.get(e.name) || 0) + e.dur);
      stack.push(e);
    }
    const pid = key.split(":")[0];
    rows.push({thread: `${names.get(`p${pid}`) || pid} / ${names.get(key) || key}`, busy, own});
  }
  rows.sort((a, b) => b.busy - a.busy);
  for (const r of rows.slice(0, 8)) {
    console.log(`trace: ${r.thread}: busy ${(100 * r.busy / span).toFixed(1)}%, ` +
                `${(r.busy / Math.max(frames, 1) / 1000).toFixed(2)} ms a frame`);
    for (const [name, us] of [...r.own].sort((a, b) => b[1] - a[1]).slice(0, 6))
      console.log(`    ${(us / Math.max(frames, 1)).toFixed(0).padStart(6)} us/frame  ${name}`);
  }
}
