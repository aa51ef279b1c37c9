import type { Project, Task } from '../../api/types';
import { dropAnchor, orderAfterDrop } from '../project/boardModel';
import { applyOrder, commitDrop, type ReorderPort } from '../today/reorder';
import { ignored } from '../../api/ignored';
import { sameOrNext } from '../../lib/sameOrNext';
import { compareListed } from '../../stores/taskListPatch';

// The all-projects board: one column per project with its open tasks. A card dropped in another
// column moves to that project; its place is its place in its own day list.

export const projectColumnId = (projectId: string) => `col:${projectId}`;
export const projectOfColumnId = (id: string): string | null => (id.startsWith('col:') ? id.slice(4) : null);

const onColumn = (t: Task) => t.status !== 'done' && t.status !== 'archived' && t.parent_task_id === null;
// By position; equal positions (of different days) in the order the lists are read in.
const columnOrder = (a: Task, b: Task) => a.position - b.position || compareListed(a, b);

/** Each project's open tasks (neither done nor archived) by position. */
export function columnsOf(projects: readonly Project[], tasks: readonly Task[]): Map<string, Task[]> {
  const out = new Map<string, Task[]>(projects.map((p) => [p.id, []]));
  for (const t of tasks) if (onColumn(t)) out.get(t.project_id)?.push(t);
  for (const list of out.values()) list.sort(columnOrder);
  return out;
}

/** The columns built for a list of tasks, to build the next ones from. */
export interface BuiltColumns {
  projects: readonly Project[];
  tasks: readonly Task[];
  columns: Map<string, Task[]>;
}

/**
 * The rows one list holds and the other does not, by object. Only the part between the rows both
 * share at their start and at their end is looked at: after a patch, a few rows.
 */
function changedRows(a: readonly Task[], b: readonly Task[]): { gone: Task[]; came: Task[] } {
  let start = 0;
  const n = Math.min(a.length, b.length);
  while (start < n && a[start] === b[start]) start++;
  let endA = a.length;
  let endB = b.length;
  while (endA > start && endB > start && a[endA - 1] === b[endB - 1]) {
    endA--;
    endB--;
  }
  const inA = new Set(a.slice(start, endA));
  const inB = new Set(b.slice(start, endB));
  return { gone: [...inA].filter((t) => !inB.has(t)), came: [...inB].filter((t) => !inA.has(t)) };
}

/**
 * The columns for `tasks`. After a change of a few rows (the tasks store patches its list and
 * keeps the objects of the rows it did not touch) only the columns holding a changed row are
 * built again, from their own cards: sorting every column of a long list held a drop's frame
 * back. Every other column keeps its array.
 */
export function nextColumns(prev: BuiltColumns | null, projects: readonly Project[], tasks: readonly Task[]): BuiltColumns {
  if (!prev || prev.projects !== projects) return { projects, tasks, columns: keepSameColumns(prev?.columns ?? new Map(), columnsOf(projects, tasks)) };
  if (prev.tasks === tasks) return prev;
  const { gone, came } = changedRows(prev.tasks, tasks);
  if (gone.length === 0 && came.length === 0) return { projects, tasks, columns: prev.columns };
  const goneSet = new Set(gone);
  const cameBy = new Map<string, Task[]>();
  for (const t of gone) if (!cameBy.has(t.project_id)) cameBy.set(t.project_id, []);
  for (const t of came) {
    const list = cameBy.get(t.project_id);
    if (list) list.push(t);
    else cameBy.set(t.project_id, [t]);
  }
  const columns = new Map(prev.columns);
  for (const [id, added] of cameBy) {
    const before = prev.columns.get(id);
    if (!before) continue;
    const list = before.filter((t) => !goneSet.has(t));
    for (const t of added) if (onColumn(t)) list.push(t);
    list.sort(columnOrder);
    columns.set(id, sameOrNext(before, list));
  }
  return { projects, tasks, columns };
}

/** `next` with each column that holds the same cards as in `prev` given its array from `prev`. */
export function keepSameColumns(prev: Map<string, Task[]>, next: Map<string, Task[]>): Map<string, Task[]> {
  for (const [id, list] of next) {
    const before = prev.get(id);
    if (before) next.set(id, sameOrNext(before, list));
  }
  return next;
}

/** A card dropped in a column, shown at its place there until the back end has placed it. */
export interface PendingCardDrop {
  id: string;
  /** The project the card came from, and the one it goes to. */
  from: string;
  projectId: string;
  /** The ids of the target column's cards in their order after the drop. */
  order: string[];
}

/**
 * The columns as shown: the store's, with a pending drop's card taken out of its column and put at
 * its place in the target one. A column that shows the same cards as at the last draw keeps that
 * array (`prev`), so the drop is drawn once, at the drop, and not again when the store catches up.
 */
export function showColumns(prev: Map<string, Task[]>, columns: Map<string, Task[]>, pending: PendingCardDrop | null): Map<string, Task[]> {
  const out = new Map(columns);
  if (pending) {
    let moved: Task | undefined;
    // The card is in the column it came from, or already in the one it goes to.
    for (const id of pending.from === pending.projectId ? [pending.from] : [pending.from, pending.projectId]) {
      const list = columns.get(id) ?? [];
      const at = list.findIndex((t) => t.id === pending.id);
      if (at < 0) continue;
      moved = list[at];
      if (id !== pending.projectId) out.set(id, list.filter((t) => t.id !== pending.id));
    }
    const target = out.get(pending.projectId);
    if (moved && target) out.set(pending.projectId, applyOrder([...target.filter((t) => t.id !== pending.id), moved], pending.order) as Task[]);
  }
  for (const [id, list] of out) {
    const before = prev.get(id);
    if (before && before !== list) out.set(id, sameOrNext(before, list));
  }
  return out;
}

export interface CardDrop {
  projectId: string;
  index: number;
}

/** A card dropped on a column goes to its end; on a card, to that card's place (the end when not found). */
export function cardDropTarget(columns: Map<string, Task[]>, tasks: readonly Task[], overId: string): CardDrop | null {
  const project = projectOfColumnId(overId);
  if (project !== null) {
    const list = columns.get(project);
    return list ? { projectId: project, index: list.length } : null;
  }
  const over = tasks.find((t) => t.id === overId);
  if (!over) return null;
  const list = columns.get(over.project_id) ?? [];
  const index = list.findIndex((t) => t.id === overId);
  return { projectId: over.project_id, index: index < 0 ? list.length : index };
}

export interface AllProjectsPort extends ReorderPort {
  update: (id: string, patch: { project_id: string }) => Promise<unknown>;
  known: () => readonly Task[];
}

/** Moves a card to its drop: into the project first (a failure ignored), then into its place. */
export async function moveToProject(
  task: Task,
  target: CardDrop,
  columns: Map<string, Task[]>,
  port: AllProjectsPort,
): Promise<void> {
  if (task.project_id !== target.projectId) await port.update(task.id, { project_id: target.projectId }).catch(ignored('board', 'the card stays in its project'));
  const day = task.scheduled_for_date || null;
  const order = orderAfterDrop(columns.get(target.projectId) ?? [], task, target.index);
  const anchor = dropAnchor(order, task.id, day);
  if (!anchor) {
    await port.reorder(task.id, target.index, day);
    return;
  }
  await commitDrop(task, anchor, port.known(), day, port);
}
