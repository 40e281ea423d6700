// A file's identity as a saved conversation records it. Files chosen in the file chooser get
// their path and digest from the host; any other file's digest is computed here.
import type { Host } from "../bridge/host";
import type { ChosenFile } from "../bridge/savedReplies";
import type { FileIdentity } from "../state/savedFiles";
import { sha256Of } from "./sha256";

const chosen = new WeakMap<File, ChosenFile>();

/**
 * Asks the host for the paths of the files just chosen in the file chooser and remembers them
 * with the page's files, matched by name and size. Never rejects: a file without a path is
 * recorded by its digest alone.
 */
export async function rememberChosenFiles(host: Pick<Host, "chosenFiles">, files: readonly File[]): Promise<void> {
  let known: ChosenFile[];
  try {
    known = await host.chosenFiles();
  } catch (error) {
    console.error("Failed to learn where the chosen files are:", error);
    return;
  }
  for (const file of files) {
    const match = known.find((entry) => entry.name === file.name && entry.size === file.size);
    if (match) chosen.set(file, match);
  }
}

export async function identityOf(file: File): Promise<FileIdentity> {
  const known = chosen.get(file);
  if (known)
    return { name: file.name, size: known.size, modified: known.modified, sha256: known.sha256, path: known.path };
  return { name: file.name, size: file.size, modified: file.lastModified, sha256: await sha256Of(file) };
}
