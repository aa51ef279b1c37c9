// Dates as the user's locale writes them: names of days and months, their order and punctuation
// ("Friday, December 25" in English, "Freitag, 25. Dezember" in German). The page's language is
// the one the system gives the engine (LANG); everything the page shows of a date comes from here
// or from the same locale, so a header never stays English beside German cards.

/** The user's locale, as the engine has it. */
export function userLocale(): string | undefined {
  return typeof navigator !== 'undefined' && navigator.language ? navigator.language : undefined;
}

// Made on first use and kept: a formatter loads the locale's patterns, which costs a few ms.
const formats = new Map<string, Intl.DateTimeFormat>();

/** A formatter in the user's locale for these parts; one per locale and parts. */
export function dateFormat(options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const locale = userLocale();
  const key = `${locale ?? ''}|${JSON.stringify(options)}`;
  let f = formats.get(key);
  if (!f) {
    try {
      f = new Intl.DateTimeFormat(locale, options);
    } catch {
      // A language tag the engine does not know: its own default.
      f = new Intl.DateTimeFormat(undefined, options);
    }
    formats.set(key, f);
  }
  return f;
}

const write = (options: Intl.DateTimeFormatOptions) => (d: Date) => dateFormat(options).format(d);

/** "Friday, December 25". */
export const longDay = write({ weekday: 'long', month: 'long', day: 'numeric' });
/** "Friday, Dec 25". */
export const weekdayShortMonthDay = write({ weekday: 'long', month: 'short', day: 'numeric' });
/** "Fri, Dec 25". */
export const shortWeekdayDay = write({ weekday: 'short', month: 'short', day: 'numeric' });
/** "Dec 25". */
export const shortDay = write({ month: 'short', day: 'numeric' });
/** "Dec 25, 2026". */
export const shortDayYear = write({ month: 'short', day: 'numeric', year: 'numeric' });
/** "December 2026". */
export const monthYear = write({ month: 'long', year: 'numeric' });
/** "Dec". */
export const shortMonth = write({ month: 'short' });
/** "Fri". */
export const shortWeekday = write({ weekday: 'short' });
/** "F". */
export const narrowWeekday = write({ weekday: 'narrow' });
/** "Dec 25, 3:04 PM". */
export const shortDayTime = write({ month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' });
/** "Dec 25, 2026, 3:04 PM". */
export const shortDayYearTime = write({ month: 'short', day: 'numeric', year: 'numeric', hour: 'numeric', minute: '2-digit' });
/** "03:04 PM" ("15:04" in German). */
export const clockTime = write({ hour: '2-digit', minute: '2-digit' });

/** "Mar 9 – Mar 15": two days with the app's dash between them. */
export const shortDayRange = (from: Date, to: Date) => `${shortDay(from)} – ${shortDay(to)}`;

// 1 January 2024 was a Monday: the days of that week name the weekdays, Monday first.
const weekdayDate = (mondayIndex: number) => new Date(2024, 0, 1 + mondayIndex);

/** The seven weekday names, Monday first: "Mon" … "Sun", or "M" … "S" when narrow. */
export function weekdayNames(width: 'short' | 'narrow' = 'short'): string[] {
  const name = width === 'short' ? shortWeekday : narrowWeekday;
  return Array.from({ length: 7 }, (_, i) => name(weekdayDate(i)));
}

/** A weekday's short name by its number, 0 Monday … 6 Sunday; null outside. */
export function weekdayName(mondayIndex: number): string | null {
  return Number.isInteger(mondayIndex) && mondayIndex >= 0 && mondayIndex <= 6 ? shortWeekday(weekdayDate(mondayIndex)) : null;
}

/** A month's short name by its number, 1 January … 12 December; null outside. */
export function monthName(month: number): string | null {
  return Number.isInteger(month) && month >= 1 && month <= 12 ? shortMonth(new Date(2024, month - 1, 1)) : null;
}
