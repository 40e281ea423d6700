// Reopening a saved conversation of 50 answers (10 of them charts, the rest tables) in the real
// app: from the click on its entry in "Conversations" to every cell there and the last answer's
// output in view (charts far out of view wait until they come near), against
// the part of the same reopening that starts once the records are in the page's memory (the
// page marks "conversation-loaded" then). Prints both medians and their ratio.
//   bench/saved/run.sh [rounds]
import { launchApp, waitFor } from "../../tests/e2e/lib/app.mjs";
import { pageHelpers } from "../../tests/e2e/lib/helpers.mjs";

const ANSWERS = 50;
const CHARTS = 10;
const TARGET = 1.5;
const rounds = Number(process.argv[2] ?? 5);

function table(index) {
  const rows = Array.from({ length: 20 }, (_, row) => `<tr><th>${row}</th><td>region ${row}</td><td>${index * row}</td></tr>`);
  return `<table border="1" class="dataframe"><thead><tr><th></th><th>region</th><th>total</th></tr></thead><tbody>${rows.join("")}</tbody></table>`;
}

function figure(index) {
  const x = Array.from({ length: 200 }, (_, i) => i);
  return JSON.stringify({ data: [{ type: "scatter", x, y: x.map((i) => Math.sin(i / 10 + index)) }], layout: { title: { text: `Chart ${index}` } } });
}

/** The records the page writes for a conversation of `ANSWERS` questions and answers. */
function records() {
  const put = [];
  for (let answer = 0; answer < ANSWERS; answer++) {
    const question = answer * 2;
    const cell = question + 1;
    const chart = answer % (ANSWERS / CHARTS) === 0;
    put.push({ key: `message:${question}`, position: question, kind: "question", body: { role: "user", content: `Question ${answer}` } });
    put.push({
      key: `message:${cell}`,
      position: cell,
      kind: "answer",
      body: { role: "assistant", content: chart ? `import plotly.express as px\nfig = px.line(df${answer})` : `df${answer}.head(20)` },
    });
    put.push({
      key: `output:${cell}`,
      position: cell,
      kind: "output",
      body: chart ? { type: "plotly", data: figure(answer) } : { type: "string", data: table(answer), rows: 20, columns: 2 },
    });
  }
  return put;
}

// Clicks the entry and resolves, on the frame where the last answer shows, with the times of
// the click, of the records reaching memory, and of the last frame.
const OPEN_AND_TIME = `
  ${pageHelpers}
  const [answers, done] = [arguments[0], arguments[arguments.length - 1]];
  performance.clearMarks("conversation-loaded");
  const entry = document.querySelector("[data-conversation-entry] button");
  const clicked = performance.now();
  entry.click();
  // Charts far out of view are left undrawn, so the mark is the last answer's output in view.
  const lastShown = () => {
    const editors = document.querySelectorAll(".cm-editor");
    const area = editors[editors.length - 1]?.closest(".chakra-stack")?.lastElementChild;
    const box = area?.getBoundingClientRect();
    return !!box && box.height > 0 && box.top < window.innerHeight && box.bottom > 0;
  };
  const frame = () => {
    const cells = document.querySelectorAll(".cm-content").length;
    if (cells === answers && lastShown()) {
      const loaded = performance.getEntriesByName("conversation-loaded").at(-1)?.startTime ?? NaN;
      done({ clicked, loaded, drawn: performance.now() });
    } else requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);`;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const app = await launchApp();
try {
  const saved = await app.invoke("save_conversation", { id: "bench", title: "Fifty answers", questions: ANSWERS, put: records(), remove: [] });
  if (saved.err) throw new Error(saved.err);
  await app.session.setTimeouts({ script: 120000 });
  const reopen = [];
  const fromMemory = [];
  // Round 0 warms up: the chart library loads with the first chart.
  for (let round = 0; round <= rounds; round++) {
    await app.execute(`${pageHelpers} byName("Conversations").click();`);
    await waitFor(() => app.execute(`return document.querySelectorAll("[data-conversation-entry]").length > 0`), { what: "the list" });
    // Chosen from an empty page each time: "New conversation" first.
    await app.execute(`${pageHelpers} byName("New conversation").click();`);
    await waitFor(() => app.execute(`return document.querySelectorAll(".cm-content").length === 0`), { what: "an empty page" });
    await app.execute(`${pageHelpers} byName("Conversations").click();`);
    await waitFor(() => app.execute(`return document.querySelectorAll("[data-conversation-entry]").length > 0`), { what: "the list" });
    const times = await app.session.executeAsync(OPEN_AND_TIME, ANSWERS);
    if (round === 0) continue;
    reopen.push(times.drawn - times.clicked);
    fromMemory.push(times.drawn - times.loaded);
    console.log(`round ${round}: reopened in ${(times.drawn - times.clicked).toFixed(1)} ms, drawn from memory in ${(times.drawn - times.loaded).toFixed(1)} ms`);
  }
  const ratio = median(reopen) / median(fromMemory);
  console.log(
    `reopening ${ANSWERS} answers with ${CHARTS} charts: median ${median(reopen).toFixed(1)} ms; drawing the same from memory: median ${median(fromMemory).toFixed(1)} ms; ` +
      `ratio ${ratio.toFixed(3)} (target <= ${TARGET}: ${ratio <= TARGET ? "met" : "missed"})`,
  );
} finally {
  await app.quit().catch(() => {});
  await app.cleanup().catch(() => {});
}
