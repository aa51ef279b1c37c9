import { addDays, addMonths, differenceInCalendarDays, endOfMonth, isSameDay, startOfDay, startOfMonth, startOfWeek } from 'date-fns';
import type { Task } from '../../api/types';
import { localDay, parseDay, parseInstant } from '../../lib/dates';
import { shortDay, shortMonth } from '../../lib/localDates';
import { isolate } from '../../lib/bidi';

// The project's timeline (one bar per dated task, from its scheduled day to its deadline) and
// its month calendar. Both read days in local time; weeks start on Monday.

export const DAY_WIDTH = 36;
export const ROW_HEIGHT = 36;
export const LABEL_WIDTH = 220;
export const BAR_HEIGHT = ROW_HEIGHT - 12;
export const BAR_INSET = 6;

/** Top-level, unarchived tasks: what both views show. */
export function shownTasks(tasks: readonly Task[]): Task[] {
  return tasks.filter((t) => t.status !== 'archived' && t.parent_task_id === null);
}

export interface TimelineItem {
  task: Task;
  /** Local midnight of the first and last day the bar covers. */
  start: Date;
  end: Date;
}

/** A dated task's span: scheduled day to deadline; either one alone stands for both ends. */
export function timelineItem(task: Task): TimelineItem | null {
  const day = parseDay(task.scheduled_for_date);
  const deadline = parseInstant(task.deadline_at);
  const start = day ?? deadline;
  const end = deadline ?? day;
  if (!start || !end) return null;
  return { task, start, end };
}

/** Scheduled tasks in timeline order (by the text of their day, else their deadline); the rest. */
export function splitTimeline(tasks: readonly Task[]): { items: TimelineItem[]; unscheduled: Task[] } {
  const items: TimelineItem[] = [];
  const unscheduled: Task[] = [];
  for (const t of shownTasks(tasks)) {
    const item = timelineItem(t);
    if (item) items.push(item);
    else unscheduled.push(t);
  }
  const key = (t: Task) => t.scheduled_for_date ?? t.deadline_at ?? '';
  items.sort((a, b) => (key(a.task) < key(b.task) ? -1 : key(a.task) > key(b.task) ? 1 : 0));
  return { items, unscheduled };
}

export interface TimelineRange {
  /** Local midnight of the first day. */
  start: Date;
  days: number;
}

/**
 * The days shown: from two days before the earliest start (or today) to four days after the
 * latest end (or today), at least ten; thirty from today when nothing is dated.
 */
export function timelineRange(items: readonly TimelineItem[], now: Date = new Date()): TimelineRange {
  const today = startOfDay(now);
  if (items.length === 0) return { start: today, days: 30 };
  let earliest = today;
  let latest = today;
  for (const it of items) {
    if (it.start < earliest) earliest = it.start;
    if (it.end > latest) latest = it.end;
  }
  const start = startOfDay(addDays(earliest, -2));
  const last = startOfDay(addDays(latest, 4));
  return { start, days: Math.max(10, differenceInCalendarDays(last, start) + 1) };
}

/** The bar of an item: left edge and width in pixels inside the chart. */
export function barGeometry(item: TimelineItem, range: TimelineRange): { left: number; width: number } {
  const offset = differenceInCalendarDays(item.start, range.start);
  const span = Math.max(1, differenceInCalendarDays(item.end, item.start) + 1);
  return { left: DAY_WIDTH * offset, width: DAY_WIDTH * span - 4 };
}

/** "Title · Mar 3", with " → Mar 5" when the bar ends on a later day. */
export function barTooltip(item: TimelineItem): string {
  const head = `${isolate(item.task.title)} · ${shortDay(item.start)}`;
  return differenceInCalendarDays(item.end, item.start) > 0 ? `${head} → ${shortDay(item.end)}` : head;
}

export interface TimelineDay {
  date: Date;
  /** Column index from the range start. */
  index: number;
  weekend: boolean;
  today: boolean;
  /** The short month name on the first column and on each month's first day. */
  month: string | null;
}

/** One entry per calendar day of the range, by calendar arithmetic (DST-proof). */
export function timelineDays(range: TimelineRange, now: Date = new Date()): TimelineDay[] {
  const out: TimelineDay[] = [];
  for (let i = 0; i < range.days; i++) {
    const date = addDays(range.start, i);
    const dow = date.getDay();
    out.push({
      date,
      index: i,
      weekend: dow === 0 || dow === 6,
      today: isSameDay(date, now),
      month: i === 0 || date.getDate() === 1 ? shortMonth(date) : null,
    });
  }
  return out;
}

// ---- calendar ----

export interface CalendarCell {
  date: Date;
  day: string;
  inMonth: boolean;
  today: boolean;
  scheduled: Task[];
  deadlines: number;
}

/** The grid of a month: Monday on or before its first day to Sunday on or after its last. */
export function calendarCells(month: Date, tasks: readonly Task[], now: Date = new Date()): CalendarCell[] {
  const first = startOfMonth(month);
  const gridStart = startOfWeek(first, { weekStartsOn: 1 });
  const last = endOfMonth(month);
  const gridEnd = addDays(startOfWeek(last, { weekStartsOn: 1 }), 6);
  const count = differenceInCalendarDays(gridEnd, gridStart) + 1;

  const byDay = new Map<string, Task[]>();
  const deadlines = new Map<string, number>();
  for (const t of shownTasks(tasks)) {
    if (t.scheduled_for_date) {
      const list = byDay.get(t.scheduled_for_date);
      if (list) list.push(t);
      else byDay.set(t.scheduled_for_date, [t]);
    }
    const due = parseInstant(t.deadline_at);
    if (due) {
      const dueDay = localDay(due);
      if (dueDay !== t.scheduled_for_date) deadlines.set(dueDay, (deadlines.get(dueDay) ?? 0) + 1);
    }
  }

  const out: CalendarCell[] = [];
  for (let i = 0; i < count; i++) {
    const date = addDays(gridStart, i);
    const day = localDay(date);
    out.push({
      date,
      day,
      inMonth: date.getMonth() === first.getMonth(),
      today: isSameDay(date, now),
      scheduled: byDay.get(day) ?? [],
      deadlines: deadlines.get(day) ?? 0,
    });
  }
  return out;
}

export const shiftMonth = (month: Date, by: number) => startOfMonth(addMonths(month, by));
