// What a CSV cell's text may be read as. The spreadsheet reader types cells more eagerly than
// the text allows (it hands text to Number() and Date(), so "0x1F" is 31, "1,2" is 12 and
// "7,5,1" a date) and by the engine's date parsing, so the preview types cells by these rules.

// An optional sign and currency sign (either order, at most one of each), decimal digits with
// commas only as proper thousands grouping, an optional fraction and exponent, and a currency
// sign may stand after the digits instead.
const NUMERIC = /^([+-]?)(\$?)([+-]?)((?:\d{1,3}(?:,\d{3})+|\d+)(?:\.\d*)?|\.\d+)(e[+-]?\d+)?(\$?)$/i;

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

const SECONDS_PER_DAY = 86_400;
const SERIAL_EPOCH = Date.UTC(1899, 11, 30);

const TIME = /^(\d{1,2})(?::(\d{2})(?::(\d{2}(?:\.\d+)?))?)?(?:\s*([ap])m)?$/i;

/** A time of day as a fraction of a day: "18:30", "6:30:15.5", "6 pm", "6:30 PM". */
function dayFraction(text: string): number | undefined {
  const match = TIME.exec(text);
  if (!match) return undefined;
  const [, hourText, minutes = "0", seconds = "0", meridiem] = match;
  if (match[2] === undefined && !meridiem) return undefined; // a bare number
  let hours = Number(hourText);
  if (meridiem) {
    if (hours < 1 || hours > 12) return undefined;
    hours = (hours % 12) + (meridiem.toLowerCase() === "p" ? 12 : 0);
  }
  if (hours > 23 || Number(minutes) > 59 || Number(seconds) >= 60) return undefined;
  return (hours * 3600 + Number(minutes) * 60 + Number(seconds)) / SECONDS_PER_DAY;
}

const YEAR_FIRST = /^(\d{4})([-/])(\d{1,2})\2(\d{1,2})$/;
const MONTH_FIRST = /^(\d{1,2})([-/])(\d{1,2})\2(\d{4}|\d{2})$/;
// A date, then optionally a time after "T" or spaces, a trailing "Z" after a "T" time.
const DATE_TIME = /^([\d/-]+)(?:(?:T|\s+)(.+?))?$/i;

/** Days from 30 December 1899 to a calendar date from 1900 on, or undefined for no such date. */
function daysFrom(year: number, month: number, day: number): number | undefined {
  const time = Date.UTC(year, month - 1, day);
  const date = new Date(time);
  if (year < 1900 || date.getUTCMonth() !== month - 1 || date.getUTCDate() !== day) return undefined;
  return (time - SERIAL_EPOCH) / (SECONDS_PER_DAY * 1000);
}

function calendarDays(text: string): number | undefined {
  const yearFirst = YEAR_FIRST.exec(text);
  if (yearFirst) return daysFrom(Number(yearFirst[1]), Number(yearFirst[3]), Number(yearFirst[4]));
  const monthFirst = MONTH_FIRST.exec(text);
  if (!monthFirst) return undefined;
  let year = Number(monthFirst[4]);
  // Two-digit years as spreadsheets read them: 00-29 this century, 30-99 the last.
  if (monthFirst[4].length === 2) year += year < 30 ? 2000 : 1900;
  return daysFrom(year, Number(monthFirst[1]), Number(monthFirst[3]));
}

/**
 * The spreadsheet serial of a date or time text: days since 30 December 1899 (no leap day in
 * 1900), the time of day as a fraction; a time alone is that fraction. Dates are written
 * year first ("2024-01-15", "2024/1/15") or month first ("1/15/2024", "1-15-24"); the result
 * does not depend on the engine's own date parsing, which differs between engines.
 */
export function dateSerialFromText(text: string): number | undefined {
  const trimmed = text.trim();
  const time = dayFraction(trimmed);
  if (time !== undefined) return time;
  const match = DATE_TIME.exec(trimmed);
  if (!match) return undefined;
  const [, datePart, timePart] = match;
  const days = calendarDays(datePart);
  if (days === undefined || timePart === undefined) return days;
  const fraction = dayFraction(trimmed[datePart.length] === "T" ? timePart.replace(/Z$/i, "") : timePart);
  return fraction === undefined ? undefined : days + fraction;
}
