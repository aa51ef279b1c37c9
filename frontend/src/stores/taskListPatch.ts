import type { Task } from '../api/types';
import type { StoreTaskFilter } from './tasksStore';

// A task event applied to a loaded list the way the back end would list it, so that one change
// costs one row instead of a reload of the whole list.

/**
 * Whether the back end lists `task` for `filter`: null when the page cannot tell (a per-project
 * limit depends on the rows around it).
 */
export function matchesFilter(task: Task, filter: StoreTaskFilter, today: string): boolean | null {
  if (filter.limit_per_project != null) return null;
  if (filter.date != null && task.scheduled_for_date !== (filter.date === 'today' ? today : filter.date)) return false;
  if (filter.project_id != null && task.project_id !== filter.project_id) return false;
  if (filter.status != null && task.status !== filter.status) return false;
  if (!filter.include_archived && task.status === 'archived') return false;
  if (filter.pending && (task.status === 'done' || task.status === 'archived')) return false;
  if (filter.id != null && task.id !== filter.id) return false;
  if (filter.parent_task_id != null) return task.parent_task_id === filter.parent_task_id;
  return filter.id != null || task.parent_task_id === null;
}

/** The list order of the back end: pinned first, then by day (undated last), then by position. */
export function compareListed(a: Task, b: Task): number {
  if (a.pinned !== b.pinned) return b.pinned - a.pinned;
  const da = a.scheduled_for_date;
  const db = b.scheduled_for_date;
  if (da !== db) {
    if (da === null) return 1;
    if (db === null) return -1;
    return da < db ? -1 : 1;
  }
  return a.position - b.position;
}

/** `list` with `task` put where it belongs (after rows that sort equal), or taken out. */
function place(list: readonly Task[], task: Task, keep: boolean): Task[] {
  const at = list.findIndex((t) => t.id === task.id);
  if (at >= 0 && keep && compareListed(list[at], task) === 0) {
    const next = list.slice();
    next[at] = task;
    return next;
  }
  const rest = at >= 0 ? list.filter((t) => t.id !== task.id) : list.slice();
  if (!keep) return rest;
  let i = rest.length;
  while (i > 0 && compareListed(rest[i - 1], task) > 0) i -= 1;
  rest.splice(i, 0, task);
  return rest;
}

/**
 * The list after `task` was created or changed: the same array when nothing changes, null when
 * only a reload can tell.
 */
export function patchList(list: readonly Task[], task: Task, filter: StoreTaskFilter, today: string): readonly Task[] | null {
  const wanted = matchesFilter(task, filter, today);
  if (wanted === null) return null;
  const at = list.findIndex((t) => t.id === task.id);
  if (!wanted && at < 0) return list;
  return place(list, task, wanted);
}

/** Sub-task lists after `task` was created or changed: it sits in its parent's list only. */
export function patchChildren(
  children: Record<string, Task[]>,
  task: Task,
): Record<string, Task[]> {
  let next = children;
  for (const [parent, list] of Object.entries(children)) {
    const belongs = task.parent_task_id === parent;
    const at = list.findIndex((t) => t.id === task.id);
    if (at < 0 && !belongs) continue;
    let updated: Task[];
    if (!belongs) updated = list.filter((t) => t.id !== task.id);
    else {
      updated = list.filter((t) => t.id !== task.id);
      let i = updated.length;
      while (i > 0 && updated[i - 1].position > task.position) i -= 1;
      updated.splice(i, 0, task);
    }
    if (next === children) next = { ...children };
    next[parent] = updated;
  }
  return next;
}

/** Lists without the deleted task, and without the sub-task list it had. */
export function dropTask(
  list: readonly Task[],
  children: Record<string, Task[]>,
  id: string,
): { list: readonly Task[]; children: Record<string, Task[]>; wasChild: boolean } {
  const nextList = list.some((t) => t.id === id) ? list.filter((t) => t.id !== id) : list;
  let wasChild = false;
  let next = children;
  for (const [parent, rows] of Object.entries(children)) {
    if (parent === id || rows.some((t) => t.id === id)) {
      if (next === children) next = { ...children };
      if (parent === id) delete next[parent];
      else {
        next[parent] = rows.filter((t) => t.id !== id);
        wasChild = true;
      }
    }
  }
  return { list: nextList, children: next, wasChild };
}

/**
 * The list after one day was renumbered: that day's rows, and the moved row wherever it stood,
 * give way to the day's rows as the back end lists them now. Both lists are in list order, so
 * they are merged in one pass.
 */
export function replaceDay(list: readonly Task[], day: string, dayRows: readonly Task[], movedId: string): Task[] {
  const rest = list.filter((t) => t.scheduled_for_date !== day && t.id !== movedId);
  const out: Task[] = [];
  let i = 0;
  let j = 0;
  while (i < rest.length || j < dayRows.length) {
    if (j >= dayRows.length || (i < rest.length && compareListed(rest[i], dayRows[j]) <= 0)) out.push(rest[i++]);
    else out.push(dayRows[j++]);
  }
  return out;
}
