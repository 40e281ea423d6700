import { createStandaloneToast, type UseToastOptions } from "@chakra-ui/react";

// The kit's provider in the page tree already draws the notification area, so only the
// standalone toast function is taken here; it keeps the kit's own defaults (5000 ms, "solid").
const { toast } = createStandaloneToast();

export const notificationDefaults: UseToastOptions = {
  status: "loading",
  containerStyle: { fontFamily: "Space Grotesk", background: "transparent", marginBottom: 5 },
  position: "bottom",
  isClosable: true,
};

function isOptions(value: unknown): value is UseToastOptions {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/**
 * Shows a notification: the defaults overlaid shallowly by the caller's options, so a given
 * option replaces its default whole. Anything that is not a set of options is dropped.
 */
function show(options?: UseToastOptions) {
  const merged = isOptions(options) ? { ...notificationDefaults, ...options } : { ...notificationDefaults };
  return toast(merged);
}

export const notify = Object.assign(show, {
  close: toast.close,
  closeAll: toast.closeAll,
  update: toast.update,
  isActive: toast.isActive,
  promise: toast.promise,
});
