// A streamed answer in the real app: 200 tokens 50 ms apart from the fake server. Prints the
// time from the server's first token to the code visible in the page divided by the reply's
// duration (target <= 0.02), and the longest frame gap while the reply streams in (<= 50 ms),
// with where the three longest fall.
//   bench/streaming/run.sh
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { launchApp, pause, waitFor } from "../../tests/e2e/lib/app.mjs";
import {
  ask,
  startFakeModelServer,
  startRuntimeStandin,
  useOllama,
  waitUntilRuntimeReady,
} from "../../tests/e2e/lib/helpers.mjs";

const TOKENS = 200;
const INTERVAL_S = 0.05;
const CODE = Array.from(
  { length: 100 },
  (_, i) => `value_${i} = ${i} + 1`,
).join("\n");

// In the page: when the pending cell first shows code and when it gives way to the answer (seen
// by a mutation observer, so a late frame does not delay them), and the gaps between animation
// frames while it is there.
const RECORDER = `
  window.__bench = { first: null, done: null, firstAt: null, doneAt: null, gaps: [] };
  const bench = window.__bench;
  const cell = () => document.querySelector("[data-testid=pending-answer] .cm-content");
  new MutationObserver((changes, observer) => {
    const shown = cell();
    if (shown && shown.textContent.length > 0 && bench.first === null) {
      bench.first = Date.now();
      bench.firstAt = performance.now();
    }
    if (bench.first !== null && !shown && bench.done === null) {
      bench.done = Date.now();
      bench.doneAt = performance.now();
      observer.disconnect();
    }
  }).observe(document.body, { childList: true, subtree: true, characterData: true });
  let last = null;
  const frame = (now) => {
    if (bench.first !== null && last !== null) bench.gaps.push({ length: now - last, end: now });
    last = now;
    if (bench.done === null) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);`;

const dir = await mkdtemp(path.join(tmpdir(), "lumera-streaming-bench-"));
const standin = await startRuntimeStandin();
const server = await startFakeModelServer(dir, [
  "--ollama-code",
  CODE,
  "--stream",
  String(TOKENS),
  "--interval",
  String(INTERVAL_S),
]);
const app = await launchApp({ env: { LUMERA_TEST_RUNTIME_URL: standin.url } });
try {
  await useOllama(app, server.address);
  // Asked as a user would, once the page has settled: a page a moment old is still doing its
  // one-time work, which is no part of a reply streaming in.
  await waitUntilRuntimeReady(app);
  await pause(3000);
  await app.execute(RECORDER);
  await ask(app, "Stream it");
  const bench = await waitFor(
    async () => {
      const state = await app.execute("return window.__bench");
      return state.done !== null ? state : false;
    },
    { timeout: 120000, interval: 250, what: "the whole reply" },
  );
  const [request] = await server.requests();
  const sent = request.time * 1000; // the first token leaves as the request is answered
  const firstVisible = bench.first - sent;
  const duration = bench.done - sent;
  const longest = Math.max(...bench.gaps.map((gap) => gap.length));
  // Where the longest gaps fall: after the first code shows, or around the answer's drawing.
  const where = ({ end }) =>
    end < bench.doneAt - 1000
      ? `${(end - bench.firstAt).toFixed(0)} ms after the first code`
      : `${(end - bench.doneAt).toFixed(0)} ms from the answer`;
  const worst = [...bench.gaps].sort((a, b) => b.length - a.length).slice(0, 3);
  console.log(
    `${TOKENS} tokens ${INTERVAL_S * 1000} ms apart: first token visible after ${firstVisible.toFixed(0)} ms, ` +
      `reply complete after ${duration.toFixed(0)} ms; ratio ${(firstVisible / duration).toFixed(4)} ` +
      `(target <= 0.02: ${firstVisible / duration <= 0.02 ? "met" : "missed"})`,
  );
  console.log(
    `longest frame gap while the reply streams in: ${longest.toFixed(1)} ms over ${bench.gaps.length} frames ` +
      `(target <= 50 ms: ${longest <= 50 ? "met" : "missed"})`,
  );
  console.log(
    `longest gaps: ${worst.map((gap) => `${gap.length.toFixed(1)} ms ending ${where(gap)}`).join("; ")}`,
  );
} finally {
  await app.quit().catch(() => {});
  await app.cleanup().catch(() => {});
  server.child.kill();
  standin.child.kill();
  await rm(dir, { recursive: true, force: true });
}
