import type { Project, Task } from '../../api/types';
import { dropAnchor, orderAfterDrop } from '../project/boardModel';
import { commitDrop, type ReorderPort } from '../today/reorder';
import { ignored } from '../../api/ignored';
import { sameOrNext } from '../../lib/sameOrNext';

// The all-projects board: one column per project with its open tasks. A card dropped in another
// column moves to that project; its place is its place in its own day list.

export const projectColumnId = (projectId: string) => `col:${projectId}`;
export const projectOfColumnId = (id: string): string | null => (id.startsWith('col:') ? id.slice(4) : null);

/** Each project's open tasks (neither done nor archived) by position. */
export function columnsOf(projects: readonly Project[], tasks: readonly Task[]): Map<string, Task[]> {
  const out = new Map<string, Task[]>(projects.map((p) => [p.id, []]));
  for (const t of tasks) {
    if (t.status === 'done' || t.status === 'archived' || t.parent_task_id !== null) continue;
    out.get(t.project_id)?.push(t);
  }
  for (const list of out.values()) list.sort((a, b) => a.position - b.position);
  return out;
}

/** The columns built for a list of tasks, to build the next ones from. */
export interface BuiltColumns {
  projects: readonly Project[];
  tasks: readonly Task[];
  columns: Map<string, Task[]>;
}

/** Each task object of `a` that `b` does not hold at the same place: the rows a patch touched. */
function movedRows(a: readonly Task[], b: readonly Task[]): Set<Task> {
  const out = new Set<Task>();
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) out.add(a[i]);
  return out;
}

/**
 * The columns for `tasks`. After a change of a few rows (the tasks store patches its list and
 * keeps the objects of the rows it did not touch) only the columns holding a changed row are
 * built again: sorting every column of a long list held a drop's frame back. Every other column
 * keeps its array.
 */
export function nextColumns(prev: BuiltColumns | null, projects: readonly Project[], tasks: readonly Task[]): BuiltColumns {
  if (!prev || prev.projects !== projects) return { projects, tasks, columns: keepSameColumns(prev?.columns ?? new Map(), columnsOf(projects, tasks)) };
  if (prev.tasks === tasks) return prev;
  const gone = movedRows(prev.tasks, tasks);
  const came = movedRows(tasks, prev.tasks);
  const touched = new Set<string>();
  // A row only moved within the list keeps its object, its project and its position.
  for (const t of gone) if (!came.has(t)) touched.add(t.project_id);
  for (const t of came) if (!gone.has(t)) touched.add(t.project_id);
  if (touched.size === 0) return { projects, tasks, columns: prev.columns };
  const fresh = columnsOf(
    projects.filter((p) => touched.has(p.id)),
    tasks,
  );
  const columns = new Map(prev.columns);
  for (const [id, list] of fresh) columns.set(id, sameOrNext(prev.columns.get(id) ?? list, list));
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
