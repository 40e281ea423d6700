import type { UseToastOptions } from "@chakra-ui/react";

/**
 * The web view takes a file's type from the system's MIME database by its extension; where
 * the database does not know the extension the type is empty, so the name decides then.
 */
export function isCsvFile(file: File): boolean {
  if (file.type === "") return /\.csv$/i.test(file.name);
  return file.type === "text/csv";
}

/** The CSV files of a choice, in order; anything else is dropped with one notification. */
export function chooseFiles(chosen: readonly File[], notify: (options: UseToastOptions) => unknown): File[] {
  const kept = chosen.filter(isCsvFile);
  if (kept.length < chosen.length) {
    notify({
      title: "Invalid file type",
      description: "Only CSV files can currently be analyzed.",
      status: "error",
      duration: 5000,
      isClosable: true,
    });
  }
  return kept;
}
