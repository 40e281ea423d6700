// The accessibility scan: axe-core from npm, injected into the app's page and run there with
// its standard rules.

import { readFile } from "node:fs/promises";
import { createRequire } from "node:module";

const axeSource = readFile(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

/**
 * Scans the whole page as it is now; resolves with the violations, each as
 * { id, impact, help, nodes: [{ target, summary }] }.
 */
export async function scanPage(app) {
  if (!(await app.execute("return !!window.axe"))) await app.execute(await axeSource);
  return app.session.executeAsync(`
    const done = arguments[arguments.length - 1];
    window.axe.run(document, { resultTypes: ["violations"] }).then(
      (results) => done(results.violations.map((v) => ({
        id: v.id, impact: v.impact, help: v.help,
        nodes: v.nodes.map((n) => ({ target: n.target.join(" "), summary: n.failureSummary })),
      }))),
      (error) => done([{ id: "axe-error", impact: "critical", help: String(error), nodes: [] }]));`);
}

/** The serious and critical violations only, readable in an assertion's message. */
export const blocking = (violations) => violations.filter((v) => v.impact === "serious" || v.impact === "critical");

export const describeViolations = (violations) =>
  violations
    .map((v) => `${v.impact} ${v.id} (${v.help}):\n${v.nodes.map((n) => `  ${n.target}: ${n.summary}`).join("\n")}`)
    .join("\n");
