// What a CSV cell's text may be read as. The spreadsheet reader types cells more eagerly than
// the text allows (it hands text to Number() and Date(), so "0x1F" is 31, "1,2" is 12 and
// "7,5,1" is a date); the preview keeps a number or date only where these rules agree.

// An optional sign and currency sign (either order, at most one of each), decimal digits with
// commas only as proper thousands grouping, an optional fraction and exponent, and a currency
// sign may stand after the digits instead.
const NUMERIC =
  /^([+-]?)(\$?)([+-]?)((?:\d{1,3}(?:,\d{3})+|\d+)(?:\.\d*)?|\.\d+)(e[+-]?\d+)?(\$?)$/i;

/**
 * The number a decimal numeric text stands for, also in parentheses for a negative and with a
 * trailing percent sign, which divides by 100; undefined for any other text.
 */
export function numberFromText(text: string): number | undefined {
  let rest = text.trim();
  let percent = false;
  let negative = false;
  const takePercent = () => {
    if (percent || !rest.endsWith("%")) return;
    percent = true;
    rest = rest.slice(0, -1).trimEnd();
  };
  takePercent();
  if (rest.startsWith("(") && rest.endsWith(")")) {
    negative = true;
    rest = rest.slice(1, -1).trim();
  }
  takePercent();
  const match = NUMERIC.exec(rest);
  if (!match) return undefined;
  const [, signBefore, currencyBefore, signAfter, digits, exponent = "", currencyAfter] = match;
  if (signBefore && signAfter) return undefined;
  if (currencyBefore && currencyAfter) return undefined;
  const sign = signBefore || signAfter;
  if (negative && sign) return undefined;
  const magnitude = Number(digits.replaceAll(",", "") + exponent);
  if (!Number.isFinite(magnitude)) return undefined;
  const value = negative || sign === "-" ? -magnitude : magnitude;
  return percent ? value / 100 : value;
}

const DAY_MS = 86_400_000;
const SERIAL_EPOCH = Date.UTC(1899, 11, 30);
// The reader puts a bare time of day on 31 December 1899.
const TIME_ONLY = /^\d{1,2}(?::\d{1,2}){0,2}(?:\.\d+)?(?:\s*[ap]m?)?$/i;
// A date written in digits separates them with "-" or "/"; "2 3" or "7,5,1" are not dates.
const DATE_SEPARATOR = /\d\s*[-/]\s*\d/;

/**
 * The spreadsheet serial (days since 30 December 1899, the time of day as a fraction) of a text
 * the reader took as the date `date` (its UTC fields hold the text's wall-clock time), or
 * undefined when the text does not read as a date.
 */
export function dateSerialFromText(text: string, date: Date): number | undefined {
  const days = (date.getTime() - SERIAL_EPOCH) / DAY_MS;
  if (TIME_ONLY.test(text.trim()) && days >= 1 && days < 2) return days - 1;
  if (/\d,\d/.test(text) || !DATE_SEPARATOR.test(text)) return undefined;
  return days;
}
