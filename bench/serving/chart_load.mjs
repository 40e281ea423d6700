// The host's main thread while the chart library (the largest stored file) is served: the page
// sends bridge calls back to back, each answered on that thread, and the longest round trip
// while the library downloads is the worst frame the host's main thread caused. The baseline
// is the longest round trip of the same calls while nothing is being served, in the same run.
//   bench/serving/run.sh [rounds]
import { readdir, stat } from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";
import { launchApp, repoRoot } from "../../tests/e2e/lib/app.mjs";

const rounds = Number(process.env.LUMERA_BENCH_ROUNDS ?? 5);

async function largestScript() {
  const dir = path.join(path.dirname(process.env.LUMERA_BINARY ?? path.join(repoRoot, "build/dev/lumera")), "page-dist/assets");
  const files = await Promise.all(
    (await readdir(dir)).filter((f) => f.endsWith(".js")).map(async (f) => ({ f, size: (await stat(path.join(dir, f))).size })),
  );
  return files.sort((a, b) => b.size - a.size)[0];
}

// Round trips of bridge calls for as long as `work` runs (or `idleMs` when there is none).
const probe = `
  const [file, idleMs, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
  let running = true;
  const started = performance.now();
  const work = file
    ? fetch(file).then((r) => r.arrayBuffer()).then((b) => b.byteLength)
    : new Promise((resolve) => setTimeout(() => resolve(0), idleMs));
  work.finally(() => { running = false; });
  (async () => {
    let worst = 0, calls = 0;
    while (running) {
      const t = performance.now();
      await window.__lumera.invoke("bench_ping").catch(() => {});
      worst = Math.max(worst, performance.now() - t);
      calls++;
    }
    done({ worst, calls, bytes: await work, ms: performance.now() - started });
  })();`;

test("worst main-thread stall while the chart library is served", async () => {
  const { f, size } = await largestScript();
  const app = await launchApp();
  try {
    const loads = [];
    const idles = [];
    // An untimed round first: the page is still starting its runtime right after launch.
    await app.session.executeAsync(probe, "/assets/" + f + "?warm-up", 0);
    for (let i = 0; i < rounds; i++) {
      const load = await app.session.executeAsync(probe, `/assets/${f}?round=${i}`, 0);
      if (load.bytes !== size) throw new Error(`served ${load.bytes} bytes of ${size}`);
      const idle = await app.session.executeAsync(probe, null, Math.max(load.ms, 200));
      loads.push(load.worst);
      idles.push(idle.worst);
      console.log(`round ${i + 1}: serving ${f} (${size} bytes) took ${load.ms.toFixed(1)} ms; ` +
        `worst round trip ${load.worst.toFixed(1)} ms over ${load.calls} calls, idle ${idle.worst.toFixed(1)} ms`);
    }
    const worst = Math.max(...loads);
    const idle = Math.max(...idles);
    console.log(`worst main-thread round trip while serving the chart library: ${worst.toFixed(1)} ms ` +
      `(idle ${idle.toFixed(1)} ms); ratio ${(worst / idle).toFixed(2)}`);
  } finally {
    await app.quit();
    await app.cleanup();
  }
});
