import { addDays } from 'date-fns';
import { api } from '../../api/client';
import type { Task, TaskPatch } from '../../api/types';
import { slotDate, timeBlockKey, type TimeBlocks } from '../../stores/timeBlocksStore';
import { shortDayRange } from '../../lib/localDates';

export const FIRST_HOUR = 7;
export const LAST_HOUR = 21;
export const HOURS: readonly number[] = Array.from({ length: LAST_HOUR - FIRST_HOUR + 1 }, (_, i) => FIRST_HOUR + i);
export const DEFAULT_ESTIMATE = 60;

export const isOpen = (t: Task) => t.status !== 'done' && t.status !== 'archived';

/** The seven days from the week's Monday. */
export const weekDays = (weekStart: Date): Date[] => Array.from({ length: 7 }, (_, i) => addDays(weekStart, i));

/** "Mar 9 – Mar 15". */
export const weekRangeText = (weekStart: Date) => shortDayRange(weekStart, addDays(weekStart, 6));

/** The most rows one page of a list may hold. */
const PAGE_MAX = 5000;

/**
 * The open tasks the planner shows: the first `shown` open ones after those placed in a slot,
 * in the list's order, and the placed ones wherever they are. A long list is not read whole for
 * the few rows the planner has room for.
 */
export async function readPlannerTasks(blocks: TimeBlocks, shown: number): Promise<Task[]> {
  const placed = [...new Set(Object.values(blocks))];
  const first = await api.listTasksPage({ pending: true }, 0, Math.min(PAGE_MAX, shown + placed.length));
  const have = new Set(first.map((t) => t.id));
  const missing = placed.filter((id) => !have.has(id));
  // A placed task that is gone, or no longer open, leaves its slot empty.
  const rest = await Promise.all(missing.map((id) => api.listTasks({ id }).catch(() => [] as Task[])));
  return [...first, ...rest.flat().filter(isOpen)];
}

/** Open tasks that sit in no slot, in the order they were listed. */
export function unblockedTasks(open: readonly Task[], blocks: TimeBlocks): Task[] {
  const blocked = new Set(Object.values(blocks));
  return open.filter((t) => !blocked.has(t.id));
}

/**
 * What placing a task in a slot changes: the slot's day when the task is on another day (or not
 * known), and an hour's estimate when it has none worth keeping.
 */
export function placementPatch(task: Task | undefined, key: string): TaskPatch {
  const patch: TaskPatch = {};
  const day = slotDate(key);
  if (!task || task.scheduled_for_date !== day) patch.scheduled_for_date = day;
  if (!task || task.estimated_minutes === null || !(task.estimated_minutes > 0)) patch.estimated_minutes = DEFAULT_ESTIMATE;
  return patch;
}

export interface PlannerSlot {
  key: string;
  hour: number;
  day: Date;
  /** The open task planned here, if any. */
  task: Task | undefined;
}

/** The grid's slots row by row (hour), then day. */
export function plannerSlots(weekStart: Date, blocks: TimeBlocks, openById: Map<string, Task>): PlannerSlot[][] {
  const days = weekDays(weekStart);
  return HOURS.map((hour) =>
    days.map((day) => {
      const key = timeBlockKey(day, hour);
      const id = blocks[key];
      return { key, hour, day, task: id ? openById.get(id) : undefined };
    }),
  );
}
