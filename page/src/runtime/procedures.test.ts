import { afterEach, describe, expect, it, vi } from "vitest";
import { runCode, summarizeDataset, writeIntoRuntime } from "./procedures";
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
    ["a figure", ["<table>", '{"data":[]}'], { type: "plotly", data: '{"data":[]}' }],
    ["an empty figure text", ["5", ""], { type: "string", data: "5" }],
    ["no figure", ['"hi"', undefined], { type: "string", data: '"hi"' }],
  ])("classifies %s", async (_name, value, expected) => {
    vi.spyOn(console, "log").mockImplementation(() => {});
    const { runtime } = fakeRuntime(async () => value);
    expect(await runCode(runtime, "code")).toEqual(expected);
  });

  it.each(["{", "null", "[1]", '"x"', '{"data":{}}', '{"layout":[]}'])(
    "turns a figure of %s into an error result",
    async (figure) => {
      vi.spyOn(console, "log").mockImplementation(() => {});
      const { runtime } = fakeRuntime(async () => ["", figure]);
      expect(await runCode(runtime, "code")).toEqual({
        type: "error",
        data: "Error: The figure is not a Plotly figure's JSON object.",
      });
    },
  );

  it("binds the code and the result's key as names instead of pasting them into the script", async () => {
    vi.spyOn(console, "log").mockImplementation(() => {});
    const code = "s = '''a\\b \"q\"'''\n    # indented";
    const { runtime, globals } = fakeRuntime(async () => ["", undefined]);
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
      return [bound, undefined];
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
