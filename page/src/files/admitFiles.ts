// Attaching files: each is read before it joins the composer, so a file that cannot be read is
// refused with its reason while the others are kept.
import type { UseToastOptions } from "@chakra-ui/react";
import { errorText } from "../utils/errorText";
import { fileTables } from "./fileTables";

/** The files that can be read, in order; every other one gets a notification naming it and why. */
export async function admitFiles(
  files: readonly File[],
  notify: (options: UseToastOptions) => unknown,
): Promise<File[]> {
  const admitted: File[] = [];
  for (const file of files) {
    try {
      const { warnings } = await fileTables(file);
      for (const warning of warnings)
        notify({ title: file.name, description: `${warning}.`, status: "warning", duration: 5000, isClosable: true });
      admitted.push(file);
    } catch (error) {
      notify({
        title: `${file.name} cannot be read`,
        description: `${errorText(error)}.`,
        status: "error",
        duration: 5000,
        isClosable: true,
      });
    }
  }
  return admitted;
}
