// The runtime's files kept on this computer. The app origin serves each kept copy after the
// host has checked it against the digest in its name; a file not kept is fetched with that
// digest as its integrity, so that bytes which do not match are refused, and then kept.
import type { Host } from "../bridge/host";
import { toBase64InSlices } from "../utils/base64";

/** Where the app origin serves the files kept on this computer. */
export const KEPT_FILES_PATH = "/runtime-files/";

export const DIGEST = /^[0-9a-f]{64}$/;
export const FILE_NAME = /^[A-Za-z0-9_+-][A-Za-z0-9._+-]*$/;

function subresourceIntegrity(hex: string): string {
  const bytes = hex.match(/../g)!.map((pair) => parseInt(pair, 16));
  return `sha256-${btoa(String.fromCharCode(...bytes))}`;
}

/** `digest` as integrity, with the one the loader asked for: the stronger is then checked. */
export const checkedIntegrity = (digest: string, asked?: string) =>
  asked ? `${subresourceIntegrity(digest)} ${asked}` : subresourceIntegrity(digest);

// A plain request made to tell why fetching `url` failed.
interface Probe {
  url: string;
  answer: Promise<Response | undefined>;
  /** Its place among the probes that have ended; absent while it is under way. */
  endedAt?: number;
}

export interface KeptFiles {
  /**
   * The kept copy at `path` (a digest-named file, or a file name alone for the one copy kept
   * under it), or undefined. One found damaged is noted under `label`, if given, until
   * `mended(label)`.
   */
  read(path: string, label?: string): Promise<Response | undefined>;
  /** Keeps `bytes` as `<digest>-<name>`; a failure is logged, since later starts only lose a saving. */
  keep(name: string, digest: string, bytes: Uint8Array): void;
  /**
   * The kept `<digest>-<name>`, else `url` fetched with `integrity` and kept. `mismatch` is the
   * error when the server answers but its bytes fail the integrity.
   */
  fetch(url: string, name: string, digest: string, integrity: string, mismatch: string): Promise<Response>;
  mended(label: string): void;
  /** The labels of kept copies found damaged and not fetched again since. */
  damaged(): string[];
}

export function createKeptFiles(host: Pick<Host, "storeRuntimeFile">, fetchFrom: typeof fetch): KeptFiles {
  const damaged = new Set<string>();

  async function read(path: string, label?: string): Promise<Response | undefined> {
    const kept = await fetchFrom(`${KEPT_FILES_PATH}${path}`).catch(() => undefined);
    if (kept?.ok) return kept;
    // Gone: the host found it damaged and removed it.
    if (kept?.status === 410 && label !== undefined) damaged.add(label);
    return undefined;
  }

  function keep(name: string, digest: string, bytes: Uint8Array) {
    toBase64InSlices(bytes)
      .then((data) => host.storeRuntimeFile(`${digest}-${name}`, data))
      .catch((error: unknown) => console.error(`Could not keep ${name} on this computer:`, error));
  }

  // fetch refuses a wrong digest and an unreachable server alike; a plain request tells them
  // apart. A package step fetches many files at once, so a server that cannot be reached fails
  // them together: the plain request of one failure speaks for every request under way with it
  // (a probe that ends after a request began). Offline, a burst then costs one request more
  // rather than one per file, each of which can wait seconds on a name lookup.
  let probesEnded = 0;
  const probes = new Map<string, Probe>();
  const plainly = (url: string) => fetchFrom(url, { method: "HEAD", cache: "no-store" }).catch(() => undefined);

  async function answersPlainly(url: string, since: number): Promise<boolean> {
    const server = new URL(url).origin;
    let probe = probes.get(server);
    if (!probe || (probe.endedAt !== undefined && probe.endedAt <= since)) {
      const started: Probe = { url, answer: plainly(url) };
      void started.answer.then(() => (started.endedAt = ++probesEnded));
      probes.set(server, (probe = started));
    }
    const answer = await probe.answer;
    if (!answer) return false;
    return probe.url === url ? answer.ok : !!(await plainly(url))?.ok;
  }

  async function fromNetwork(url: string, name: string, digest: string, integrity: string, mismatch: string) {
    const since = probesEnded;
    let fetched: Response;
    try {
      fetched = await fetchFrom(url, { integrity });
    } catch (error) {
      if (!(await answersPlainly(url, since))) throw error;
      throw new Error(mismatch, { cause: error });
    }
    if (!fetched.ok) return fetched;
    const bytes = new Uint8Array(await fetched.arrayBuffer());
    damaged.delete(name);
    keep(name, digest, bytes);
    return new Response(bytes, { status: fetched.status, statusText: fetched.statusText, headers: fetched.headers });
  }

  return {
    read,
    keep,
    async fetch(url, name, digest, integrity, mismatch) {
      return (await read(`${digest}-${name}`, name)) ?? fromNetwork(url, name, digest, integrity, mismatch);
    },
    mended: (label) => void damaged.delete(label),
    damaged: () => [...damaged],
  };
}
