// Questions and error texts written into an export as comments or markdown. Python ends a line
// at "\r" as well as at "\n", so a text split on "\n" alone could carry code past its "#";
// control characters (NUL cuts a script) are shown as escapes instead.

const LINE_END = /\r\n|\r|\n/g;
// Every C0 and C1 control but tab and line feed, and the Unicode line and paragraph separators.
// eslint-disable-next-line no-control-regex
const UNSEEN = /[\u0000-\u0008\u000b-\u001f\u007f-\u009f\u2028\u2029]/g;

function escaped(char: string): string {
  const code = char.charCodeAt(0);
  return code < 0x100 ? `\\x${code.toString(16).padStart(2, "0")}` : `\\u${code.toString(16).padStart(4, "0")}`;
}

/** The text with "\n" for every line end and its invisible characters written out. */
export function inertText(text: string): string {
  return text.replace(LINE_END, "\n").replace(UNSEEN, escaped);
}
