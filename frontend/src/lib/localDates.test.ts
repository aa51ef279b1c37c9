import { afterEach, describe, expect, it, vi } from 'vitest';
import { longDay, monthYear, narrowWeekday, shortDay, shortDayTime, shortWeekdayDay, userLocale } from './localDates';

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

  it('a language the engine does not know falls back to its own', () => {
    speak('not a language tag');
    expect(longDay(FRIDAY)).toBe(new Intl.DateTimeFormat(undefined, { weekday: 'long', month: 'long', day: 'numeric' }).format(FRIDAY));
    expect(narrowWeekday(FRIDAY)).toHaveLength(1);
    expect(shortDayTime(FRIDAY)).toContain('25');
  });
});
