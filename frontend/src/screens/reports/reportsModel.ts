import { addDays, startOfDay } from 'date-fns';
import type { Project, ProjectMinutes, RangeReport, Task } from '../../api/types';
import { localDay, mondayOfWeek, parseDay, parseInstant } from '../../lib/dates';
import { monthName, shortDay as dayText, weekdayName } from '../../lib/localDates';

// Figures of the reports screen, the reviews and a project's metrics, from the statistics
// commands' answers and task lists. Days are local calendar days.

export const dayOffset = (now: Date, days: number) => localDay(addDays(now, days));

/** "2h 5m" from minutes (whole hours, remaining whole minutes). */
export function hoursMinutes(minutes: number): string {
  const m = Math.max(0, Math.floor(minutes));
  return `${Math.floor(m / 60)}h ${m % 60}m`;
}

/** "2h 5m" from seconds. */
export const hoursMinutesOfSeconds = (seconds: number) => hoursMinutes(Math.floor(Math.max(0, seconds) / 60));

/** "2h", or "2h 5m" when minutes remain. */
export function hoursAndRest(minutes: number): string {
  const m = Math.max(0, Math.floor(minutes));
  const rest = m % 60;
  return rest === 0 ? `${Math.floor(m / 60)}h` : `${Math.floor(m / 60)}h ${rest}m`;
}

export const oneDecimal = (n: number) => (Number.isFinite(n) ? n.toFixed(1) : '0.0');

// ---- stats ----

export interface StatTiles {
  jolted: number;
  tasksPerDay: string;
  hoursPerDay: string;
  minsPerTask: number;
  streak: string;
}

export function statTiles(report: RangeReport, days: number, streak: number | null): StatTiles {
  const completed = report.total_completed;
  const minutes = report.total_focus_minutes;
  return {
    jolted: completed,
    tasksPerDay: oneDecimal(completed / days),
    hoursPerDay: oneDecimal(minutes / 60 / days),
    minsPerTask: completed > 0 ? Math.round(minutes / completed) : 0,
    streak: `${streak ?? 0}d`,
  };
}

export const productiveHour = (h: number | null | undefined) => (h === null || h === undefined ? '-' : `${h}:00`);
export const productiveWeekday = (d: number | null | undefined) => (d === null || d === undefined ? '-' : (weekdayName(d) ?? '-'));
export const productiveMonth = (m: number | null | undefined) => (m === null || m === undefined ? '-' : (monthName(m) ?? '-'));

export interface LegendSegment {
  key: string;
  label: string;
  value: number;
  color: string;
}

/** "Time by list": one segment per project with its colour and name (or its id). */
export function projectSegments(pairs: readonly ProjectMinutes[], byId: Record<string, Project>): LegendSegment[] {
  return pairs.map(([id, minutes]) => ({
    key: id,
    label: byId[id]?.name ?? id,
    value: minutes,
    color: byId[id]?.color ?? '#666',
  }));
}

// ---- reviews ----

/** Top-level tasks that are neither done nor archived. */
export const isOpenTopLevel = (t: Task) => t.parent_task_id === null && t.status !== 'done' && t.status !== 'archived';

export interface DailyReviewData {
  yesterdayDone: Task[];
  completed: number;
  focusHours: string;
  carryovers: Task[];
  planned: Task[];
  todayDone: Task[];
  tomorrowTop: Task[];
  tomorrowDeadlines: number;
  tomorrowCount: number;
}

export function dailyReview(
  yesterday: readonly Task[],
  today: readonly Task[],
  tomorrow: readonly Task[],
  report: RangeReport | null,
): DailyReviewData {
  const yesterdayDone = yesterday.filter((t) => t.status === 'done');
  return {
    yesterdayDone,
    completed: report ? report.total_completed : yesterdayDone.length,
    focusHours: `${oneDecimal((report?.total_focus_minutes ?? 0) / 60)}h`,
    carryovers: yesterday.filter(isOpenTopLevel),
    planned: today.filter(isOpenTopLevel),
    todayDone: today.filter((t) => t.status === 'done'),
    tomorrowTop: tomorrow.filter((t) => t.parent_task_id === null),
    tomorrowDeadlines: tomorrow.filter((t) => t.deadline_at !== null && t.status !== 'done').length,
    tomorrowCount: tomorrow.length,
  };
}

/** The open top-level tasks of several day lists, once each, in the order met. */
export function openUnique(lists: readonly (readonly Task[])[]): Task[] {
  const seen = new Set<string>();
  const out: Task[] = [];
  for (const list of lists) {
    for (const t of list) {
      if (!isOpenTopLevel(t) || seen.has(t.id)) continue;
      seen.add(t.id);
      out.push(t);
    }
  }
  return out;
}

export interface WeeklyFigures {
  weekStart: string;
  today: string;
  completed: number;
  focusHours: string;
  tasksPerDay: string;
  topProjects: ProjectMinutes[];
  overdue: Task[];
}

export function weeklyFigures(report: RangeReport | null, slipping: readonly Task[], now: Date = new Date()): WeeklyFigures {
  const days = report?.days.length || 1;
  const completed = report?.total_completed ?? 0;
  const top = [...(report?.per_project_minutes ?? [])].sort((a, b) => b[1] - a[1]).slice(0, 5);
  return {
    weekStart: mondayOfWeek(now),
    today: localDay(now),
    completed,
    focusHours: oneDecimal((report?.total_focus_minutes ?? 0) / 60),
    tasksPerDay: oneDecimal(completed / Math.max(1, days)),
    topProjects: top,
    overdue: slipping.filter((t) => {
      const due = parseInstant(t.deadline_at);
      return due !== null && due.getTime() < now.getTime();
    }),
  };
}

/** The lines sent to the weekly digest. Titles go as typed. */
export function digestInput(figures: WeeklyFigures, slipping: readonly Task[], byId: Record<string, Project>): string {
  const top = figures.topProjects
    .slice(0, 3)
    .map(([id, minutes]) => `${byId[id]?.name ?? id}: ${hoursAndRest(minutes)}`)
    .join('; ');
  const titles = slipping.slice(0, 5).map((t) => t.title);
  return [
    `Week: ${figures.weekStart} to ${figures.today}`,
    `Tasks completed: ${figures.completed}`,
    `Focus hours: ${figures.focusHours}`,
    `Tasks per day: ${figures.tasksPerDay}`,
    `Top projects: ${top || 'none'}`,
    `Slipping: ${slipping.length} items${titles.length > 0 ? ` (${titles.join(', ')})` : ''}`,
    `Overdue: ${figures.overdue.length}`,
  ].join('\n');
}

// ---- project metrics ----

export interface ProjectFigures {
  open: number;
  done: number;
  estimateLeftMinutes: number;
  loggedSeconds: number;
}

/** The project's top-level tasks. */
export const projectTopLevel = (tasks: readonly Task[], projectId: string) =>
  tasks.filter((t) => t.project_id === projectId && t.parent_task_id === null);

export function projectFigures(considered: readonly Task[]): ProjectFigures {
  let open = 0;
  let done = 0;
  let est = 0;
  let logged = 0;
  for (const t of considered) {
    if (t.status === 'done') {
      done += 1;
      logged += t.actual_seconds;
    } else if (t.status !== 'archived') {
      open += 1;
      est += t.estimated_minutes ?? 0;
    }
  }
  return { open, done, estimateLeftMinutes: est, loggedSeconds: logged };
}

export interface DayCount {
  date: string;
  count: number;
}

/** The `days` local days ending today, oldest first. */
export function lastDays(days: number, now: Date = new Date()): Date[] {
  const today = startOfDay(now);
  return Array.from({ length: days }, (_, i) => addDays(today, i - (days - 1)));
}

/**
 * Open tasks at the end of each day: created by then, not completed by then, not archived.
 * A day ends at the next day's local midnight.
 */
export function burndown(considered: readonly Task[], days: number, now: Date = new Date()): DayCount[] {
  const times = considered
    .filter((t) => t.status !== 'archived')
    .map((t) => ({ created: parseInstant(t.created_at)?.getTime() ?? Infinity, completed: parseInstant(t.completed_at)?.getTime() ?? null }));
  return lastDays(days, now).map((day) => {
    const end = addDays(day, 1).getTime();
    const count = times.filter((t) => t.created < end && !(t.completed !== null && t.completed < end)).length;
    return { date: localDay(day), count };
  });
}

/** Done tasks counted on the local day of their completion. */
export function velocity(considered: readonly Task[], days: number, now: Date = new Date()): DayCount[] {
  const perDay = new Map<string, number>();
  for (const t of considered) {
    if (t.status !== 'done') continue;
    const at = parseInstant(t.completed_at);
    if (!at) continue;
    const day = localDay(at);
    perDay.set(day, (perDay.get(day) ?? 0) + 1);
  }
  return lastDays(days, now).map((d) => {
    const date = localDay(d);
    return { date, count: perDay.get(date) ?? 0 };
  });
}

/** "Mar 9" from a day text; the text itself when it is no day. */
export function shortDay(day: string): string {
  const d = parseDay(day);
  return d ? dayText(d) : day;
}
