import type { Task } from '../api/types';
import type { ChildCountEntry, StoreTaskFilter } from './tasksStore';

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
  // The answer to a change of the page's own follows its event with the same row: nothing to draw.
  if (wanted && at >= 0 && sameTask(list[at], task)) return list;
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

// Spelled out field by field: a list of keys read by name runs far slower over a long list.
export function sameTask(a: Task, b: Task): boolean {
  return (
    a === b ||
    (a.id === b.id &&
      a.project_id === b.project_id &&
      a.title === b.title &&
      a.notes === b.notes &&
      a.estimated_minutes === b.estimated_minutes &&
      a.actual_seconds === b.actual_seconds &&
      a.priority === b.priority &&
      a.status === b.status &&
      a.deadline_at === b.deadline_at &&
      a.scheduled_for_date === b.scheduled_for_date &&
      a.recurring_rule_id === b.recurring_rule_id &&
      a.parent_task_id === b.parent_task_id &&
      a.position === b.position &&
      a.created_at === b.created_at &&
      a.started_at === b.started_at &&
      a.completed_at === b.completed_at &&
      a.pinned === b.pinned)
  );
}

/** `next` with the objects of `prev` wherever a row is unchanged; `prev` itself when nothing changed. */
export function reuseTasks(prev: readonly Task[], next: readonly Task[]): readonly Task[] {
  // A row that kept its object and its place costs one comparison. The others are looked up
  // among the old rows that did not stay put: after a patch or a move that is a handful, not
  // the whole list.
  const missed: number[] = [];
  for (let i = 0; i < next.length; i++) if (prev[i] !== next[i]) missed.push(i);
  if (missed.length === 0) return prev.length === next.length ? prev : next;
  const candidates = new Map<string, Task>();
  for (const j of missed) if (j < prev.length) candidates.set(prev[j].id, prev[j]);
  for (let j = next.length; j < prev.length; j++) candidates.set(prev[j].id, prev[j]);
  const out = next.slice();
  let same = prev.length === next.length;
  for (const i of missed) {
    const old = candidates.get(next[i].id);
    if (old && sameTask(old, next[i])) out[i] = old;
    if (out[i] !== prev[i]) same = false;
  }
  return same ? prev : out;
}

/**
 * The list after one day was renumbered: that day's rows, and the moved row wherever it stood,
 * give way to the day's rows as the back end lists them now. Both lists are in list order, so
 * they are merged in one pass. A row the renumbering left as it was keeps its object.
 */
export function replaceDay(list: readonly Task[], day: string, dayRows: readonly Task[], movedId: string): Task[] {
  const before = new Map<string, Task>();
  for (const t of list) if (t.scheduled_for_date === day || t.id === movedId) before.set(t.id, t);
  const fresh = dayRows.map((t) => {
    const old = before.get(t.id);
    return old && sameTask(old, t) ? old : t;
  });
  const out: Task[] = [];
  let j = 0;
  for (const t of list) {
    if (before.has(t.id)) continue;
    while (j < fresh.length && compareListed(t, fresh[j]) > 0) out.push(fresh[j++]);
    out.push(t);
  }
  while (j < fresh.length) out.push(fresh[j++]);
  return out;
}

/** The lists a task store holds, as far as a patch reads and changes them. */
interface HeldLists {
  tasks: Task[];
  loadedFor: string | null;
  filter: StoreTaskFilter;
  childrenByParent: Record<string, Task[]>;
  childCounts: Record<string, ChildCountEntry>;
}

/**
 * What a created, changed or deleted task does to the lists held: `changes` to set (none when
 * nothing is drawn anew), whether the list must be read again (the page cannot place the row)
 * and whether the sub-task counts must.
 */
export interface HeldPatch {
  changes: Partial<Pick<HeldLists, 'tasks' | 'childrenByParent' | 'childCounts'>>;
  reload: boolean;
  recount: boolean;
}

/** A created or changed task put into the lists it belongs to. */
export function taskApplied(s: HeldLists, task: Task, today: string): HeldPatch {
  const before = s.childrenByParent;
  const wasChild = Object.values(before).some((rows) => rows.some((t) => t.id === task.id));
  const childrenByParent = patchChildren(before, task);
  // A list still loading for another filter is left to its reload.
  const current = s.loadedFor === JSON.stringify(s.filter);
  const list = current ? patchList(s.tasks, task, s.filter, today) : s.tasks;
  const changes: HeldPatch['changes'] = {};
  if (list !== null && list !== s.tasks) changes.tasks = list as Task[];
  if (childrenByParent !== before) changes.childrenByParent = childrenByParent;
  return { changes, reload: list === null, recount: task.parent_task_id !== null || wasChild };
}

/** A deleted task taken out of every list. */
export function taskDropped(s: HeldLists, id: string): HeldPatch {
  const dropped = dropTask(s.tasks, s.childrenByParent, id);
  const changes: HeldPatch['changes'] = {};
  if (dropped.list !== s.tasks) changes.tasks = dropped.list as Task[];
  if (dropped.children !== s.childrenByParent) changes.childrenByParent = dropped.children;
  if (id in s.childCounts) {
    const childCounts = { ...s.childCounts };
    delete childCounts[id];
    changes.childCounts = childCounts;
  }
  // A list limited per project may now hold a row it did not.
  return { changes, reload: s.filter.limit_per_project != null, recount: dropped.wasChild };
}
