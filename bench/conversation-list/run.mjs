// Opening the saved conversations' list in the real app with 1,000 of them against one: from
// the click on the header's "Conversations" button to the frame where the list's entries are
// drawn (the host's answer, the web view's message passing, the dialog and its entries). Both
// run in one app, one first, then with 999 more saved. Prints both medians and their ratio.
//   bench/conversation-list/run.sh [rounds]
import { launchApp, waitFor } from "../../tests/e2e/lib/app.mjs";
import { pageHelpers } from "../../tests/e2e/lib/helpers.mjs";

const MANY = 1000;
const TARGET = 2;
const rounds = Number(process.argv[2] ?? 10);

// A question, its answer and a 4 kB table: what a short saved conversation holds.
function conversation(index) {
  const rows = Array.from({ length: 40 }, (_, row) => `<tr><th>${row}</th><td>region ${row}</td><td>${index * row}</td></tr>`);
  return {
    id: `bench-${index}`,
    title: `What were the sales by month in 2024? (${index})`,
    questions: 1,
    put: [
      { key: "message:0", position: 0, kind: "question", body: { role: "user", content: "What were the sales by month in 2024?" } },
      { key: "message:1", position: 1, kind: "answer", body: { role: "assistant", content: "df.groupby('month').sum()" } },
      { key: "output:1", position: 1, kind: "output", body: { type: "string", data: `<table>${rows.join("")}</table>`, rows: 40, columns: 2 } },
    ],
    remove: [],
  };
}

// Clicks the header's button and resolves, on the frame where the entries are drawn, with the
// time since the click and how many there are.
const OPEN_AND_TIME = `
  ${pageHelpers}
  const done = arguments[arguments.length - 1];
  const button = byName("Conversations");
  const clicked = performance.now();
  button.click();
  const frame = () => {
    const entries = document.querySelectorAll("[aria-label='Saved conversations'] [data-conversation-entry]").length;
    if (entries > 0) done({ ms: performance.now() - clicked, entries });
    else requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);`;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function save(app, from, to) {
  for (let index = from; index < to; index++) {
    const saved = await app.invoke("save_conversation", conversation(index));
    if (saved.err) throw new Error(saved.err);
  }
}

// The first rounds warm up: the dialog's code and styles are first used then, and the web
// view's engine settles.
const WARM_UP = 3;

async function timeOpening(app, saved) {
  const times = [];
  let shown = 0;
  for (let round = 1 - WARM_UP; round <= rounds; round++) {
    const { ms, entries } = await app.session.executeAsync(OPEN_AND_TIME);
    shown = entries;
    await app.execute(`document.querySelector("[role=dialog] button[aria-label='Close']").click();`);
    await waitFor(() => app.execute(`return !document.querySelector("[role=dialog]")`), { what: "the list closed" });
    if (round < 1) continue;
    times.push(ms);
    console.log(`${saved} saved, round ${round}: ${entries} entries drawn in ${ms.toFixed(1)} ms`);
  }
  return { median: median(times), shown };
}

const app = await launchApp();
try {
  await app.session.setTimeouts({ script: 60000 });
  await save(app, 0, 1);
  const one = await timeOpening(app, 1);
  await save(app, 1, MANY);
  const many = await timeOpening(app, MANY);
  const ratio = many.median / one.median;
  console.log(
    `opening the list: 1 saved, median ${one.median.toFixed(1)} ms (${one.shown} drawn); ${MANY} saved, median ${many.median.toFixed(1)} ms (${many.shown} drawn); ` +
      `ratio ${ratio.toFixed(3)} (target <= ${TARGET}: ${ratio <= TARGET ? "met" : "missed"})`,
  );
} finally {
  await app.quit().catch(() => {});
  await app.cleanup().catch(() => {});
}
