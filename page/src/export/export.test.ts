import { execFileSync } from "node:child_process";
import { describe, expect, it } from "vitest";
import { currentCellCode, registerCellCode } from "../state/editedCode";
import type { Message } from "../state/types";
import { errorParts } from "../runtime/pythonError";
import { exportEntries, type ExportEntry } from "./entries";
import { buildNotebook, PLOTLY_MIME } from "./notebook";
import { buildScript } from "./script";
import { setupCode } from "./setupCode";

const TABLE =
  '<table border="1" class="dataframe"><tbody><tr><td>north</td><td onclick="x()">10<script>bad()</script></td></tr></tbody></table>';
const FIGURE = { data: [{ type: "bar", y: [10, 32] }], layout: { title: { text: "Sales" } } };
const TRACEBACK =
  "Error: Traceback (most recent call last):\n  File \"<exec>\", line 2, in <module>\nKeyError: 'profit'";

const entries: ExportEntry[] = [
  { kind: "question", text: "Show the sales\nby region" },
  { kind: "answer", code: "output = df", output: { type: "string", data: TABLE } },
  { kind: "question", text: "How many?" },
  { kind: "answer", code: "print(2)\nn = None", output: { type: "string", data: "2" } },
  { kind: "answer", code: "fig = px.bar(y=[10, 32])", output: { type: "plotly", data: JSON.stringify(FIGURE) } },
  { kind: "question", text: "Profit?" },
  { kind: "answer", code: 'p = df["profit"]\n', output: { type: "error", data: TRACEBACK } },
];

describe("notebook", () => {
  const notebook = JSON.parse(
    buildNotebook(entries, ["sales.csv"], (i) => (i === 4 ? "<img alt='Chart'/>" : undefined)),
  );

  it("is nbformat 4.5 with the set-up cell first, then questions as markdown and answers as code", () => {
    expect([notebook.nbformat, notebook.nbformat_minor]).toEqual([4, 5]);
    expect(notebook.metadata.kernelspec.name).toBe("python3");
    expect(notebook.cells.map((c: { cell_type: string }) => c.cell_type)).toEqual([
      "code",
      "markdown",
      "code",
      "markdown",
      "code",
      "code",
      "markdown",
      "code",
    ]);
    expect(new Set(notebook.cells.map((c: { id: string }) => c.id)).size).toBe(8);
    expect(
      notebook.cells
        .filter((c: { cell_type: string }) => c.cell_type === "code")
        .map((c: { execution_count: number }) => c.execution_count),
    ).toEqual([1, 2, 3, 4, 5]);
    expect(notebook.cells[0].source.join("")).toContain('df_sales = pd.read_csv("sales.csv")');
    expect(notebook.cells[0].outputs).toEqual([]);
    expect(notebook.cells[1].source).toEqual(["Show the sales\n", "by region"]);
    expect(notebook.cells[4].source).toEqual(["print(2)\n", "n = None"]);
    expect(notebook.cells[7].source).toEqual(['p = df["profit"]\n']);
  });

  it("carries each output in the form Jupyter shows", () => {
    const [table] = notebook.cells[2].outputs;
    expect(table.output_type).toBe("execute_result");
    expect(table.execution_count).toBe(2);
    const html = table.data["text/html"].join("");
    expect(html).toContain("<td>10</td>");
    expect(html).not.toMatch(/script|onclick/);

    expect(notebook.cells[4].outputs).toEqual([{ output_type: "stream", name: "stdout", text: ["2\n"] }]);
    expect(notebook.cells[5].outputs).toEqual([
      {
        output_type: "display_data",
        data: { [PLOTLY_MIME]: FIGURE, "text/html": ["<img alt='Chart'/>"] },
        metadata: {},
      },
    ]);
    expect(notebook.cells[7].outputs).toEqual([
      {
        output_type: "error",
        ename: "KeyError",
        evalue: "'profit'",
        traceback: ["Traceback (most recent call last):", '  File "<exec>", line 2, in <module>', "KeyError: 'profit'"],
      },
    ]);
  });

  it("gives an answer without output or with empty output no outputs", () => {
    const bare = JSON.parse(
      buildNotebook(
        [
          { kind: "answer", code: "x = 1" },
          { kind: "answer", code: "", output: { type: "string", data: "" } },
        ],
        [],
        () => undefined,
      ),
    );
    expect(bare.cells.map((c: { outputs: unknown[] }) => c.outputs)).toEqual([[], [], []]);
    expect(bare.cells[2].source).toEqual([]);
  });
});

describe("script", () => {
  it("holds the set-up and every answer's code under its question as comments", () => {
    expect(buildScript(entries, [])).toBe(
      `${setupCode([])}


# %%
# Show the sales
# by region
output = df


# %%
# How many?
print(2)
n = None


# %%
fig = px.bar(y=[10, 32])


# %%
# Profit?
# This answer failed when it ran: KeyError: 'profit'
p = df["profit"]

`,
    );
  });
});

describe("set-up cell", () => {
  it("reads every file by its name into a frame named after it", () => {
    const code = setupCode(["sales.csv", "Sales.CSV", "2024 report (final).csv", 'we"ird\\.csv', ".csv"]);
    expect(code.split("\n").filter((line) => line.includes("read_csv"))).toEqual([
      'df_sales = pd.read_csv("sales.csv")',
      'df_sales_2 = pd.read_csv("Sales.CSV")',
      'df_2024_report_final = pd.read_csv("2024 report (final).csv")',
      'df_we_ird = pd.read_csv("we\\"ird\\\\.csv")',
      'df = pd.read_csv(".csv")',
    ]);
    for (const name of ["pd", "px", "go", "pio", "json", "sys", "StringIO"])
      expect(code).toMatch(new RegExp(`import .*\\b${name}\\b`));
    expect(setupCode([])).not.toContain("read_csv");
  });

  it("reads each kind with its own call, a workbook by sheet", () => {
    const code = setupCode([
      "sales.xlsx [Q1]",
      "sales.xlsx [Q 2]",
      "a.tsv",
      "b.txt",
      "c.json",
      "d.ndjson",
      "x [y].csv",
    ]);
    expect(code.split("\n").filter((line) => line.startsWith("df"))).toEqual([
      'df_sales_q1 = pd.read_excel("sales.xlsx", sheet_name="Q1")',
      'df_sales_q_2 = pd.read_excel("sales.xlsx", sheet_name="Q 2")',
      'df_a = pd.read_csv("a.tsv", sep="\\t")',
      'df_b = pd.read_csv("b.txt", sep="\\t")',
      'df_c = pd.read_json("c.json")',
      'df_d = pd.read_json("d.ndjson", lines=True)',
      'df_x_y = pd.read_csv("x [y].csv")',
    ]);
  });
});

describe("entries", () => {
  it("take a shown cell's edited code and the returned code otherwise", () => {
    const messages: Message[] = [
      { role: "user", content: "q" },
      { role: "assistant", content: "returned = 1" },
      { role: "assistant", content: "other = 2" },
    ];
    const unregister = registerCellCode(1, () => "edited = 1");
    const codes = () => exportEntries(messages, currentCellCode).map((e) => (e.kind === "answer" ? e.code : e.text));
    expect(codes()).toEqual(["q", "edited = 1", "other = 2"]);
    unregister();
    expect(codes()).toEqual(["q", "returned = 1", "other = 2"]);
  });

  it.each([
    ["a Python traceback", TRACEBACK, "KeyError", "'profit'"],
    [
      "a message first, traceback after",
      'ZeroDivisionError: division by zero\n  File "<exec>", line 1',
      "ZeroDivisionError",
      "division by zero",
    ],
    ["an exit without a message", "Error: Traceback (most recent call last):\nSystemExit", "SystemExit", ""],
    [
      "a message line that reads like an exception, after the frames",
      'Traceback (most recent call last):\n  File "<answer>", line 1, in <module>\nValueError: bad rows\ncol: 3',
      "ValueError",
      "bad rows\ncol: 3",
    ],
    ["a dotted exception name", "pandas.errors.ParserError: bad line", "pandas.errors.ParserError", "bad line"],
    [
      "the no-runtime text",
      "Pyodide is not loaded. Please re-open the app.",
      "Error",
      "Pyodide is not loaded. Please re-open the app.",
    ],
  ])("an error result's name and message from %s", (_case, text, name, value) => {
    expect(errorParts(text)).toMatchObject({ name, value });
  });
});

describe("texts from questions and errors", () => {
  // Each text tries to end the comment and run the code after it.
  const TEXTS = [
    ["a line feed", "x\nINJECTED()"],
    ["a carriage return", "x\rINJECTED() #"],
    ["CR LF", "x\r\nINJECTED()"],
    ["a NUL", "x\u0000INJECTED()"],
    ["a line separator", "x\u2028INJECTED()"],
    ["a form feed", "x\fINJECTED()"],
  ];
  const exported: ExportEntry[] = TEXTS.flatMap(([, text]) => [
    { kind: "question", text } as const,
    {
      kind: "answer",
      code: "n = 1",
      output: { type: "error", data: `Traceback (most recent call last):\nValueError: ${text}`, codeError: true },
    } as const,
  ]);
  const python = (script: string, input: string) =>
    execFileSync("/usr/bin/python3", ["-c", script], { input, encoding: "utf8" }).trim();

  it("leave the script's code as written and show their invisible characters", () => {
    const script = buildScript(exported, []);
    // Every injected call sits in a comment: the compiled script never names it.
    const names = python(
      "import ast, sys; print(sorted({n.id for n in ast.walk(ast.parse(sys.stdin.read())) if isinstance(n, ast.Name)}))",
      script,
    );
    expect(names).toBe("['n']");
    expect(script).toContain("# x\\x00INJECTED()");
    expect(script).toContain("# x\\u2028INJECTED()");
    expect(script).toContain("# x\\x0cINJECTED()");
    expect(script).toContain("# This answer failed when it ran: ValueError: x");
    for (const invisible of ["\r", "\u0000", "\f", "\u2028"]) expect(script).not.toContain(invisible);
  });

  it("make a notebook that validates, its markdown split on every line end", () => {
    const text = buildNotebook(exported, [], () => undefined);
    const validated = python(
      "import nbformat, sys; nbformat.validate(nbformat.reads(sys.stdin.read(), as_version=4)); print('valid')",
      text,
    );
    expect(validated).toBe("valid");
    const cells = JSON.parse(text).cells as { cell_type: string; source: string[] }[];
    const markdown = cells.filter((cell) => cell.cell_type === "markdown").map((cell) => cell.source);
    expect(markdown.slice(0, 3)).toEqual([
      ["x\n", "INJECTED()"],
      ["x\n", "INJECTED() #"],
      ["x\n", "INJECTED()"],
    ]);
    expect(markdown[3]).toEqual(["x\\x00INJECTED()"]);
  });
});

describe("run outputs", () => {
  it("carry what was printed before the value, and each image as image/png", () => {
    const notebook = JSON.parse(
      buildNotebook(
        [{ kind: "answer", code: "plt.plot([1])", output: { type: "image", data: "iVBORw0K\nAAAA", printed: "hi" } }],
        [],
        () => undefined,
      ),
    );
    expect(notebook.cells[1].outputs).toEqual([
      { output_type: "stream", name: "stdout", text: ["hi\n"] },
      { output_type: "display_data", data: { "image/png": "iVBORw0K" }, metadata: {} },
      { output_type: "display_data", data: { "image/png": "AAAA" }, metadata: {} },
    ]);
  });
});
