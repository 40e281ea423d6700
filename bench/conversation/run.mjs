// A long conversation in the real app: an instant fake model answers every question, the
// native runtime stand-in runs the code (real pandas and plotly), and the page measures itself.
//   bench/conversation/run.sh [questions]
// Prints, each as a ratio with the machine's load beside it:
// - Enter → the answer's output on screen: the last quarter's median ÷ the first quarter's;
// - scrolling the whole conversation down and back: the longest frame gap;
// - the web process's memory after every answer ÷ after the first 20.
import { execFile } from "node:child_process";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { launchApp, waitFor } from "../../tests/e2e/lib/app.mjs";
import {
  ask,
  ollamaStep,
  startFakeModelServer,
  startRuntimeStandin,
  useOllama,
  waitUntilRuntimeReady,
} from "../../tests/e2e/lib/helpers.mjs";
import { isWebProcess, processesOf } from "../../tests/e2e/lib/processes.mjs";

const QUESTIONS = Number(process.argv[2] ?? 200);
const EARLY_MEMORY_AT = 20;
const TARGETS = { growth: 1.2, gap: 50, memory: 3 };

// Every fourth answer draws a chart and every tenth (from the second) shows a table, as a day
// of analysis might; the rest end on a line of text. Each carries its number, to be found by.
const kindOf = (n) => (n % 4 === 0 ? "chart" : n % 10 === 2 ? "table" : "text");
function answerCode(n) {
  const mark = `answer ${n}`;
  if (kindOf(n) === "chart")
    return `import plotly.express as px\npx.line(x=list(range(40)), y=[(i * ${n}) % 17 for i in range(40)], title='${mark}')`;
  if (kindOf(n) === "table")
    return `import pandas as pd\npd.DataFrame({'n': range(40), 'label': ['${mark}'] * 40, 'value': [i * 1.5 for i in range(40)]})`;
  return `'${mark}: ' + str(sum(range(${n})))`;
}

// Page side: Enter in the composer starts a clock; each frame then checks whether the newest
// cell shows the expected answer's output, and stops the clock in the frame that draws it.
const WATCH = `
  const [mark, chart] = arguments;
  window.__benchAnswer = undefined;
  const shown = () => {
    const editors = document.querySelectorAll(".cm-editor");
    const area = editors[editors.length - 1]?.closest(".chakra-stack")?.lastElementChild;
    if (!area || !area.textContent.includes(mark)) return false;
    return !chart || !!area.querySelector(".main-svg");
  };
  const textarea = document.getElementById("question-textarea");
  const onKey = (event) => {
    if (event.key !== "Enter") return;
    textarea.removeEventListener("keydown", onKey, true);
    const start = performance.now();
    const frame = () => {
      if (shown()) window.__benchAnswer = performance.now() - start;
      else requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  };
  textarea.addEventListener("keydown", onKey, true);`;

// Scrolls the conversation by a fixed step each frame to its end and back to its top,
// recording the gaps between frames and where the view was before each.
const SCROLL = `
  const done = arguments[arguments.length - 1];
  const step = arguments[0];
  let view = document.querySelector(".cm-editor");
  while (view && !(view.scrollHeight > view.clientHeight && getComputedStyle(view).overflowY === "auto")) view = view.parentElement;
  if (!view) return done({ error: "no scrolled conversation" });
  view.scrollTop = 0;
  const gaps = [];
  const places = [];
  let last = null;
  let direction = 1;
  const frame = (now) => {
    if (last !== null) {
      gaps.push(now - last);
      places.push(direction * view.scrollTop);
    }
    last = now;
    const end = view.scrollHeight - view.clientHeight;
    if (direction === 1 && view.scrollTop >= end - 1) direction = -1;
    else if (direction === -1 && view.scrollTop <= 0) return done({ gaps, places, height: view.scrollHeight });
    view.scrollTop += direction * step;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(() => requestAnimationFrame(frame));`;

async function load() {
  const text = await readFile("/proc/loadavg", "utf8");
  return `load ${text.split(" ").slice(0, 3).join(" ")}`;
}

async function webProcessMemoryKb(app) {
  const { processes } = await processesOf(app);
  return processes.filter(isWebProcess).reduce((sum, row) => sum + row.rss, 0);
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};
const verdict = (met) => (met ? "met" : "missed");

async function answer(app, n) {
  await app.execute(WATCH, `answer ${n}`, kindOf(n) === "chart");
  await ask(app, `Question ${n}`);
  return waitFor(() => app.execute("return window.__benchAnswer ?? false"), {
    timeout: 120000,
    interval: 20,
    what: `answer ${n} on screen`,
  });
}

const dir = await mkdtemp(path.join(tmpdir(), "lumera-conversation-bench-"));
const script = path.join(dir, "answers.json");
await writeFile(script, JSON.stringify(Array.from({ length: QUESTIONS }, (_, i) => ollamaStep(answerCode(i + 1)))));
const ollama = await startFakeModelServer(dir, ["--script", script]);
const standin = await startRuntimeStandin();
const app = await launchApp({ env: { LUMERA_TEST_RUNTIME_URL: standin.url } });
try {
  await useOllama(app, ollama.address);
  await waitUntilRuntimeReady(app, 120000);
  const times = [];
  let earlyMemory = 0;
  for (let n = 1; n <= QUESTIONS; n++) {
    times.push(await answer(app, n));
    if (n === EARLY_MEMORY_AT) earlyMemory = await webProcessMemoryKb(app);
    if (n % 20 === 0)
      console.log(`answers ${n - 19}–${n}: median ${median(times.slice(-20)).toFixed(0)} ms (${await load()})`);
  }
  const quarter = Math.max(1, Math.floor(QUESTIONS / 4));
  const first = median(times.slice(0, quarter));
  const last = median(times.slice(-quarter));
  const growth = last / first;
  console.log(
    `Enter → output shown over ${QUESTIONS} questions: first quarter's median ${first.toFixed(0)} ms, last quarter's ${last.toFixed(0)} ms; ` +
      `ratio ${growth.toFixed(2)} (target <= ${TARGETS.growth}: ${verdict(growth <= TARGETS.growth)}) (${await load()})`,
  );

  const memory = await webProcessMemoryKb(app);
  const memoryRatio = memory / earlyMemory;
  console.log(
    `web process memory: ${(earlyMemory / 1024).toFixed(0)} MB after ${EARLY_MEMORY_AT} answers, ${(memory / 1024).toFixed(0)} MB after ${QUESTIONS}; ` +
      `ratio ${memoryRatio.toFixed(2)} (target <= ${TARGETS.memory}: ${verdict(memoryRatio <= TARGETS.memory)}) (${await load()})`,
  );

  await app.session.setTimeouts({ script: 600000 });
  const scroll = await app.session.executeAsync(SCROLL, 100);
  if (scroll.error) throw new Error(scroll.error);
  const longest = Math.max(...scroll.gaps);
  // The three longest, each with the frame's place: going down (+) or back up (-), in px.
  const worst = scroll.gaps
    .map((gap, frame) => ({ gap, frame, place: scroll.places[frame] }))
    .sort((a, b) => b.gap - a.gap)
    .slice(0, 3)
    .map(({ gap, frame, place }) => `${gap.toFixed(0)} ms at frame ${frame} (${place > 0 || Object.is(place, 0) ? "down" : "up"}, ${Math.abs(place)} px)`);
  console.log(
    `scrolling ${QUESTIONS} answers (${scroll.height} px) down and back, 100 px a frame: longest frame gap ${longest.toFixed(1)} ms, ` +
      `median ${median(scroll.gaps).toFixed(1)} ms over ${scroll.gaps.length} frames; ratio to ${TARGETS.gap} ms ${(longest / TARGETS.gap).toFixed(2)} ` +
      `(target <= 1: ${verdict(longest <= TARGETS.gap)}) (${await load()}); longest: ${worst.join(", ")}`,
  );
  const { stdout } = await promisify(execFile)("uptime");
  console.log(`uptime: ${stdout.trim()}`);
} finally {
  await app.quit().catch(() => {});
  await app.cleanup().catch(() => {});
  ollama.child.kill();
  standin.child.kill();
  await rm(dir, { recursive: true, force: true });
}
