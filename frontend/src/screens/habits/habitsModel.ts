import { addDays } from 'date-fns';
import { PROJECT_COLORS } from '../../components/shell/ProjectDialog';
import { localDay } from '../../lib/dates';

/** The grid shows today and the 20 days before it. */
export const HABIT_GRID_DAYS = 21;

/** The colours offered for a new habit (the projects' palette); the first is the default. */
export const HABIT_COLORS: readonly string[] = PROJECT_COLORS;

export const HABIT_FREQUENCIES = [
  { value: 'daily', label: 'Daily' },
  { value: 'weekdays', label: 'Weekdays' },
  { value: 'custom', label: 'Custom' },
];

/** The local days of the grid, oldest first, ending with today. */
export function gridDays(today: Date = new Date()): string[] {
  const days: string[] = [];
  for (let back = HABIT_GRID_DAYS - 1; back >= 0; back--) days.push(localDay(addDays(today, -back)));
  return days;
}

/**
 * Consecutive checked days back from today (0 when today is not checked). Only the grid's days
 * are known, so the streak never exceeds them.
 */
export function streak(checked: ReadonlySet<string>, today: Date = new Date()): number {
  let n = 0;
  while (n < HABIT_GRID_DAYS && checked.has(localDay(addDays(today, -n)))) n++;
  return n;
}

/** Comma-separated patterns: trimmed, empty pieces dropped. */
export function parsePatterns(text: string): string[] {
  return text
    .split(',')
    .map((p) => p.trim())
    .filter((p) => p !== '');
}
