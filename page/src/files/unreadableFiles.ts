// Attaching files: each is read as soon as it is chosen, so a file that cannot be read leaves
// the composer with its reason while the others stay.
import type { UseToastOptions } from "@chakra-ui/react";
import { errorText } from "../utils/errorText";
import { fileTables } from "./fileTables";

/** The files that cannot be read, each named in a notification with why; warnings for the rest. */
export async function unreadableFiles(
  files: readonly File[],
  notify: (options: UseToastOptions) => unknown,
): Promise<File[]> {
  const unreadable: File[] = [];
  for (const file of files) {
    try {
      const { warnings } = await fileTables(file);
      for (const warning of warnings)
        notify({ title: file.name, description: `${warning}.`, status: "warning", duration: 5000, isClosable: true });
    } catch (error) {
      unreadable.push(file);
      notify({
        title: `${file.name} cannot be read`,
        description: `${errorText(error)}.`,
        status: "error",
        duration: 5000,
        isClosable: true,
      });
    }
  }
  return unreadable;
}
