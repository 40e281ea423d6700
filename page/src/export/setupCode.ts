// The first cell of every export: the names the app's runtime provides without an import, and
// a data frame for each attached file, read by its name. The data itself is never included.

/** A Python variable for a file: "sales 2024.csv" gives df_sales_2024. */
function frameName(fileName: string, taken: Set<string>): string {
  const stem = fileName.replace(/\.[^.]*$/, "").toLowerCase();
  const word = stem.replace(/[^a-z0-9_]+/g, "_").replace(/^_+|_+$/g, "");
  const base = word === "" ? "df" : `df_${word}`;
  let name = base;
  for (let n = 2; taken.has(name); n++) name = `${base}_${n}`;
  taken.add(name);
  return name;
}

/** A Python string literal for any text: JSON's escapes are Python's too. */
export function pythonString(text: string): string {
  return JSON.stringify(text);
}

export function setupCode(fileNames: readonly string[]): string {
  const lines = [
    "import json",
    "import sys",
    "from io import StringIO",
    "",
    "import pandas as pd",
    "import plotly.express as px",
    "import plotly.graph_objects as go",
    "import plotly.io as pio",
  ];
  if (fileNames.length > 0) {
    lines.push("", "# The attached files, read by their names: keep them in the folder this runs in.");
    const taken = new Set<string>();
    for (const name of fileNames) lines.push(`${frameName(name, taken)} = pd.read_csv(${pythonString(name)})`);
  }
  return lines.join("\n");
}
