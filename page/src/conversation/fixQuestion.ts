// The question that asks the model to mend code that failed: only the error's text travels,
// the conversation and the summaries go with it as with any question.

const ERROR_LINES = 30;

export function fixQuestion(errorText: string): string {
  const lines = errorText.trimEnd().split("\n").slice(-ERROR_LINES);
  return ["The code above failed with this error:", ...lines, "Please fix the code."].join("\n");
}
