import { act, render, renderHook, screen } from "@testing-library/react";
import { expect, it, vi } from "vitest";
import { PyodideProvider, usePyodide } from "./PyodideProvider";
import type { LoadRuntimeOptions } from "./loadRuntime";
import type { PyodideRuntime } from "./types";

const loads: LoadRuntimeOptions[] = [];
vi.mock("./loadRuntime", () => ({
  loadRuntime: (options: LoadRuntimeOptions) => {
    loads.push(options);
    return Promise.resolve();
  },
}));

function Status() {
  const { pyodide, isLoading } = usePyodide();
  return <p>{isLoading ? "loading" : pyodide ? "ready" : "none"}</p>;
}

it("fails outside a provider with its message", () => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  expect(() => renderHook(() => usePyodide())).toThrow("usePyodide must be used within a PyodideProvider");
});

it("is loading until the runtime is published, then offers it", () => {
  render(
    <PyodideProvider>
      <Status />
    </PyodideProvider>,
  );
  expect(screen.getByText("loading")).toBeInTheDocument();
  act(() => loads[0].onReady({} as PyodideRuntime));
  expect(screen.getByText("ready")).toBeInTheDocument();
});
