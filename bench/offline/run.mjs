// Start to "Ready" with an empty cache (the runtime's core fetched from the local mirror,
// which stands in for the network) against a later start with the cache full and the mirror
// stopped, in the same run. Prints the medians, the ratio (warm ÷ cold, at most 0.5) and the
// load average, since other work on the machine lengthens both.
//   bench/offline/run.sh [rounds]
import { execFileSync } from "node:child_process";
import { readdir, rm } from "node:fs/promises";
import path from "node:path";
import { launchApp, makeCacheHome, waitFor } from "../../tests/e2e/lib/app.mjs";
import { startPyodideMirror, waitUntilRuntimeReady } from "../../tests/e2e/lib/helpers.mjs";

const TARGET = 0.5;
// The core's five files and the memory of a runtime that loaded them.
const KEPT_FILES = 6;
const rounds = Number(process.argv[2] ?? 3);
// A file being written is hidden until it is whole.
const done = (name) => !name.startsWith(".");

async function startToReady(url, cacheHome) {
  const started = performance.now();
  const app = await launchApp({ env: { LUMERA_TEST_PYODIDE_URL: url, LUMERA_TEST_PYODIDE_PACKAGES: "none" }, cacheHome });
  try {
    await waitUntilRuntimeReady(app);
    const elapsed = performance.now() - started;
    // The first start keeps its files and its memory after "Ready"; the next start needs them all.
    const kept = path.join(cacheHome, "com.lumera.ai", "python-runtime");
    await waitFor(async () => (await readdir(kept).catch(() => [])).filter(done).length === KEPT_FILES, {
      timeout: 60000,
      what: "the runtime's files to be kept",
    });
    return elapsed;
  } finally {
    await app.quit().catch(() => {});
    await app.cleanup({ keepCacheHome: true });
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const cold = [];
const warm = [];
for (let round = 1; round <= rounds; round++) {
  const cacheHome = await makeCacheHome();
  const mirror = await startPyodideMirror();
  try {
    cold.push(await startToReady(mirror.url, cacheHome));
  } finally {
    mirror.child.kill();
  }
  warm.push(await startToReady(mirror.url, cacheHome));
  await rm(cacheHome, { recursive: true, force: true });
  console.log(`round ${round}: cold ${cold.at(-1).toFixed(0)} ms, warm ${warm.at(-1).toFixed(0)} ms`);
}

const ratio = median(warm) / median(cold);
console.log(`start to Ready, empty cache (mirror): ${median(cold).toFixed(0)} ms (median of ${rounds})`);
console.log(`start to Ready, full cache (offline):  ${median(warm).toFixed(0)} ms (median of ${rounds})`);
console.log(`ratio warm/cold: ${ratio.toFixed(2)} (target <= ${TARGET})`);
console.log(`load: ${execFileSync("uptime", { encoding: "utf8" }).trim()}`);
process.exit(ratio <= TARGET ? 0 : 1);
