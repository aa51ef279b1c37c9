import { describe, expect, test } from 'vitest';
import { describeNaturalDate, parseNaturalDate } from './naturalDate';

// The test workers run in Europe/Berlin. Thursday 26 March 2026, 00:30 local, is still the
// 25th in UTC, and summer time starts on Sunday the 29th.
const NOW = new Date(2026, 2, 26, 0, 30);

describe('parseNaturalDate', () => {
  test.each([
    ['today', '2026-03-26'],
    ['  Tomorrow  ', '2026-03-27'],
    ['tmrw', '2026-03-27'],
    ['TMW', '2026-03-27'],
    ['next week', '2026-04-02'],
    ['in 1 week', '2026-04-02'],
    ['in 3 days', '2026-03-29'],
    ['in 4 days', '2026-03-30'],
    ['in   2    weeks', '2026-04-09'],
    ['in 0 days', '2026-03-26'],
    ['in 1 day', '2026-03-27'],
    ['friday', '2026-03-27'],
    ['fri', '2026-03-27'],
    ['next friday', '2026-03-27'],
    ['thursday', '2026-04-02'],
    ['next  mon', '2026-03-30'],
    ['sun', '2026-03-29'],
    ['2026-12-18', '2026-12-18'],
    ['2024-02-29', '2024-02-29'],
  ])('%j gives %s', (text, expected) => {
    expect(parseNaturalDate(text, NOW)).toBe(expected);
  });

  test.each([
    [''],
    ['   '],
    ['tomorow'],
    ['next'],
    ['next month'],
    ['mon 3pm'],
    ['in -1 days'],
    ['in 2.5 days'],
    ['in 99999999999 days'],
    ['next constructor'],
    ['2026-3-5'],
    // Not a real day: refused rather than stored or rolled into March.
    ['2025-02-30'],
    ['2026-13-01'],
  ])('%j gives nothing', (text) => {
    expect(parseNaturalDate(text, NOW)).toBeNull();
  });

  test('a Wednesday plus two weeks is the Wednesday fourteen days later', () => {
    expect(parseNaturalDate('in 2 weeks', new Date(2026, 9, 21, 18, 0))).toBe('2026-11-04');
  });

  test('late in the evening the day is still the local one', () => {
    expect(parseNaturalDate('today', new Date(2026, 11, 31, 23, 59))).toBe('2026-12-31');
    expect(parseNaturalDate('tomorrow', new Date(2026, 11, 31, 23, 59))).toBe('2027-01-01');
  });
});

describe('describeNaturalDate', () => {
  test('previews the parsed day', () => {
    expect(describeNaturalDate('friday', NOW)).toBe('Fri, Mar 27');
    expect(describeNaturalDate('in 3 days', NOW)).toBe('Sun, Mar 29');
  });

  test('is empty when nothing matches', () => {
    expect(describeNaturalDate('tomorow', NOW)).toBe('');
    expect(describeNaturalDate('2025-02-30', NOW)).toBe('');
  });
});
