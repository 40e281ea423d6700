// An error result's text read the way Python reports an exception: frames first, then the
// exception's own lines ("Name: message", the message possibly over several lines).

export interface ErrorParts {
  name: string;
  value: string;
  /** Every line of the text, kept as the traceback. */
  lines: string[];
  /** The exception's own lines, from its name to the end. */
  headline: string;
}

const EXCEPTION_LINE = /^([A-Za-z_][\w.]*)(?:: (.*))?$/;
const FRAME_LINE = /^\s+File "/;

/** The index of the exception's line, or -1. */
function exceptionIndex(lines: string[]): number {
  let lastFrame = lines.length - 1;
  while (lastFrame >= 0 && !FRAME_LINE.test(lines[lastFrame])) lastFrame--;
  if (lastFrame >= 0) {
    // The frame's code and caret lines are indented; the first line that is not names the exception.
    const first = lines.findIndex((line, i) => i > lastFrame && !/^\s/.test(line));
    if (first >= 0 && EXCEPTION_LINE.test(lines[first])) return first;
  }
  for (let i = lines.length - 1; i >= 0; i--) {
    const match = EXCEPTION_LINE.exec(lines[i]);
    // A bare name counts only as the last line, as in "SystemExit" raised without a message.
    if (match && (match[2] !== undefined || i === lines.length - 1)) return i;
  }
  return -1;
}

export function errorParts(text: string): ErrorParts {
  const body = (text.startsWith("Error: ") ? text.slice("Error: ".length) : text).replace(/\s+$/, "");
  const lines = body.split("\n");
  const at = exceptionIndex(lines);
  if (at < 0) return { name: "Error", value: body.trim(), lines, headline: body };
  const [, name, first] = EXCEPTION_LINE.exec(lines[at])!;
  // Its message runs on to the end, or to a frame where the frames come after it.
  const end = lines.findIndex((line, i) => i > at && FRAME_LINE.test(line));
  const own = lines.slice(at, end < 0 ? undefined : end);
  const value = first === undefined ? "" : [first, ...own.slice(1)].join("\n");
  return { name, value, lines, headline: own.join("\n") };
}

/** The first line of an error, for a one-line mention. */
export function errorSummary(text: string): string {
  const { name, value } = errorParts(text);
  return value === "" ? name : `${name}: ${value.split("\n")[0]}`;
}
