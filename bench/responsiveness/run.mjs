// The page's frame gaps while Python spins for 5 s in the runtime's Worker, in the real app
// with real Pyodide (from the local mirror, packages off), against the same 5 s spin run on
// the page's main thread in the same run. Prints the longest gap and the ratio. Conversations
// are saved as they change (the default); "keep-off" runs the same with saving turned off.
//   bench/responsiveness/run.sh [rounds] [keep-off]
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { launchApp, pause, waitFor } from "../../tests/e2e/lib/app.mjs";
import {
  ask,
  ollamaStep,
  startFakeModelServer,
  startPyodideMirror,
  useOllama,
  waitUntilRuntimeReady,
} from "../../tests/e2e/lib/helpers.mjs";

const SPIN_SECONDS = 5;
const TARGET_MS = 50;
const rounds = Number(process.argv[2] ?? 3);
const keep = process.argv[3] !== "keep-off";
const SPIN = `import time
until = time.time() + ${SPIN_SECONDS}
while time.time() < until:
    pass`;

// Records the gaps between animation frames that touch a busy period: a gap counts when
// `busy()` held at either of its ends (a spin on the main thread leaves no frame inside it).
const RECORDER = `
  const busy = {
    worker: () => !!document.querySelector("button[aria-label='Stop']"),
    main: () => window.__benchSpinning === true,
    idle: () => true,
  }[arguments[0]];
  window.__benchGaps = [];
  let last = null;
  let lastOn = false;
  const frame = (now) => {
    const on = busy();
    if (last !== null && (on || lastOn)) window.__benchGaps.push(now - last);
    last = now;
    lastOn = on;
    if (!window.__benchStop) requestAnimationFrame(frame);
  };
  window.__benchStop = false;
  requestAnimationFrame(frame);`;

const gaps = (app) => app.execute("return window.__benchGaps");
const stopRecording = (app) => app.execute("window.__benchStop = true;");

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return { longest: sorted.at(-1) ?? NaN, median: sorted[Math.floor(sorted.length / 2)] ?? NaN, frames: sorted.length };
}

async function inWorker(app, first) {
  await app.execute(RECORDER, "worker");
  if (first) await ask(app, "Spin for five seconds");
  else await app.execute(`document.querySelector("button[aria-label='Run code']").click();`);
  await waitFor(() => app.execute(`return !!document.querySelector("button[aria-label='Stop']")`), {
    timeout: 60000,
    interval: 20,
    what: "the run to start",
  });
  await waitFor(() => app.execute(`return !!document.querySelector("button[aria-label='Run code']")`), {
    timeout: 120000,
    interval: 100,
    what: "the run to end",
  });
  await stopRecording(app);
  return summary(await gaps(app));
}

// The machine's own floor: frame gaps of the idle page over the same time.
async function idle(app) {
  await app.execute(RECORDER, "idle");
  await pause(SPIN_SECONDS * 1000);
  await stopRecording(app);
  return summary(await gaps(app));
}

async function onMainThread(app) {
  await app.execute(RECORDER, "main");
  // The same spin, as JavaScript on the page's own thread, started from a timer.
  await app.execute(`setTimeout(() => {
    window.__benchSpinning = true;
    const until = performance.now() + ${SPIN_SECONDS * 1000};
    while (performance.now() < until) {}
    requestAnimationFrame(() => requestAnimationFrame(() => (window.__benchSpinning = false)));
  }, 50);`);
  await pause(200);
  await waitFor(() => app.execute("return window.__benchSpinning === false"), { timeout: 60000, what: "the spin to end" });
  await stopRecording(app);
  return summary(await gaps(app));
}

const dir = await mkdtemp(path.join(tmpdir(), "lumera-responsiveness-"));
const script = path.join(dir, "answers.json");
await writeFile(script, JSON.stringify([ollamaStep(SPIN)]));
const mirror = await startPyodideMirror();
const ollama = await startFakeModelServer(dir, ["--script", script]);
const app = await launchApp({ env: { LUMERA_TEST_PYODIDE_URL: mirror.url, LUMERA_TEST_PYODIDE_PACKAGES: "none" } });
try {
  await app.execute(`localStorage.setItem("keepConversations", arguments[0])`, String(keep));
  await useOllama(app, ollama.address);
  await waitUntilRuntimeReady(app, 300000);
  console.log(`conversations are ${keep ? "saved as they change" : "not kept"}`);
  // Round 1 is the answer's first run, when the page also draws the conversation's first
  // code cell; later rounds run the same cell again. Both are printed, the figure is the worst.
  let firstAnswer = { longest: 0 };
  let reruns = { longest: 0 };
  let baseline = { longest: 0 };
  for (let round = 1; round <= rounds; round++) {
    const worker = await inWorker(app, round === 1);
    const main = await onMainThread(app);
    const quiet = await idle(app);
    console.log(
      `round ${round}${round === 1 ? " (the answer)" : " (a re-run)"}: Python in the Worker: longest gap ${worker.longest.toFixed(1)} ms, median ${worker.median.toFixed(1)} ms over ${worker.frames} frames; ` +
        `the same spin on the main thread: longest gap ${main.longest.toFixed(1)} ms; ` +
        `idle page: longest gap ${quiet.longest.toFixed(1)} ms, median ${quiet.median.toFixed(1)} ms`,
    );
    if (round === 1) firstAnswer = worker;
    else if (worker.longest > reruns.longest) reruns = worker;
    if (main.longest > baseline.longest) baseline = main;
  }
  const worst = Math.max(firstAnswer.longest, reruns.longest);
  const verdict = (gap) => `target <= ${TARGET_MS} ms: ${gap <= TARGET_MS ? "met" : "missed"}`;
  console.log(
    `longest frame gap while Python spins ${SPIN_SECONDS} s: ${worst.toFixed(1)} ms (${verdict(worst)}); ` +
      `the answer's first run ${firstAnswer.longest.toFixed(1)} ms, re-runs ${reruns.longest.toFixed(1)} ms (${verdict(reruns.longest)}); ` +
      `ratio to the spin on the main thread (${baseline.longest.toFixed(1)} ms): ${(worst / baseline.longest).toFixed(4)}`,
  );
} finally {
  await app.quit().catch(() => {});
  await app.cleanup().catch(() => {});
  mirror.child.kill();
  ollama.child.kill();
  await rm(dir, { recursive: true, force: true });
}
