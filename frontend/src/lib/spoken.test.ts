import { afterEach, describe, expect, it, vi } from 'vitest';
import { colorName, PROJECT_COLORS } from '../components/shell/projectColors';
import { habitDayName, priorityWords, taskActionNames } from './spoken';

afterEach(() => vi.restoreAllMocks());

describe('what a screen reader says', () => {
  it("names a task row's buttons by the task", () => {
    const names = taskActionNames('Call the bank');
    expect([names.done(false), names.done(true), names.pin(false), names.pin(true), names.more]).toEqual([
      'Mark "\u2068Call the bank\u2069" done',
      'Mark "\u2068Call the bank\u2069" not done',
      'Pin "\u2068Call the bank\u2069" to top',
      'Unpin "\u2068Call the bank\u2069"',
      'More for "\u2068Call the bank\u2069"',
    ]);
  });

  it.each([
    ['en-US', '2026-12-25', '2026-12-25', 'done', 'Friday, December 25, today, done'],
    ['en-US', '2026-12-24', '2026-12-25', 'not done', 'Thursday, December 24, not done'],
    ['en-US', '2026-12-05', '2026-12-25', 'not due', 'Saturday, December 5, not due'],
    // A day of another year and month, read as a local day whatever the zone.
    ['en-US', '2027-01-01', '2026-12-25', 'done', 'Friday, January 1, done'],
    // The day in the user's language; the app's words stay its own.
    ['de-DE', '2026-12-25', '2026-12-25', 'done', 'Freitag, 25. Dezember, today, done'],
  ] as const)('in %s says the habit day %s (today %s, %s) as "%s"', (language, date, today, state, said) => {
    vi.spyOn(navigator, 'language', 'get').mockReturnValue(language);
    expect(habitDayName(date, today, state)).toBe(said);
  });

  it.each([
    [1, 'priority 1'],
    [4, 'priority 4'],
    [0, 'priority 3'],
    [9, 'priority 3'],
  ])('says priority %i as "%s", as its stripe is drawn', (p, said) => {
    expect(priorityWords(p)).toBe(said);
  });

  it('names every colour of the palette, each differently', () => {
    const names = PROJECT_COLORS.map(colorName);
    expect(names[0]).toBe('Violet');
    expect(new Set(names).size).toBe(PROJECT_COLORS.length);
    for (const n of names) expect(n).toMatch(/^[A-Z][a-z]+$/);
    expect(colorName('#7c5cff')).toBe('Violet');
    expect(colorName('#123456')).toBe('#123456');
  });
});
