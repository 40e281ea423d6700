import { createIcon, type CreateIconOptions } from "@chakra-ui/react";

// Every icon is decorative (buttons carry their own names), so it is hidden from assistive
// technology unless a caller says otherwise. The kit draws it 1em square in currentColor.
export function makeIcon(options: Omit<CreateIconOptions, "defaultProps">) {
  return createIcon({ ...options, defaultProps: { "aria-hidden": true } });
}
