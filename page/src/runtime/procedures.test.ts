import { afterEach, describe, expect, it, vi } from "vitest";
import { runCode, summarizeDataset, writeIntoRuntime } from "./procedures";
import { BAD_FIGURE_TEXT } from "./runResult";
import summaryScript from "./summary.py?raw";
import { fakeRuntime } from "../testing/fakeRuntime";

afterEach(() => vi.restoreAllMocks());

describe("runCode", () => {
  it("answers without a runtime, running and logging nothing", async () => {
    const log = vi.spyOn(console, "log");
    expect(await runCode(undefined, "x = 5")).toEqual({
      type: "error",
      data: "Pyodide is not loaded. Please re-open the app.",
    });
    expect(log).not.toHaveBeenCalled();
  });

  it.each([
    ["a figure", { type: "plotly", data: '{"data":[]}' }, { type: "plotly", data: '{"data":[]}' }],
    [
      "a table with its size and what was printed",
      { type: "string", data: "<table></table>", rows: 250000, columns: 12, printed: "hi" },
      { type: "string", data: "<table></table>", rows: 250000, columns: 12, printed: "hi" },
    ],
    ["a size that is no count", { type: "string", data: "5", rows: -1, columns: 1.5 }, { type: "string", data: "5" }],
    ["images", { type: "image", images: ["iVBORw0K", "AAAA"] }, { type: "image", data: "iVBORw0K\nAAAA" }],
    [
      "an error the code raised",
      { type: "error", data: "KeyError: 'k'", raised: true, printed: "before" },
      { type: "error", data: "KeyError: 'k'", codeError: true, printed: "before" },
    ],
  ])("takes %s", async (_name, answer, expected) => {
    vi.spyOn(console, "log").mockImplementation(() => {});
    const { runtime } = fakeRuntime(async () => answer);
    expect(await runCode(runtime, "code")).toEqual(expected);
  });

  const BAD_RESULT = { type: "error", data: "Error: The run's result is not one the page can show." };
  it.each([
    ["a figure of {", { type: "plotly", data: "{" }, { type: "error", data: BAD_FIGURE_TEXT }],
    [
      "a figure whose data is no list",
      { type: "plotly", data: '{"data":{}}' },
      { type: "error", data: BAD_FIGURE_TEXT },
    ],
    ["an image that is no base64", { type: "image", images: ['"><img src=x>'] }, BAD_RESULT],
    ["no images", { type: "image", images: [] }, BAD_RESULT],
    ["an unknown type", { type: "html", data: "<b>" }, BAD_RESULT],
    ["data that is no text", { type: "string", data: 5 }, BAD_RESULT],
    ["no object", ["5", undefined], BAD_RESULT],
  ])("refuses %s", async (_name, answer, expected) => {
    vi.spyOn(console, "log").mockImplementation(() => {});
    const { runtime } = fakeRuntime(async () => answer);
    expect(await runCode(runtime, "code")).toEqual(expected);
  });

  it("binds the code and the result's key as names instead of pasting them into the script", async () => {
    vi.spyOn(console, "log").mockImplementation(() => {});
    const code = "s = '''a\\b \"q\"'''\n    # indented";
    const { runtime, globals } = fakeRuntime(async () => ({ type: "string", data: "" }));
    await runCode(runtime, code, "2");
    expect(globals.get("user_code")).toBe(code);
    expect(globals.get("result_key")).toBe("2");
    expect(vi.mocked(runtime.runPythonAsync).mock.calls[0][0]).not.toContain(code);
  });

  it("keeps overlapping runs from reading each other's code", async () => {
    vi.spyOn(console, "log").mockImplementation(() => {});
    const pause = () => new Promise((resolve) => setTimeout(resolve, 1));
    const { runtime, globals } = fakeRuntime(async () => {
      const bound = globals.get("user_code");
      await pause();
      return { type: "string", data: bound };
    });
    const original = runtime.setGlobal;
    runtime.setGlobal = async (name, value) => {
      await pause();
      return original(name, value);
    };
    const results = await Promise.all([runCode(runtime, "a = 1"), runCode(runtime, "b = 2")]);
    expect(results.map((r) => r.data)).toEqual(["a = 1", "b = 2"]);
  });

  it("turns a rejected run into an error result", async () => {
    vi.spyOn(console, "log").mockImplementation(() => {});
    const { runtime } = fakeRuntime(() => Promise.reject(new Error("Traceback ... SystemExit")));
    expect(await runCode(runtime, "raise SystemExit")).toEqual({
      type: "error",
      data: "Error: Traceback ... SystemExit",
    });
  });
});

describe("writeIntoRuntime", () => {
  const utf16 = (text: string, bigEndian = false) => {
    const bytes = new Uint8Array(2 + text.length * 2);
    const view = new DataView(bytes.buffer);
    view.setUint16(0, 0xfeff, !bigEndian);
    for (let i = 0; i < text.length; i++) view.setUint16(2 + 2 * i, text.charCodeAt(i), !bigEndian);
    return bytes;
  };
  // Long enough to cross chunk borders, with a character cut by one.
  const text = `name,city\n${"Zoë,Málaga €\n".repeat(200_000)}`;

  it.each([
    ["UTF-16 with its mark", utf16(text)],
    ["big-endian UTF-16", utf16(text, true)],
    ["windows-1252", new Uint8Array([0x63, 0x61, 0x66, 0xe9, 0x2c, 0x80, 0x0a])],
  ])("hands a file in %s over as UTF-8 under its name", async (_name, bytes) => {
    const { runtime, files } = fakeRuntime();
    await writeIntoRuntime(runtime, new File([bytes], "data.csv"));
    const written = new Uint8Array(await (files.get("data.csv") as Blob).arrayBuffer());
    const expected = bytes.length < 10 ? "café,€\n" : text;
    expect(new TextDecoder("utf-8", { fatal: true, ignoreBOM: true }).decode(written)).toBe(expected);
  });

  // A workbook's bytes are never valid UTF-8; re-encoding them would break the workbook.
  const zipBytes = new Uint8Array([0x50, 0x4b, 0x03, 0x04, 0x14, 0x00, 0x00, 0x00, 0x08, 0x00, 0x9c, 0xff]);
  it.each([
    ["UTF-8", "data.csv", "name\nZoë\n"],
    ["UTF-8 with its mark", "data.csv", "\ufeffname\nZoë\n"],
    ["a workbook", "sales.xlsx", zipBytes],
  ])("hands a file in %s over itself, to be read lazily", async (_name, name, content) => {
    const { runtime, files } = fakeRuntime();
    const file = new File([content], name);
    await writeIntoRuntime(runtime, file);
    expect(files.get(name)).toBe(file);
  });

  it("names the file and its size when the runtime cannot take it", async () => {
    const { runtime } = fakeRuntime(async () => undefined);
    vi.mocked(runtime.FS.writeFile).mockRejectedValue(new RangeError("Out of memory"));
    await expect(writeIntoRuntime(runtime, new File(["x".repeat(2_500_000)], "huge.csv"))).rejects.toThrow(
      "huge.csv (2.5 MB) could not be written into the Python environment: Out of memory",
    );
  });
});

describe("summarizeDataset", () => {
  it("binds the head as csv_data and runs the summary script", async () => {
    const { runtime, globals } = fakeRuntime(async () => "a (int64) - min:1, max:1, mean:1.00");
    const summary = await summarizeDataset("a\n1", runtime);
    expect(globals.get("csv_data")).toBe("a\n1");
    expect(runtime.runPythonAsync).toHaveBeenCalledWith(summaryScript);
    expect(summary).toBe("a (int64) - min:1, max:1, mean:1.00");
  });

  it("rejects when the script fails", async () => {
    const { runtime } = fakeRuntime(() => Promise.reject(new Error("EmptyDataError")));
    await expect(summarizeDataset("", runtime)).rejects.toThrow("EmptyDataError");
  });
});
