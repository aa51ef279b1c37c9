import { describe, expect, test } from 'vitest';
import { task } from '../../test/fixtures';
import { formatDeadline, formatHoursMinutes, formatMinutes, isPastInstant, statusLabel } from './format';
import { countHashtags, extractHashtags } from './hashtags';

describe('formatMinutes', () => {
  test.each([
    [null, '-'],
    [undefined, '-'],
    [0, '0m'],
    [45, '45m'],
    [59, '59m'],
    [60, '1h'],
    [120, '2h'],
    [90, '1h 30m'],
    [605, '10h 5m'],
  ])('%s gives %s', (minutes, text) => {
    expect(formatMinutes(minutes)).toBe(text);
  });
});

describe('statusLabel', () => {
  test.each([
    ['todo', 'To do'],
    ['in_progress', 'In progress'],
    ['done', 'Done'],
    ['skipped', 'Skipped'],
    ['archived', 'Archived'],
    ['waiting', 'waiting'],
  ])('%s reads %s', (status, words) => {
    expect(statusLabel(status)).toBe(words);
  });
});

describe('formatHoursMinutes', () => {
  test.each([
    [null, '00:00'],
    [0, '00:00'],
    [5, '00:05'],
    [125, '02:05'],
    [600, '10:00'],
  ])('%s gives %s', (minutes, text) => {
    expect(formatHoursMinutes(minutes)).toBe(text);
  });
});

describe('deadlines', () => {
  test('shows the instant in local time, month short, minutes two-digit', () => {
    // 17:05 on 27 January where the suite runs, written as the back end writes it: in UTC.
    const text = formatDeadline(new Date(2026, 0, 27, 17, 5).toISOString().replace('.000Z', '+00:00'));
    expect(text).toMatch(/Jan/);
    expect(text).toMatch(/27/);
    expect(text).toMatch(/5:05|17:05/);
    expect(formatDeadline(null)).toBe('');
    expect(formatDeadline('not a date')).toBe('');
  });

  test('a day without a time shows as that day, and passes when the day is over', () => {
    const text = formatDeadline('2026-12-26');
    expect(text).toMatch(/Dec/);
    expect(text).toMatch(/26/);
    expect(text).not.toMatch(/\d:\d\d|AM|PM/);
    const endOfDay = new Date(2026, 11, 26, 23, 59, 59);
    expect(isPastInstant('2026-12-26', endOfDay)).toBe(false);
    expect(isPastInstant('2026-12-26', new Date(2026, 11, 27, 0, 0, 0))).toBe(true);
  });

  test('past only when present and earlier than now', () => {
    const now = new Date('2026-03-01T12:00:00Z');
    expect(isPastInstant('2026-03-01T11:59:59+00:00', now)).toBe(true);
    expect(isPastInstant('2026-03-01T12:00:01+00:00', now)).toBe(false);
    expect(isPastInstant(null, now)).toBe(false);
    expect(isPastInstant('garbage', now)).toBe(false);
  });
});

describe('hashtags', () => {
  test.each([
    ['Call #Client about #Q3-report', null, ['client', 'q3-report']],
    ['email#nope', null, []],
    ['#start of title', null, ['start']],
    ['Same #tag twice #TAG', '#tag again\n#other_one', ['tag', 'other_one']],
    ['Title', 'notes with\t#tab and #', ['tab']],
    ['C# and #a#b', null, ['a']],
    ['#émoji #ok', null, ['ok']],
    ['No tags here', 'nor here', []],
    ['Plain title#', '#first of the notes', ['first']],
  ])('%j / %j gives %j', (title, notes, tags) => {
    expect(extractHashtags(title, notes)).toEqual(tags);
  });

  test('counts tasks per tag, skips archived ones, most used first, ties in first-seen order', () => {
    const tasks = [
      task('1', 'a #x #y'),
      task('2', 'b #z', { notes: '#y' }),
      task('3', 'c #y #y'),
      task('4', 'd #w #z', { status: 'archived' }),
      task('5', 'e #x'),
    ];
    expect(countHashtags(tasks)).toEqual([
      ['y', 3],
      ['x', 2],
      ['z', 1],
    ]);
  });
});
