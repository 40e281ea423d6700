// The package index's replies and files, kept on this computer like the distribution's. The
// installer asks the index's JSON API about a project (its releases, each file with its
// SHA-256 digest) and then fetches the file it picks. A file a reply lists is fetched with the
// listed digest as its integrity and kept under it; the reply is kept too, trimmed to the
// release of that file, and answers for the project from then on without the network, so a
// later start picks the same files. A kept reply names the pinned requirements it was
// resolved for; once they change it is asked for afresh.
import { isUnder, PACKAGE_INDEX_PREFIXES } from "./answerRelay";
import { checkedIntegrity, DIGEST, FILE_NAME, type KeptFiles } from "./keptFiles";
import { sha256Of } from "../saved/sha256";
import { MICROPIP_REQUIREMENTS } from "./loadRuntime";

// The JSON API's base, then where its files live: the order of the list the host reads too.
const [PROJECTS, FILES] = PACKAGE_INDEX_PREFIXES;
// The installer asks by the project's canonical name.
const PROJECT_REPLY = /^([a-z0-9]+(?:-[a-z0-9]+)*)\/json$/;
// The installer chooses its parser by this type, exactly.
const REPLY_HEADERS = { "content-type": "application/json" };

interface Reply {
  info?: unknown;
  releases?: Record<string, unknown>;
  kept_for?: unknown;
}

interface ListedFile {
  project: string;
  version: string;
  name: string;
  digest: string;
}

type Listing = { filename?: unknown; url?: unknown; digests?: { sha256?: unknown } | null } | null;

export interface PackageIndexFiles {
  /** The answer for `url` if it is a project's reply or a file one listed; undefined otherwise. */
  answer(url: string, integrity?: string): Promise<Response> | undefined;
}

const keptName = (project: string) => `${project}.index.json`;
const label = (project: string) => `the package index's entry for ${project}`;

function parse(bytes: Uint8Array): Reply | undefined {
  try {
    const value: unknown = JSON.parse(new TextDecoder().decode(bytes));
    return typeof value === "object" && value !== null && !Array.isArray(value) ? value : undefined;
  } catch {
    return undefined;
  }
}

export function createPackageIndexFiles(kept: KeptFiles, fetchFrom: typeof fetch): PackageIndexFiles {
  const pins = JSON.stringify(MICROPIP_REQUIREMENTS);
  // Each file a reply listed, by its address; only plain names with a digest, on the index's host.
  const listed = new Map<string, ListedFile>();
  // Replies fetched from the network, kept once one of their files is.
  const fresh = new Map<string, Reply>();

  function learn(project: string, reply: Reply) {
    for (const [version, files] of Object.entries(reply.releases ?? {})) {
      if (!Array.isArray(files)) continue;
      for (const entry of files as Listing[]) {
        const { filename: name, url, digests } = entry ?? {};
        const digest = digests?.sha256;
        if (typeof name !== "string" || !FILE_NAME.test(name) || typeof digest !== "string" || !DIGEST.test(digest)) {
          continue;
        }
        if (typeof url !== "string" || !isUnder(url, FILES) || !new URL(url).pathname.endsWith(`/${name}`)) continue;
        listed.set(new URL(url).href, { project, version, name, digest });
      }
    }
  }

  async function projectReply(project: string, url: string, integrity?: string): Promise<Response> {
    const keptCopy = await kept.read(keptName(project), label(project));
    if (keptCopy) {
      const bytes = new Uint8Array(await keptCopy.arrayBuffer());
      const reply = parse(bytes);
      if (reply && JSON.stringify(reply.kept_for) === pins) {
        learn(project, reply);
        fresh.delete(project);
        return new Response(bytes, { status: 200, headers: REPLY_HEADERS });
      }
    }
    const fetched = await fetchFrom(url, integrity ? { integrity } : {});
    if (!fetched.ok) return fetched;
    const bytes = new Uint8Array(await fetched.arrayBuffer());
    kept.mended(label(project));
    const reply = parse(bytes);
    if (reply) {
      learn(project, reply);
      fresh.set(project, reply);
    }
    return new Response(bytes, { status: fetched.status, statusText: fetched.statusText, headers: fetched.headers });
  }

  function keepReply({ project, version }: ListedFile) {
    const reply = fresh.get(project);
    if (!reply) return;
    fresh.delete(project);
    const trimmed: Reply = {
      info: reply.info,
      releases: { [version]: reply.releases?.[version] },
      kept_for: MICROPIP_REQUIREMENTS,
    };
    const bytes = new TextEncoder().encode(JSON.stringify(trimmed));
    sha256Of(new Blob([bytes])).then(
      (digest) => kept.keep(keptName(project), digest, bytes),
      (error: unknown) => console.error(`Could not keep ${keptName(project)} on this computer:`, error),
    );
  }

  async function listedFile(file: ListedFile, url: string, integrity?: string): Promise<Response> {
    const mismatch = `the package index's file ${file.name} does not match the digest the index lists`;
    const response = await kept.fetch(url, file.name, file.digest, checkedIntegrity(file.digest, integrity), mismatch);
    if (response.ok) keepReply(file);
    return response;
  }

  return {
    answer(url, integrity) {
      if (isUnder(url, PROJECTS)) {
        const { pathname, search } = new URL(url);
        const project = PROJECT_REPLY.exec(pathname.slice(new URL(PROJECTS).pathname.length))?.[1];
        return project && !search ? projectReply(project, url, integrity) : undefined;
      }
      const file = listed.get(url);
      return file && listedFile(file, url, integrity);
    },
  };
}
