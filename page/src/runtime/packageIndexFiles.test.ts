import { createHash } from "node:crypto";
import { describe, expect, it, vi } from "vitest";
import { MICROPIP_REQUIREMENTS } from "./loadRuntime";
import { createRuntimeFiles } from "./runtimeFiles";

const sha256 = (bytes: string | Buffer) => createHash("sha256").update(bytes).digest("hex");
const sri = (hex: string) => `sha256-${Buffer.from(hex, "hex").toString("base64")}`;

const MIRROR = "http://127.0.0.1:8000/pyodide/v0.26.0/full/";
const PROJECT_URL = "https://pypi.org/pypi/plotly/json";
const WHEEL = "plotly-5.22.0-py3-none-any.whl";
const WHEEL_URL = `https://files.pythonhosted.org/packages/0b/f8/b65cdd2be32e442c4efe7b672f73c90b05eab5a7f3f4115efe181d432c60/${WHEEL}`;
const WHEEL_BYTES = "PK\x03\x04 plotly/__init__.py";
const OLD_WHEEL_URL = "https://files.pythonhosted.org/packages/aa/bb/cc/plotly-5.21.0-py3-none-any.whl";

const listing = (filename: string, url: string, digest: string) => ({
  filename,
  url,
  digests: { blake2b_256: "0bf8", md5: "ab", sha256: digest },
  packagetype: filename.endsWith(".whl") ? "bdist_wheel" : "sdist",
  requires_python: ">=3.8",
  size: 100,
  yanked: false,
});

// A reply of the JSON API as the index sends it, with an older release the kept copy drops.
const REPLY = JSON.stringify({
  info: { name: "plotly", version: "5.24.1", requires_python: ">=3.8" },
  last_serial: 25000000,
  releases: {
    "5.21.0": [listing("plotly-5.21.0-py3-none-any.whl", OLD_WHEEL_URL, sha256("old"))],
    "5.22.0": [
      listing(WHEEL, WHEEL_URL, sha256(WHEEL_BYTES)),
      listing("plotly-5.22.0.tar.gz", "https://files.pythonhosted.org/packages/x/y/plotly-5.22.0.tar.gz", sha256("s")),
    ],
  },
  urls: [],
  vulnerabilities: [],
});

/** The host's cache: digest-named copies, checked when stored and read, one copy a file name. */
function fakeCache() {
  const files = new Map<string, Buffer>();
  const digestNamed = /^([0-9a-f]{64})-(.+)$/;
  const copyOf = (path: string) =>
    digestNamed.test(path) ? path : [...files.keys()].find((name) => name.slice(65) === path);
  return {
    files,
    storeRuntimeFile: vi.fn(async (name: string, data: string) => {
      const bytes = Buffer.from(data, "base64");
      const [, digest, file] = digestNamed.exec(name)!;
      if (sha256(bytes) !== digest) throw new Error(`the bytes of ${file} do not match their digest`);
      for (const other of files.keys()) if (other.slice(65) === file) files.delete(other);
      files.set(name, bytes);
    }),
    serve(path: string): Response {
      const name = copyOf(path);
      const bytes = name && files.get(name);
      if (!name || !bytes) return new Response(null, { status: 404 });
      if (sha256(bytes) !== name.slice(0, 64)) {
        files.delete(name);
        return new Response(null, { status: 410 });
      }
      return new Response(new Uint8Array(bytes), { headers: { "content-type": "application/octet-stream" } });
    },
    alter(file: string) {
      const name = copyOf(file)!;
      files.set(name, Buffer.concat([files.get(name)!, Buffer.from("x")]));
    },
    kept: (file: string) => {
      const name = copyOf(file);
      return name ? files.get(name)?.toString() : undefined;
    },
  };
}

/** The app origin's kept files, and the network when `online.now`: integrity is checked as fetch does. */
function fakeWorld(network: Record<string, string>) {
  const cache = fakeCache();
  const online = { now: true };
  const fetchFrom = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    const url = String(input);
    if (url.startsWith("/runtime-files/")) return cache.serve(url.slice("/runtime-files/".length));
    if (!online.now) throw new TypeError("Load failed");
    const body = network[url];
    if (body === undefined) return new Response(null, { status: 404 });
    if (init?.integrity && !init.integrity.split(" ").includes(sri(sha256(body)))) {
      throw new TypeError("Load failed");
    }
    const type = url.endsWith("/json") ? "application/json" : "binary/octet-stream";
    return new Response(body, { headers: { "content-type": type } });
  });
  const session = () => createRuntimeFiles(cache, fetchFrom as typeof fetch);
  const networkCalls = () => fetchFrom.mock.calls.map(([input]) => String(input)).filter((url) => !url.startsWith("/"));
  return { cache, online, fetchFrom, session, networkCalls };
}

async function install(files: ReturnType<typeof createRuntimeFiles>) {
  const fetchFile = files.fetcher(MIRROR);
  const reply = await fetchFile(PROJECT_URL);
  const type = reply.headers.get("content-type");
  const listed = (await reply.json()) as { releases: Record<string, unknown> };
  const wheel = await (await fetchFile(WHEEL_URL)).text();
  return { type, versions: Object.keys(listed.releases), wheel };
}

const keptReply = (cache: ReturnType<typeof fakeCache>) =>
  cache.kept("plotly.index.json") && JSON.parse(cache.kept("plotly.index.json")!);

describe("the package index's files kept on this computer", () => {
  it("keeps the reply and the wheel on the first install, and answers a later one from them offline", async () => {
    const world = fakeWorld({ [PROJECT_URL]: REPLY, [WHEEL_URL]: WHEEL_BYTES });
    expect(await install(world.session())).toEqual({
      type: "application/json",
      versions: ["5.21.0", "5.22.0"],
      wheel: WHEEL_BYTES,
    });
    expect(world.fetchFrom).toHaveBeenCalledWith(WHEEL_URL, { integrity: sri(sha256(WHEEL_BYTES)) });
    await vi.waitFor(() => expect(keptReply(world.cache)).toBeTruthy());
    expect(world.cache.kept(WHEEL)).toBe(WHEEL_BYTES);
    const original = JSON.parse(REPLY);
    expect(keptReply(world.cache)).toEqual({
      info: original.info,
      releases: { "5.22.0": original.releases["5.22.0"] },
      kept_for: MICROPIP_REQUIREMENTS,
    });

    world.online.now = false;
    world.fetchFrom.mockClear();
    expect(await install(world.session())).toEqual({
      type: "application/json",
      versions: ["5.22.0"],
      wheel: WHEEL_BYTES,
    });
    expect(world.networkCalls()).toEqual([]);
  });

  it.each([
    ["the reply", "plotly.index.json", "the package index's entry for plotly"],
    ["the wheel", WHEEL, WHEEL],
  ])(
    "removes %s when its kept copy is damaged, names it offline, and keeps it again online",
    async (_what, file, named) => {
      const world = fakeWorld({ [PROJECT_URL]: REPLY, [WHEEL_URL]: WHEEL_BYTES });
      await install(world.session());
      await vi.waitFor(() => expect(keptReply(world.cache)).toBeTruthy());
      world.cache.alter(file);

      world.online.now = false;
      const files = world.session();
      const offline = await install(files).catch((error: unknown) => error);
      expect(offline).toBeInstanceOf(TypeError);
      expect(world.cache.kept(file)).toBeUndefined();
      expect(String(files.explainFailure(offline))).toBe(
        `Error: the copy of ${named} kept on this computer was damaged and could not be downloaded again`,
      );

      world.online.now = true;
      expect((await install(files)).wheel).toBe(WHEEL_BYTES);
      expect(files.explainFailure(offline)).toBe(offline);
      await vi.waitFor(() => expect(world.cache.kept(file)).toBeDefined());
      expect(keptReply(world.cache).releases).toHaveProperty("5.22.0");
    },
  );

  it("refuses a wheel whose bytes differ from the listed digest, and keeps neither it nor the reply", async () => {
    const world = fakeWorld({ [PROJECT_URL]: REPLY, [WHEEL_URL]: `${WHEEL_BYTES} tampered` });
    await expect(install(world.session())).rejects.toThrow(
      `the package index's file ${WHEEL} does not match the digest the index lists`,
    );
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(world.cache.storeRuntimeFile).not.toHaveBeenCalled();
  });

  it("asks afresh for a kept reply resolved for other pinned requirements, and replaces it", async () => {
    const world = fakeWorld({ [PROJECT_URL]: REPLY, [WHEEL_URL]: WHEEL_BYTES });
    const stale = JSON.stringify({ releases: { "5.21.0": [] }, kept_for: ["plotly==5.21.0"] });
    world.cache.files.set(`${sha256(stale)}-plotly.index.json`, Buffer.from(stale));

    expect((await install(world.session())).versions).toEqual(["5.21.0", "5.22.0"]);
    expect(world.networkCalls()).toEqual([PROJECT_URL, WHEEL_URL]);
    await vi.waitFor(() => expect(keptReply(world.cache).kept_for).toEqual(MICROPIP_REQUIREMENTS));
    expect(world.cache.files.size).toBe(2);
  });

  it("fetches as they are, and keeps none of, addresses no reply lists on the index's host with a digest", async () => {
    const offHost = "https://elsewhere.test/packages/a/plotly-5.22.0-py3-none-any.whl";
    const escaping = "https://files.pythonhosted.org/packages/a/../../x/plotly-5.22.0-py3-none-any.whl";
    const undigested = "https://files.pythonhosted.org/packages/a/b/undigested-1.0-py3-none-any.whl";
    const reply = JSON.stringify({
      info: { name: "plotly" },
      releases: {
        "5.22.0": [
          listing(WHEEL, offHost, sha256(WHEEL_BYTES)),
          listing(WHEEL, escaping, sha256(WHEEL_BYTES)),
          { ...listing("undigested-1.0-py3-none-any.whl", undigested, ""), digests: {} },
          null,
        ],
        "5.23.0": "not a list",
      },
    });
    const addresses = [
      offHost,
      escaping,
      undigested,
      OLD_WHEEL_URL,
      `${PROJECT_URL}?page=2`,
      "https://pypi.org/pypi/Plotly/json",
    ];
    const world = fakeWorld({ [PROJECT_URL]: reply, ...Object.fromEntries(addresses.map((url) => [url, "bytes"])) });
    const fetchFile = world.session().fetcher(MIRROR);
    await fetchFile(PROJECT_URL);
    for (const url of addresses) expect(await (await fetchFile(url)).text()).toBe("bytes");

    for (const url of addresses) expect(world.fetchFrom).toHaveBeenCalledWith(url, {});
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(world.cache.storeRuntimeFile).not.toHaveBeenCalled();
  });
});
