// The files the open conversation uses, as recorded, and whether each is attached now: a
// reopened conversation's files are checked again before anything may read them.
import { create } from "zustand";

/** A file as a conversation used it: enough to find it again and tell whether it changed. */
export interface FileIdentity {
  name: string;
  size: number;
  modified: number;
  sha256: string;
  /** Known for files chosen in the file chooser. */
  path?: string;
}

export type SavedFileState = "checking" | "attached" | "missing" | "changed";

export interface SavedFile {
  identity: FileIdentity;
  state: SavedFileState;
}

interface SavedFilesState {
  files: SavedFile[];
}

export const useSavedFiles = create<SavedFilesState>()(() => ({ files: [] }));

/** Records a file's identity and state, replacing an entry of the same name. */
export function setSavedFile(identity: FileIdentity, state: SavedFileState): void {
  useSavedFiles.setState(({ files }) => {
    const others = files.filter((file) => file.identity.name !== identity.name);
    const at = files.findIndex((file) => file.identity.name === identity.name);
    const entry = { identity, state };
    if (at < 0) return { files: [...others, entry] };
    return { files: [...others.slice(0, at), entry, ...others.slice(at)] };
  });
}

export const forgetSavedFiles = () => useSavedFiles.setState({ files: [] });
