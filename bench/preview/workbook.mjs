// Times the 100-row preview of a generated 50 MB workbook against the spreadsheet library
// reading the whole workbook, in the same run, and prints the ratio; also the memory the
// preview adds, as a multiple of the file's size. Each side runs in a fresh process.
//   node bench/preview/workbook.mjs [megabytes]
import { build } from "../../page/node_modules/esbuild/lib/main.js";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const megabytes = Number(process.argv[2] ?? 50);
const ROUNDS = 3;

// One measurement in a fresh process: `mode` is "preview" or "whole".
const MEASURE = `
import { openAsBlob, readFileSync } from "node:fs";
const [bundle, path, mode] = process.argv.slice(1);
const { readWorkbook, XLSX } = await import(bundle);
const file = new File([await openAsBlob(path)], "data.xlsx");
globalThis.gc?.();
const base = process.memoryUsage().rss;
let peak = base;
// The longest the event loop went without a turn: what a page would feel as a freeze.
let last = performance.now();
let longestGap = 0;
const sampler = setInterval(() => {
  const now = performance.now();
  longestGap = Math.max(longestGap, now - last);
  last = now;
  peak = Math.max(peak, process.memoryUsage().rss);
}, 2);
const start = performance.now();
let rows;
if (mode === "preview") rows = (await readWorkbook(file))[0].rows.length;
else {
  const book = XLSX.read(readFileSync(path), { type: "buffer" });
  rows = XLSX.utils.decode_range(book.Sheets[book.SheetNames[0]]["!ref"]).e.r + 1;
}
const ms = performance.now() - start;
clearInterval(sampler);
peak = Math.max(peak, process.memoryUsage().rss);
console.log(JSON.stringify({ ms, rows, growth: peak - base, longestGap }));
`;

async function bundle(dir) {
  const outfile = join(dir, "bench.mjs");
  await build({
    stdin: {
      contents: `export { readWorkbook } from "./page/src/files/readWorkbook";\nexport * as XLSX from "@e965/xlsx";`,
      resolveDir: join(here, "../.."),
      loader: "ts",
    },
    nodePaths: [join(here, "../../page/node_modules")],
    bundle: true,
    format: "esm",
    platform: "node",
    outfile,
    logLevel: "error",
  });
  return outfile;
}

function measure(script, bundlePath, path, mode) {
  const out = execFileSync(
    process.execPath,
    ["--expose-gc", "--max-old-space-size=16384", "--input-type=module", "-e", script, bundlePath, path, mode],
    { encoding: "utf8", maxBuffer: 1 << 20 },
  );
  return JSON.parse(out.trim().split("\n").pop());
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const dir = mkdtempSync(join(tmpdir(), "lumera-workbook-bench-"));
try {
  const outfile = await bundle(dir);
  const path = join(dir, "data.xlsx");
  const written = execFileSync("/usr/bin/python3", [join(here, "make_workbook.py"), path, String(megabytes)], {
    encoding: "utf8",
  });
  const size = statSync(path).size;
  const previews = [];
  for (let round = 0; round < ROUNDS; round++) previews.push(measure(MEASURE, outfile, path, "preview"));
  // The whole read takes long; once is enough for the denominator.
  const whole = measure(MEASURE, outfile, path, "whole");
  const p = median(previews.map((m) => m.ms));
  const growth = Math.max(...previews.map((m) => m.growth));
  console.log(`file: ${(size / 1048576).toFixed(1)} MB, ${written.trim()} rows`);
  console.log(`preview (${previews[0].rows} rows): ${p.toFixed(1)} ms (median of ${ROUNDS})`);
  console.log(`whole workbook read by the library (${whole.rows} rows): ${whole.ms.toFixed(1)} ms`);
  console.log(`ratio preview/whole read: ${(p / whole.ms).toFixed(3)}`);
  console.log(`preview memory growth: ${(growth / 1048576).toFixed(1)} MB, ${(growth / size).toFixed(2)} x the file's size`);
  const gap = Math.max(...previews.map((m) => m.longestGap));
  console.log(`longest event-loop pause during a preview: ${gap.toFixed(1)} ms (the whole read: ${whole.longestGap.toFixed(1)} ms)`);
} finally {
  rmSync(dir, { recursive: true, force: true });
}
