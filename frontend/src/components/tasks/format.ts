import { parseInstant } from '../../lib/dates';
import { shortDay, shortDayTime } from '../../lib/localDates';

const STATUS_WORDS: Record<string, string> = {
  todo: 'To do',
  in_progress: 'In progress',
  done: 'Done',
  skipped: 'Skipped',
  archived: 'Archived',
};

/** A task's status in the user's words ("In progress"); a status of no known kind as it is. */
export function statusLabel(status: string): string {
  return STATUS_WORDS[status] ?? status;
}

/** "-" without an estimate, "45m", "2h", "1h 30m". */
export function formatMinutes(minutes: number | null | undefined): string {
  if (minutes === null || minutes === undefined || !Number.isFinite(minutes)) return '-';
  const m = Math.max(0, Math.round(minutes));
  if (m < 60) return `${m}m`;
  const h = Math.floor(m / 60);
  const rest = m % 60;
  return rest === 0 ? `${h}h` : `${h}h ${rest}m`;
}

/** A deadline that names a day and no time of it ("2026-12-26"). */
const DATE_ONLY = /^\d{4}-\d{2}-\d{2}$/;

/**
 * The deadline in local time in the user's locale ("Mar 27, 5:00 PM"), a day without a time as
 * that day alone ("Dec 26"); "" without one.
 */
export function formatDeadline(instant: string | null | undefined): string {
  const d = parseInstant(instant);
  if (!d) return '';
  if (DATE_ONLY.test(instant ?? '')) {
    return shortDay(d);
  }
  return shortDayTime(d);
}

/** Whether the deadline has passed; a day without a time passes when that day is over. */
export function isPastInstant(instant: string | null | undefined, now: Date = new Date()): boolean {
  const d = parseInstant(instant);
  if (d === null) return false;
  if (DATE_ONLY.test(instant ?? '')) {
    const end = new Date(d.getFullYear(), d.getMonth(), d.getDate() + 1);
    return end.getTime() <= now.getTime();
  }
  return d.getTime() < now.getTime();
}

/** Hours and minutes of an estimate as "HH:MM" ("00:00" without one). */
export function formatHoursMinutes(minutes: number | null | undefined): string {
  const m = minutes && minutes > 0 ? Math.round(minutes) : 0;
  const two = (n: number) => String(n).padStart(2, '0');
  return `${two(Math.floor(m / 60))}:${two(m % 60)}`;
}
