import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  clockTime,
  longDay,
  monthName,
  monthYear,
  narrowWeekday,
  shortDay,
  shortDayRange,
  shortDayTime,
  shortDayYearTime,
  shortWeekdayDay,
  userLocale,
  weekdayName,
  weekdayNames,
} from './localDates';

// The page writes dates in the language the system gives the engine, as its cards do.
const FRIDAY = new Date(2026, 11, 25, 15, 4);

afterEach(() => vi.restoreAllMocks());

const speak = (language: string) => vi.spyOn(navigator, 'language', 'get').mockReturnValue(language);

describe('dates in the user locale', () => {
  it.each([
    ['en-US', 'Friday, December 25', 'Dec 25', 'December 2026', 'Fri, Dec 25'],
    ['de-DE', 'Freitag, 25. Dezember', '25. Dez.', 'Dezember 2026', 'Fr., 25. Dez.'],
    ['fr-FR', 'vendredi 25 décembre', '25 déc.', 'décembre 2026', 'ven. 25 déc.'],
  ])('%s', (language, long, short, month, weekdayDay) => {
    speak(language);
    expect(userLocale()).toBe(language);
    expect(longDay(FRIDAY)).toBe(long);
    expect(shortDay(FRIDAY)).toBe(short);
    expect(monthYear(FRIDAY)).toBe(month);
    expect(shortWeekdayDay(FRIDAY)).toBe(weekdayDay);
  });

  it.each([
    ['en-US', 'Dec 25, 3:04 PM', 'Dec 25, 2026, 3:04 PM', '03:04 PM', 'Dec 21 – Dec 27', ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'], 'MTWTFSS', ['Sun', 'Dec']],
    ['de-DE', '25. Dez., 15:04', '25. Dez. 2026, 15:04', '15:04', '21. Dez. – 27. Dez.', ['Mo', 'Di', 'Mi', 'Do', 'Fr', 'Sa', 'So'], 'MDMDFSS', ['So', 'Dez']],
  ])('%s: time stamps, ranges, weekday and month names', (language, stamp, stampYear, clock, range, weekdays, letters, [sunday, december]) => {
    speak(language);
    expect([shortDayTime(FRIDAY), shortDayYearTime(FRIDAY), clockTime(FRIDAY)]).toEqual([stamp, stampYear, clock]);
    expect(shortDayRange(new Date(2026, 11, 21), new Date(2026, 11, 27))).toBe(range);
    expect(weekdayNames()).toEqual(weekdays);
    expect(weekdayNames('narrow').join('')).toBe(letters);
    expect([weekdayName(6), monthName(12)]).toEqual([sunday, december]);
    // Numbers outside the week and the year name nothing.
    expect([weekdayName(7), weekdayName(-1), weekdayName(1.5), monthName(0), monthName(13)]).toEqual([null, null, null, null, null]);
  });

  it('a language the engine does not know falls back to its own', () => {
    speak('not a language tag');
    expect(longDay(FRIDAY)).toBe(new Intl.DateTimeFormat(undefined, { weekday: 'long', month: 'long', day: 'numeric' }).format(FRIDAY));
    expect(narrowWeekday(FRIDAY)).toHaveLength(1);
    expect(shortDayTime(FRIDAY)).toContain('25');
  });
});
