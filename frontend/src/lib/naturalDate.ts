import { addDays, startOfDay } from 'date-fns';
import { localDay, parseDay } from './dates';
import { shortWeekdayDay } from './localDates';

// Plain-words days for snoozing: "tomorrow", "friday", "in 3 days", "2026-03-02".

const WEEKDAYS = new Map<string, number>([
  ['sun', 0], ['sunday', 0],
  ['mon', 1], ['monday', 1],
  ['tue', 2], ['tuesday', 2],
  ['wed', 3], ['wednesday', 3],
  ['thu', 4], ['thursday', 4],
  ['fri', 5], ['friday', 5],
  ['sat', 6], ['saturday', 6],
]);

const ISO_DAY = /^\d{4}-\d{2}-\d{2}$/;
const IN_N = /^in\s+(\d+)\s+(day|days|week|weeks)$/;
const WEEKDAY = /^(?:next\s+)?([a-z]+)$/;

// Beyond this a count is a typo, and date arithmetic past year 9999 has no "yyyy-MM-dd" form.
const MAX_DAYS = 3_650_000;

/**
 * The local calendar day a phrase names, as "yyyy-MM-dd", or null when no rule applies or
 * the phrase names no real day (2025-02-30 is refused, never rolled into March).
 */
export function parseNaturalDate(text: string, now: Date = new Date()): string | null {
  const t = text.trim().toLowerCase();
  if (t === '') return null;
  const base = startOfDay(now);
  const day = (offset: number) => checked(addDays(base, offset));

  if (t === 'today') return day(0);
  if (t === 'tomorrow' || t === 'tmrw' || t === 'tmw') return day(1);
  if (t === 'next week') return day(7);
  if (ISO_DAY.test(t)) return parseDay(t) ? t : null;

  const inN = IN_N.exec(t);
  if (inN) {
    const n = Number(inN[1]);
    const days = inN[2].startsWith('week') ? n * 7 : n;
    return days <= MAX_DAYS ? day(days) : null;
  }

  const target = WEEKDAYS.get(WEEKDAY.exec(t)?.[1] ?? '');
  if (target !== undefined) {
    // Strictly after the reference day: on a Friday, "friday" is the next one.
    const ahead = ((target - base.getDay() + 7) % 7) || 7;
    return day(ahead);
  }
  return null;
}

function checked(d: Date): string | null {
  if (Number.isNaN(d.getTime())) return null;
  const y = d.getFullYear();
  return y >= 1 && y <= 9999 ? localDay(d) : null;
}

/** "EEE, MMM d" of the day a phrase names (e.g. "Fri, Dec 18"), or "" when none. */
export function describeNaturalDate(text: string, now: Date = new Date()): string {
  const parsed = parseNaturalDate(text, now);
  const d = parseDay(parsed);
  return d ? shortWeekdayDay(d) : '';
}
