// Where the Python runtime's files come from while it loads. The core of the pinned
// distribution ships with the app. Every other file of a distribution with a pinned digest (its
// packages, by its lock file; a test mirror's core) is read from the copy kept on this
// computer, which the host checks against the digest; only without one is it fetched from the
// network, checked, and kept. The package index's replies and files are kept the same way, by
// the digests the index lists. Other addresses are fetched as they are.
import type { Host } from "../bridge/host";
import { pyodideIndexUrl } from "../settings";
import { isUnder } from "./answerRelay";
import { checkedIntegrity, createKeptFiles, DIGEST, FILE_NAME } from "./keptFiles";
import { createPackageIndexFiles } from "./packageIndexFiles";
import { createRuntimeMemory, type RuntimeMemory } from "./runtimeMemory";
import pyodideCore from "./pyodideCore.json";

const CORE_DIGESTS: Readonly<Record<string, string>> = pyodideCore;
/** Where the app origin serves the shipped core. */
export const SHIPPED_CORE_PATH = "/pyodide/";

export type FetchRuntimeFile = (url: string, integrity?: string) => Promise<Response>;

export interface RuntimeFiles {
  /** The relay's fetch while the distribution at `indexURL` loads. */
  fetcher(indexURL: string): FetchRuntimeFile;
  /**
   * Why loading failed, as the user is told: a kept file found damaged and not fetched again
   * since is named, since Retry with the network back mends it.
   */
  explainFailure(error: unknown): unknown;
  /** The kept memory of a runtime loaded from `indexURL`. */
  memory(indexURL: string): RuntimeMemory;
}

const hasOwn = (record: object, key: string) => Object.prototype.hasOwnProperty.call(record, key);

// The lock file's digest of each package file, by name; entries that are not a plain name and
// a SHA-256 digest are left out.
function lockDigests(lock: unknown): Map<string, string> {
  const digests = new Map<string, string>();
  const packages = (lock as { packages?: unknown } | null)?.packages;
  if (typeof packages !== "object" || packages === null) return digests;
  for (const entry of Object.values(packages) as Array<{ file_name?: unknown; sha256?: unknown }>) {
    const { file_name: name, sha256 } = entry ?? {};
    if (typeof name === "string" && FILE_NAME.test(name) && typeof sha256 === "string" && DIGEST.test(sha256)) {
      digests.set(name, sha256);
    }
  }
  return digests;
}

export function createRuntimeFiles(
  host: Pick<Host, "storeRuntimeFile">,
  fetchFrom: typeof fetch = (input, init) => fetch(input, init),
): RuntimeFiles {
  const kept = createKeptFiles(host, fetchFrom);
  const packageIndex = createPackageIndexFiles(kept, fetchFrom);
  const locks = new Map<string, Promise<Map<string, string>>>();
  const memories = new Map<string, RuntimeMemory>();

  function memoryOf(indexURL: string): RuntimeMemory {
    let memory = memories.get(indexURL);
    if (!memory) memories.set(indexURL, (memory = createRuntimeMemory(kept, indexURL, CORE_DIGESTS)));
    return memory;
  }

  const plain = (url: string, integrity?: string) => fetchFrom(url, integrity ? { integrity } : {});

  function packageDigests(indexURL: string): Promise<Map<string, string>> {
    let digests = locks.get(indexURL);
    if (!digests) {
      digests = fetchFile(indexURL, `${indexURL}pyodide-lock.json`).then(async (response) => {
        if (!response.ok) throw new Error(`the runtime's lock file is not available (status ${response.status})`);
        return lockDigests(await response.json());
      });
      // A failed read is tried again by the next attempt.
      digests.catch(() => locks.delete(indexURL));
      locks.set(indexURL, digests);
    }
    return digests;
  }

  async function fetchFile(indexURL: string, url: string, integrity?: string): Promise<Response> {
    if (!isUnder(url, indexURL)) return packageIndex.answer(url, integrity) ?? plain(url, integrity);
    const name = new URL(url).pathname.slice(new URL(indexURL).pathname.length);
    if (!FILE_NAME.test(name)) return plain(url, integrity);
    const memory = memoryOf(indexURL);
    if (url === (await memory.address())) return memory.read();
    const digest = hasOwn(CORE_DIGESTS, name) ? CORE_DIGESTS[name] : (await packageDigests(indexURL)).get(name);
    if (!digest) return plain(url, integrity);
    const checked = checkedIntegrity(digest, integrity);

    if (indexURL === pyodideIndexUrl && hasOwn(CORE_DIGESTS, name)) {
      return fetchFrom(`${SHIPPED_CORE_PATH}${name}`, { integrity: checked });
    }
    const what = name === "pyodide.js" ? "loader" : `file ${name}`;
    return kept.fetch(url, name, digest, checked, `the runtime's ${what} does not match its pinned digest`);
  }

  return {
    fetcher: (indexURL) => (url, integrity) => fetchFile(indexURL, url, integrity),
    memory: memoryOf,
    explainFailure(error) {
      const damaged = kept.damaged();
      if (damaged.length === 0) return error;
      const names = damaged.join(", ");
      return new Error(`the copy of ${names} kept on this computer was damaged and could not be downloaded again`, {
        cause: error,
      });
    },
  };
}
