// When the page's web process stops (a crash, or the engine's memory limit: answers run in
// it), the host loads the page afresh with the engine's reason in the address. The page says
// so once and drops the reason from the address, so that a later reload does not repeat it.
import { notify } from "../notify";

export const STOPPED_TITLE = "The page stopped unexpectedly";

const REASONS = new Map([
  ["crashed", "Its process crashed; the Python runtime was started afresh."],
  ["memory", "It used more memory than the system allows; the Python runtime was started afresh."],
  ["ended", "Its process was ended; the Python runtime was started afresh."],
]);

export function showStoppedNotice(location: Location = window.location, history: History = window.history) {
  const params = new URLSearchParams(location.search);
  const reason = params.get("stopped");
  if (reason === null) return;
  params.delete("stopped");
  const query = params.toString();
  history.replaceState(history.state, "", `${location.pathname}${query ? `?${query}` : ""}${location.hash}`);
  notify({
    status: "warning",
    title: STOPPED_TITLE,
    description: REASONS.get(reason) ?? "The engine gave no reason.",
    duration: null,
  });
}
