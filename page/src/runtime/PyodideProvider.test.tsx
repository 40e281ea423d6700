import { act, render, renderHook, screen } from "@testing-library/react";
import { expect, it, vi } from "vitest";
import { useSettingsStore } from "../state/settingsStore";
import { PyodideProvider, usePyodide, useRuntimeControls } from "./PyodideProvider";
import type { RuntimeSession, RuntimeState } from "./runtimeSession";
import type { PyodideRuntime } from "../protocol/runtimeHandle";

/** A session whose state the test sets. */
function fakeSession() {
  let state: RuntimeState = { kind: "loading" };
  const listeners = new Set<() => void>();
  const session: RuntimeSession = {
    getState: () => state,
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    start: vi.fn(),
    restart: vi.fn(),
    reset: vi.fn(),
    dispose: vi.fn(),
  };
  const set = (next: RuntimeState) =>
    act(() => {
      state = next;
      for (const listener of listeners) listener();
    });
  return { session, set };
}

function Status() {
  const { pyodide, isLoading } = usePyodide();
  const { loadError } = useRuntimeControls();
  return <p>{`${isLoading ? "loading" : pyodide ? "ready" : "none"} ${loadError ?? ""}`.trim()}</p>;
}

it("fails outside a provider with its message", () => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  expect(() => renderHook(() => usePyodide())).toThrow("usePyodide must be used within a PyodideProvider");
});

it("starts loading when shown, offers the runtime once ready, and stays loading when loading failed", () => {
  const { session, set } = fakeSession();
  render(
    <PyodideProvider session={session}>
      <Status />
    </PyodideProvider>,
  );
  expect(session.start).toHaveBeenCalled();
  expect(screen.getByText("loading")).toBeInTheDocument();
  set({ kind: "ready", runtime: {} as PyodideRuntime });
  expect(screen.getByText("ready")).toBeInTheDocument();
  set({ kind: "failed", error: "unreachable" });
  expect(screen.getByText("loading unreachable")).toBeInTheDocument();
});

it("starts a fresh runtime when the user changes whether code may use the network", () => {
  const { session } = fakeSession();
  render(
    <PyodideProvider session={session}>
      <Status />
    </PyodideProvider>,
  );
  act(() => useSettingsStore.getState().setReviewBeforeSending(false));
  expect(session.restart).not.toHaveBeenCalled();
  act(() => useSettingsStore.getState().setAllowCodeNetwork(true));
  expect(session.restart).toHaveBeenCalledOnce();
});
