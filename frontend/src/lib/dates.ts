import { addDays, differenceInDays, format, isValid, parseISO, startOfWeek } from 'date-fns';

// Days computed in the page are local calendar dates; weeks start on Monday.

export const DAY_FORMAT = 'yyyy-MM-dd';

const DAY_TEXT = /^(\d{4})-(\d{2})-(\d{2})$/;

/** The local calendar day of an instant as "yyyy-MM-dd". */
export function localDay(date: Date = new Date()): string {
  return format(date, DAY_FORMAT);
}

export function tomorrowLocal(now: Date = new Date()): string {
  return localDay(addDays(now, 1));
}

/** Monday of the week that holds `now` (may lie before today). */
export function mondayOfWeek(now: Date = new Date()): string {
  return localDay(startOfWeek(now, { weekStartsOn: 1 }));
}

/**
 * "yyyy-MM-dd" as that day at local midnight, or null when the text is not a real calendar
 * day (2025-02-30 is refused rather than rolled into March).
 */
export function parseDay(text: string | null | undefined): Date | null {
  if (!text) return null;
  const m = DAY_TEXT.exec(text);
  if (!m) return null;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const date = new Date(y, mo - 1, d);
  date.setFullYear(y); // years below 100 are not shifted into the 1900s
  if (date.getFullYear() !== y || date.getMonth() !== mo - 1 || date.getDate() !== d) return null;
  return date;
}

export function isRealDay(text: string | null | undefined): boolean {
  return parseDay(text) !== null;
}

/** An RFC 3339 / ISO 8601 instant, or null when it does not parse. */
export function parseInstant(text: string | null | undefined): Date | null {
  if (!text) return null;
  const d = parseISO(text);
  return isValid(d) ? d : null;
}

/**
 * Whole days from `from` to `to`, a day being one local clock time to the same clock time on
 * the next calendar day (so a day across a daylight-saving change still counts once); any
 * remaining part of a day is dropped.
 */
export function wholeLocalDays(from: Date, to: Date): number {
  return differenceInDays(to, from);
}

/** Today's date in UTC as "yyyy-mm-dd". */
export function utcDay(now: Date = new Date()): string {
  return now.toISOString().slice(0, 10);
}
