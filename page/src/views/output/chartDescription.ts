// A chart's text alternative for screen readers: its title and its axes' titles. Figures come
// from model-written code, so every part is read defensively and kept to plain, short text.

const MAX_PART = 200;

/** A Plotly title (a string, or an object with `text`) as plain text, or "" without one. */
function titleText(title: unknown): string {
  const text = typeof title === "string" ? title : (title as { text?: unknown } | null)?.text;
  if (typeof text !== "string") return "";
  // Titles may carry the renderer's small set of HTML-like tags; their text is what is said.
  const plain = text
    .replace(/<[^>]*>/g, " ")
    .replace(/\s+/g, " ")
    .trim();
  return plain.length > MAX_PART ? `${plain.slice(0, MAX_PART)}…` : plain;
}

function axisNames(name: string): string {
  const [, letter, number] = /^([xyz])axis(\d*)$/.exec(name) ?? [];
  return `${letter.toUpperCase()} axis${number ? ` ${number}` : ""}`;
}

/** "Chart: <title>. X axis: <title>. Y axis: <title>." with whatever the layout names. */
export function chartDescription(layout: Record<string, unknown>): string {
  const parts = [];
  const title = titleText(layout.title);
  parts.push(title ? `Chart: ${title}.` : "Chart.");
  const axes = Object.keys(layout)
    .filter((key) => /^[xyz]axis\d*$/.test(key))
    .sort();
  for (const key of axes) {
    const axisTitle = titleText((layout[key] as { title?: unknown } | null)?.title);
    if (axisTitle) parts.push(`${axisNames(key)}: ${axisTitle}.`);
  }
  return parts.join(" ");
}
