// Reopening a long saved conversation in the real app: 200 answers (50 charts, 20 tables, the
// rest text) against the same conversation's last 10 answers alone, from the click on its entry
// in "Conversations" to its last answer's output visible. Both end on the same answers, so the
// ratio is what the 190 before them cost. Prints both medians and their ratio.
//   bench/reopen/run.sh [rounds]
import { launchApp, waitFor } from "../../tests/e2e/lib/app.mjs";
import { pageHelpers } from "../../tests/e2e/lib/helpers.mjs";

const LONG = 200;
const SHORT = 10;
const TARGET = 2;
const rounds = Number(process.argv[2] ?? 5);

// The mix of the long-conversation benchmark: a chart every fourth answer, a table every tenth.
const kindOf = (n) => (n % 4 === 0 ? "chart" : n % 10 === 2 ? "table" : "text");
const mark = (n) => `answer ${n}`;

function output(n) {
  if (kindOf(n) === "chart") {
    const x = Array.from({ length: 40 }, (_, i) => i);
    const figure = { data: [{ type: "scatter", x, y: x.map((i) => (i * n) % 17) }], layout: { title: { text: mark(n) } } };
    return { type: "plotly", data: JSON.stringify(figure) };
  }
  if (kindOf(n) === "table") {
    const rows = Array.from({ length: 40 }, (_, i) => `<tr><th>${i}</th><td>${mark(n)}</td><td>${i * 1.5}</td></tr>`);
    const head = "<thead><tr><th></th><th>label</th><th>value</th></tr></thead>";
    return { type: "string", data: `<table border="1" class="dataframe">${head}<tbody>${rows.join("")}</tbody></table>`, rows: 40, columns: 2 };
  }
  return { type: "string", data: `${mark(n)}: ${(n * (n - 1)) / 2}` };
}

// The last `answers` answers of the long conversation.
function records(answers) {
  const put = [];
  for (let n = LONG - answers + 1; n <= LONG; n++) {
    const question = (n - 1 - (LONG - answers)) * 2;
    const cell = question + 1;
    put.push({ key: `message:${question}`, position: question, kind: "question", body: { role: "user", content: `Question ${n}` } });
    put.push({ key: `message:${cell}`, position: cell, kind: "answer", body: { role: "assistant", content: `# ${mark(n)}` } });
    put.push({ key: `output:${cell}`, position: cell, kind: "output", body: output(n) });
  }
  return put;
}

// Clicks the entry titled `title` and resolves, in the frame that shows the last answer's
// output in view (its chart drawn), with the time since the click.
const OPEN_AND_TIME = `
  const [title, text, chart, done] = arguments;
  const entry = [...document.querySelectorAll("[data-conversation-entry] button")].find((b) => b.textContent.includes(title));
  const clicked = performance.now();
  entry.click();
  const visible = () => {
    const editors = document.querySelectorAll(".cm-editor");
    const area = editors[editors.length - 1]?.closest(".chakra-stack")?.lastElementChild;
    if (!area || !area.textContent.includes(text) || (chart && !area.querySelector(".main-svg"))) return false;
    const box = area.getBoundingClientRect();
    return box.top < window.innerHeight && box.bottom > 0;
  };
  const frame = () => (visible() ? done(performance.now() - clicked) : requestAnimationFrame(frame));
  requestAnimationFrame(frame);`;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const app = await launchApp();
try {
  for (const [id, answers] of [["short", SHORT], ["long", LONG]]) {
    const saved = await app.invoke("save_conversation", { id, title: `${answers} answers`, questions: answers, put: records(answers), remove: [] });
    if (saved.err) throw new Error(saved.err);
  }
  await app.session.setTimeouts({ script: 120000 });
  const times = { [SHORT]: [], [LONG]: [] };
  // Round 0 warms up: the chart library loads with the first chart.
  for (let round = 0; round <= rounds; round++) {
    for (const answers of [SHORT, LONG]) {
      await app.execute(`${pageHelpers} byName("Conversations").click();`);
      await waitFor(() => app.execute(`return document.querySelectorAll("[data-conversation-entry]").length === 2`), { what: "the list" });
      await app.execute(`${pageHelpers} byName("New conversation").click();`);
      await waitFor(() => app.execute(`return document.querySelectorAll(".cm-content").length === 0`), { what: "an empty page" });
      await app.execute(`${pageHelpers} byName("Conversations").click();`);
      await waitFor(() => app.execute(`return document.querySelectorAll("[data-conversation-entry]").length === 2`), { what: "the list" });
      const last = LONG;
      const elapsed = await app.session.executeAsync(OPEN_AND_TIME, `${answers} answers`, `${mark(last)}`, kindOf(last) === "chart");
      if (round > 0) times[answers].push(elapsed);
    }
    if (round > 0) console.log(`round ${round}: ${SHORT} answers ${times[SHORT].at(-1).toFixed(0)} ms, ${LONG} answers ${times[LONG].at(-1).toFixed(0)} ms`);
  }
  const ratio = median(times[LONG]) / median(times[SHORT]);
  console.log(
    `reopening, click to the last answer visible: the last ${SHORT} answers alone median ${median(times[SHORT]).toFixed(0)} ms, ${LONG} answers (50 charts, 20 tables) median ${median(times[LONG]).toFixed(0)} ms; ` +
      `ratio ${ratio.toFixed(2)} (target <= ${TARGET}: ${ratio <= TARGET ? "met" : "missed"})`,
  );
} finally {
  await app.quit().catch(() => {});
  await app.cleanup().catch(() => {});
}
