import { pythonLanguage } from "@codemirror/lang-python";
import { highlightTree } from "@lezer/highlight";
import { describe, expect, it } from "vitest";
import { highlightStyle } from "./editorTheme";

const code = `import pandas as pd
@cache
def total(rows, *rest):
    x = len(rows) ** 2 + 1.5 >= [0][0] and {} or None
    return f"{x}", "s", rows.count(...), True  # done
`;

// The CSS declarations the highlighter gives each token of the sample, by token text.
function styleOfTokens(): Map<string, string> {
  const rules = new Map<string, string>();
  for (const rule of highlightStyle.module!.getRules().split("\n")) {
    const match = /^\.(\S+) \{(.*)\}$/.exec(rule);
    if (match) rules.set(match[1], match[2]);
  }
  const styles = new Map<string, string>();
  highlightTree(pythonLanguage.parser.parse(code), highlightStyle, (from, to, classes) => {
    styles.set(
      code.slice(from, to),
      classes
        .split(" ")
        .map((name) => rules.get(name) ?? "")
        .join(""),
    );
  });
  return styles;
}

describe("Python highlighting", () => {
  const styles = styleOfTokens();
  const bold = "font-weight: bold";

  it.each([
    ["import", "keyword", bold],
    ["def", "keyword", bold],
    ["return", "keyword", bold],
    ["and", "keyword", bold],
    ["None", "keyword", bold],
    ["True", "keyword", bold],
    ["*", "keyword", bold],
    ["**", "operator", bold],
    ["+", "operator", bold],
    [">=", "operator", bold],
    ["=", "operator", bold],
    ["@", "meta", ""],
    ["total", "def", ""],
    ["len", "keyword", ""],
    ["1.5", "number", ""],
    ['"s"', "string", ""],
    ["# done", "comment", "font-style: italic"],
    ["count", "property", ""],
    ["...", "punctuation", ""],
    ["[", "bracket", ""],
    ["{", "bracket", ""],
  ])("draws %s in the %s colour", (token, role, extra) => {
    const style = styles.get(token) ?? "";
    expect(style).toContain(`var(--jp-mirror-editor-${role}-color)`);
    expect(style).toContain(extra);
  });

  it.each(["(", ",", "."])("leaves %s in the text colour at regular weight", (token) => {
    expect(styles.get(token)).toMatch(/color: inherit.*font-weight: normal/);
  });

  it("draws formatted strings in the second string colour", () => {
    expect([...styles].some(([text, style]) => text.startsWith('f"') && style.includes("string-2-color"))).toBe(true);
  });

  it("leaves plain names unstyled", () => {
    expect(styles.get("rows")).toBeUndefined();
  });
});
