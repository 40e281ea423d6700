// The first cell of every export: the names the app's runtime provides without an import, and
// a data frame for each attached table, read by its file's name. The data itself is never included.
import { parseTableKey, readCall } from "../files/fileKinds";

/** A Python variable for a table: "sales 2024.csv" gives df_sales_2024, sheet Q1 of sales.xlsx df_sales_q1. */
function frameName(fileName: string, sheet: string | undefined, taken: Set<string>): string {
  const stem = fileName.replace(/\.[^.]*$/, "") + (sheet === undefined ? "" : `_${sheet}`);
  const word = stem
    .toLowerCase()
    .replace(/[^a-z0-9_]+/g, "_")
    .replace(/^_+|_+$/g, "");
  const base = word === "" ? "df" : `df_${word}`;
  let name = base;
  for (let n = 2; taken.has(name); n++) name = `${base}_${n}`;
  taken.add(name);
  return name;
}

/** `tableKeys` are the names the tables travelled under: a file's, or "<file> [<sheet>]". */
export function setupCode(tableKeys: readonly string[]): string {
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
  if (tableKeys.length > 0) {
    lines.push("", "# The attached files, read by their names: keep them in the folder this runs in.");
    const taken = new Set<string>();
    for (const key of tableKeys) {
      const { fileName, sheet } = parseTableKey(key);
      lines.push(`${frameName(fileName, sheet, taken)} = ${readCall(fileName, sheet)}`);
    }
  }
  return lines.join("\n");
}
