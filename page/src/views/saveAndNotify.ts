// Hands a file to the host's save dialog and tells the user how it went. Every export, table
// download and chart image goes through here.
import type { Host, SaveEncoding } from "../bridge/host";
import { errorText } from "../utils/errorText";
import { notify } from "./notify";

export interface FileContents {
  data: string;
  encoding: SaveEncoding;
}

/**
 * Makes the contents, then saves them under the suggested `name`. A failure to make them or to
 * write them shows an error notification; cancelling the dialog shows nothing.
 */
export async function saveAndNotify(host: Host, name: string, make: () => Promise<FileContents>): Promise<void> {
  let contents: FileContents;
  try {
    contents = await make();
  } catch (error) {
    notify({ status: "error", duration: 5000, title: `Failed to save file: ${errorText(error)}` });
    return;
  }
  try {
    const path = await host.saveFile(name, contents.data, contents.encoding);
    if (path !== null) notify({ status: "success", duration: 3000, title: "Saved", description: path });
  } catch (error) {
    // The host's texts already say what failed.
    notify({ status: "error", duration: 5000, title: errorText(error) });
  }
}
