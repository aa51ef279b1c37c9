import { addDays } from 'date-fns';
import { PROJECT_COLORS } from '../../components/shell/projectColors';
import type { Habit } from '../../api/types';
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

/** The ISO weekdays (1 Monday … 7 Sunday) of a weekday text; pieces that are not 1 to 7 are skipped. */
function weekdayNumbers(text: string | null): Set<number> {
  const out = new Set<number>();
  for (const piece of (text ?? '').split(',')) {
    const t = piece.trim();
    if (/^[1-7]$/.test(t)) out.add(Number(t));
  }
  return out;
}

/**
 * Whether the habit is due on a local day ("YYYY-MM-DD"): on its chosen weekdays when it has
 * any, Monday to Friday for the "weekdays" frequency, else every day.
 */
export function dueOn(habit: Pick<Habit, 'frequency' | 'weekdays'>): (day: string) => boolean {
  let days = weekdayNumbers(habit.weekdays);
  if (days.size === 0 && habit.frequency === 'weekdays') days = new Set([1, 2, 3, 4, 5]);
  if (days.size === 0) return () => true;
  return (day) => {
    const [y, m, d] = day.split('-').map(Number);
    const iso = ((new Date(y, m - 1, d, 12).getDay() + 6) % 7) + 1;
    return days.has(iso);
  };
}

/**
 * Checked due days back from today, stopping at the first due day left unticked. Today counts
 * when ticked and is no miss while it lasts, so a streak that ran through yesterday still shows;
 * days the habit is not due are skipped, neither misses nor part of the streak. Only the grid's
 * days are known, so the streak never exceeds them.
 */
export function streak(checked: ReadonlySet<string>, today: Date = new Date(), due: (day: string) => boolean = () => true): number {
  let n = 0;
  for (let back = 0; back < HABIT_GRID_DAYS; back++) {
    const day = localDay(addDays(today, -back));
    if (!due(day)) continue;
    if (checked.has(day)) n++;
    else if (back > 0) break;
  }
  return n;
}

/** Comma-separated patterns: trimmed, empty pieces dropped. */
export function parsePatterns(text: string): string[] {
  return text
    .split(',')
    .map((p) => p.trim())
    .filter((p) => p !== '');
}
