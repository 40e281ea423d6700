import type { UseToastOptions } from "@chakra-ui/react";
import { ACCEPTED_KINDS_TEXT, fileKind } from "../files/fileKinds";

/**
 * The web view takes a file's type from the system's MIME database by its extension; where
 * the database does not know the extension the type is empty, so the name decides then.
 */
export function isCsvFile(file: File): boolean {
  if (file.type === "") return /\.csv$/i.test(file.name);
  return file.type === "text/csv";
}

/** A CSV file by its type, or a file of another accepted kind by its name. */
function isAcceptedFile(file: File): boolean {
  const kind = fileKind(file.name);
  return isCsvFile(file) || (kind !== undefined && kind !== "csv");
}

/** The files of accepted kinds of a choice, in order; anything else is dropped with one notification. */
export function chooseFiles(chosen: readonly File[], notify: (options: UseToastOptions) => unknown): File[] {
  const kept = chosen.filter(isAcceptedFile);
  if (kept.length < chosen.length) {
    notify({
      title: "Invalid file type",
      description: ACCEPTED_KINDS_TEXT,
      status: "error",
      duration: 5000,
      isClosable: true,
    });
  }
  return kept;
}
