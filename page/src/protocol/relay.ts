// The runtime's worker has no network of its own: its script's policy refuses every
// connection off the app origin. While it loads, the page fetches what the loader asks for
// (the distribution's files and the pinned packages) and hands the bytes over; once loading
// is over the page refuses, so nothing that runs later can use this way out either.

import type { RuntimeOp } from "./messages";

/** The operations of loading: only while one of them runs does the page fetch for the worker. */
export const LOADING_OPS: ReadonlySet<RuntimeOp> = new Set<RuntimeOp>([
  "load",
  "snapshot",
  "loadPackage",
  "micropipInstall",
]);

export interface RelayRequest {
  relay: number;
  url: string;
  integrity?: string;
}

export type RelayReply =
  | { relay: number; ok: true; status: number; statusText: string; headers: Array<[string, string]>; body: ArrayBuffer }
  | { relay: number; ok: false; error: string };

const isRecord = (data: unknown): data is Record<string, unknown> => typeof data === "object" && data !== null;

export const isRelayRequest = (data: unknown): data is RelayRequest =>
  isRecord(data) && typeof data.relay === "number" && typeof data.url === "string";

export const isRelayReply = (data: unknown): data is RelayReply =>
  isRecord(data) && typeof data.relay === "number" && typeof data.ok === "boolean";
