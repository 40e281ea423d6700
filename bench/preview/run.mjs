// Times the 100-row preview of a generated 100 MB CSV against a plain newline scan of the
// same bytes, in the same run, and prints the ratio.
//   node bench/preview/run.mjs [megabytes]
import { build } from "../../page/node_modules/esbuild/lib/main.js";
import { createWriteStream, mkdtempSync, openAsBlob, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { once } from "node:events";

const here = dirname(fileURLToPath(import.meta.url));
const megabytes = Number(process.argv[2] ?? 100);
const ROUNDS = 5;

async function bundlePreview(dir) {
  const outfile = join(dir, "preview.mjs");
  await build({
    entryPoints: [join(here, "../../page/src/composer/previewSpreadsheet.ts")],
    bundle: true,
    format: "esm",
    platform: "node",
    outfile,
    logLevel: "error",
  });
  return (await import(pathToFileURL(outfile).href)).previewSpreadsheet;
}

async function writeCsv(path, bytes) {
  const out = createWriteStream(path);
  out.write("id,name,price,quantity,date,active,note\n");
  let written = 0;
  for (let i = 0; written < bytes; ) {
    const lines = [];
    for (let j = 0; j < 1000; j++, i++) {
      lines.push(`${i},item ${i},"$${(i % 997) * 3},${i % 100}.50",${i % 50},2024-0${1 + (i % 9)}-1${i % 10},${i % 2 ? "TRUE" : "FALSE"},"note, ""${i}"""`);
    }
    const chunk = lines.join("\n") + "\n";
    written += Buffer.byteLength(chunk);
    if (!out.write(chunk)) await once(out, "drain");
  }
  out.end();
  await once(out, "finish");
}

function scanNewlines(path) {
  const bytes = readFileSync(path);
  let lines = 0;
  for (let at = bytes.indexOf(10); at !== -1; at = bytes.indexOf(10, at + 1)) lines++;
  return lines;
}

const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function time(task) {
  const start = process.hrtime.bigint();
  const result = await task();
  return { ms: Number(process.hrtime.bigint() - start) / 1e6, result };
}

const dir = mkdtempSync(join(tmpdir(), "lumera-preview-bench-"));
try {
  const previewSpreadsheet = await bundlePreview(dir);
  const path = join(dir, "data.csv");
  await writeCsv(path, megabytes * 1024 * 1024);
  const file = new File([await openAsBlob(path)], "data.csv", { type: "text/csv" });

  const previewTimes = [];
  const scanTimes = [];
  let rows = 0;
  let lines = 0;
  for (let round = 0; round < ROUNDS; round++) {
    const preview = await time(() => previewSpreadsheet(file));
    const scan = await time(() => scanNewlines(path));
    previewTimes.push(preview.ms);
    scanTimes.push(scan.ms);
    rows = preview.result[0].data.length;
    lines = scan.result;
  }
  const p = median(previewTimes);
  const s = median(scanTimes);
  console.log(`file: ${(file.size / 1048576).toFixed(1)} MB, ${lines} lines`);
  console.log(`preview (${rows} rows): ${p.toFixed(2)} ms (median of ${ROUNDS})`);
  console.log(`newline scan: ${s.toFixed(2)} ms (median of ${ROUNDS})`);
  console.log(`ratio preview/scan: ${(p / s).toFixed(3)}`);
} finally {
  rmSync(dir, { recursive: true, force: true });
}
