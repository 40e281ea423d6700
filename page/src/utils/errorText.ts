/** The text of a failure as the user sees it: host failures arrive as plain texts. */
export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
