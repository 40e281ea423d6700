import { createHash } from "node:crypto";
import { describe, expect, it, vi } from "vitest";
import { pyodideIndexUrl } from "../settings";
import pyodideCore from "./pyodideCore.json";
import { createRuntimeFiles } from "./runtimeFiles";
import { memoryName } from "./runtimeMemory";

const sha256 = (text: string) => createHash("sha256").update(text).digest("hex");
const sri = (hex: string) => `sha256-${Buffer.from(hex, "hex").toString("base64")}`;

const WHEEL = "pandas-2.2.0-cp312-pyodide_2024_0_wasm32.whl";
const WHEEL_BYTES = "wheel bytes";
const LOCK = JSON.stringify({
  packages: {
    pandas: { file_name: WHEEL, sha256: sha256(WHEEL_BYTES) },
    escape: { file_name: "../x.whl", sha256: sha256("x") },
    loose: { file_name: "loose.whl", sha256: "not a digest" },
  },
});
const MIRROR = "http://127.0.0.1:8000/pyodide/v0.26.0/full/";

/** Answers by address: a body, a status, or a thrown network failure; records each call. */
function fakeFetch(answers: Record<string, string | number | Error>) {
  return vi.fn(async (input: RequestInfo | URL, _init?: RequestInit) => {
    const answer = answers[String(input)];
    if (answer === undefined || typeof answer === "number") return new Response(null, { status: answer ?? 404 });
    if (answer instanceof Error) throw answer;
    return new Response(answer, { status: 200, headers: { "content-type": "application/octet-stream" } });
  });
}

function setUp(answers: Record<string, string | number | Error>) {
  const fetchFrom = fakeFetch(answers);
  const host = { storeRuntimeFile: vi.fn(async (_name: string, _data: string) => {}) };
  const files = createRuntimeFiles(host, fetchFrom as typeof fetch);
  const urls = () => fetchFrom.mock.calls.map(([input]) => String(input));
  return { fetchFrom, host, files, urls };
}

describe("the runtime's files", () => {
  it.each([
    ["kept", "memory bytes", 200],
    ["not kept", 404, 404],
  ])(
    "answers the memory's address from the copy kept on this computer, never the network: %s",
    async (_case, kept, status) => {
      const name = await memoryName(MIRROR, pyodideCore);
      const { files, urls } = setUp({ [`/runtime-files/${name}`]: kept });
      const address = await files.memory(MIRROR).address();
      expect(address).toBe(`${MIRROR}${name}`);
      const response = await files.fetcher(MIRROR)(address);
      expect(response.status).toBe(status);
      expect(urls()).toEqual([`/runtime-files/${name}`]);
    },
  );

  it("takes the pinned distribution's core from the app, checked against both digests", async () => {
    const { fetchFrom, files, host } = setUp({ "/pyodide/pyodide.js": "loader" });
    const response = await files.fetcher(pyodideIndexUrl)(`${pyodideIndexUrl}pyodide.js`, "sha384-abc");

    expect(await response.text()).toBe("loader");
    expect(fetchFrom).toHaveBeenCalledTimes(1);
    expect(fetchFrom).toHaveBeenCalledWith("/pyodide/pyodide.js", {
      integrity: `${sri(pyodideCore["pyodide.js"])} sha384-abc`,
    });
    expect(host.storeRuntimeFile).not.toHaveBeenCalled();
  });

  it("reads a package from the kept copy without the network", async () => {
    const kept = `/runtime-files/${sha256(WHEEL_BYTES)}-${WHEEL}`;
    const { files, urls } = setUp({ "/pyodide/pyodide-lock.json": LOCK, [kept]: WHEEL_BYTES });
    const response = await files.fetcher(pyodideIndexUrl)(`${pyodideIndexUrl}${WHEEL}`);

    expect(await response.text()).toBe(WHEEL_BYTES);
    expect(urls()).toEqual(["/pyodide/pyodide-lock.json", kept]);
  });

  it("fetches a package missing from the cache with its digest and keeps it", async () => {
    const url = `${pyodideIndexUrl}${WHEEL}`;
    const { fetchFrom, files, host } = setUp({ "/pyodide/pyodide-lock.json": LOCK, [url]: WHEEL_BYTES });
    const response = await files.fetcher(pyodideIndexUrl)(url);

    expect(await response.text()).toBe(WHEEL_BYTES);
    expect(fetchFrom).toHaveBeenLastCalledWith(url, { integrity: sri(sha256(WHEEL_BYTES)) });
    expect(host.storeRuntimeFile).toHaveBeenCalledWith(
      `${sha256(WHEEL_BYTES)}-${WHEEL}`,
      Buffer.from(WHEEL_BYTES).toString("base64"),
    );
  });

  it("keeps a test mirror's core like any package file", async () => {
    const kept = `/runtime-files/${pyodideCore["python_stdlib.zip"]}-python_stdlib.zip`;
    const { files, urls } = setUp({ [kept]: "stdlib" });
    const response = await files.fetcher(MIRROR)(`${MIRROR}python_stdlib.zip`);

    expect(await response.text()).toBe("stdlib");
    expect(urls()).toEqual([kept]);
  });

  it("fetches what has no pinned digest as it is, and keeps none of it", async () => {
    const unlisted = "https://files.pythonhosted.org/packages/a/b/tenacity-8.3.0-py3-none-any.whl";
    const { fetchFrom, files, host } = setUp({
      [`${MIRROR}pyodide-lock.json`]: LOCK,
      [unlisted]: "wheel",
      [`${MIRROR}loose.whl`]: "loose",
    });
    await files.fetcher(MIRROR)(unlisted, "sha256-x");
    await files.fetcher(MIRROR)(`${MIRROR}loose.whl`);

    expect(fetchFrom).toHaveBeenCalledWith(unlisted, { integrity: "sha256-x" });
    expect(fetchFrom).toHaveBeenCalledWith(`${MIRROR}loose.whl`, {});
    // The lock file itself has a pinned digest, so it is kept.
    expect(host.storeRuntimeFile.mock.calls.map(([name]) => name)).toEqual([
      `${pyodideCore["pyodide-lock.json"]}-pyodide-lock.json`,
    ]);
  });

  it("names a damaged kept file while it cannot be fetched again, and forgets it once it is", async () => {
    const url = `${MIRROR}python_stdlib.zip`;
    const kept = `/runtime-files/${pyodideCore["python_stdlib.zip"]}-python_stdlib.zip`;
    const offline = new TypeError("Load failed");
    const answers: Record<string, string | number | Error> = { [kept]: 410, [url]: offline };
    const { files, host } = setUp(answers);

    await expect(files.fetcher(MIRROR)(url)).rejects.toBe(offline);
    const explained = files.explainFailure(offline);
    expect(String(explained)).toBe(
      "Error: the copy of python_stdlib.zip kept on this computer was damaged and could not be downloaded again",
    );
    expect((explained as Error).cause).toBe(offline);

    answers[kept] = 404;
    answers[url] = "stdlib";
    expect(await (await files.fetcher(MIRROR)(url)).text()).toBe("stdlib");
    expect(files.explainFailure(offline)).toBe(offline);
    expect(host.storeRuntimeFile).toHaveBeenCalledTimes(1);
  });
});

describe("a file fetched from the network that fails", () => {
  const wheel = (n: number) => `pkg${n}-1.0-py3-none-any.whl`;
  const LOCK3 = JSON.stringify({
    packages: Object.fromEntries([1, 2, 3].map((n) => [`pkg${n}`, { file_name: wheel(n), sha256: sha256(`${n}`) }])),
  });

  // Integrity-checked requests wait until all three are under way, then fail; plain ones
  // answer as `plain` says.
  function network(plain: (url: string) => Response | Error) {
    let release!: () => void;
    const released = new Promise<void>((resolve) => (release = resolve));
    const fetchFrom = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
      const url = String(input);
      if (url.endsWith("pyodide-lock.json")) return new Response(LOCK3);
      if (url.startsWith("/runtime-files/")) return new Response(null, { status: 404 });
      if (init?.method === "HEAD") {
        const answer = plain(url);
        if (answer instanceof Error) throw answer;
        return answer;
      }
      await released;
      throw new TypeError("Load failed");
    });
    const files = createRuntimeFiles({ storeRuntimeFile: async () => {} }, fetchFrom as typeof fetch);
    const count = (kind: "HEAD" | "integrity") =>
      fetchFrom.mock.calls.filter(([, init]) => (kind === "HEAD" ? init?.method === "HEAD" : !!init?.integrity)).length;
    // All three under way before any fails.
    const fetchAll = async () => {
      const before = count("integrity");
      const all = Promise.allSettled([1, 2, 3].map((n) => files.fetcher(MIRROR)(`${MIRROR}${wheel(n)}`)));
      await vi.waitFor(() => expect(count("integrity")).toBe(before + 3));
      release();
      return all;
    };
    return { heads: () => count("HEAD"), fetchAll };
  }

  it("from a server that cannot be reached is told so by one plain request for all under way", async () => {
    const { heads, fetchAll } = network(() => new TypeError("Load failed"));
    const results = await fetchAll();
    expect(results.map((r) => r.status === "rejected" && String(r.reason))).toEqual(
      Array(3).fill("TypeError: Load failed"),
    );
    expect(heads()).toBe(1);
    // A later burst asks again: the network may be back.
    await fetchAll();
    expect(heads()).toBe(2);
  });

  it("from a server that answers plainly is a wrong digest, asked of each file", async () => {
    const { heads, fetchAll } = network(() => new Response("other bytes"));
    const results = await fetchAll();
    expect(results.map((r) => r.status === "rejected" && String(r.reason))).toEqual(
      [1, 2, 3].map((n) => `Error: the runtime's file ${wheel(n)} does not match its pinned digest`),
    );
    expect(heads()).toBe(3);
  });
});
