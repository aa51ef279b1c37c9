import type { Task } from '../api/types';
import { compareListed } from '../stores/taskListPatch';

/**
 * A fake back end's open top-level tasks (neither done nor archived), answering the reads of a
 * list of every day as the real one does: whole or a page at a time in list order (ties as made),
 * the first few of each project by position (ties in list order), each project's count, and one
 * task by its id.
 * `rows` may be changed between reads; a row's place among ties is the order it was first seen in.
 */
export function openTasks(initial: Task[]) {
  const made = new Map<string, number>();
  const state = { rows: [] as Task[] };
  const set = (rows: Task[]) => {
    for (const t of rows) if (!made.has(t.id)) made.set(t.id, made.size);
    state.rows = rows;
  };
  set(initial);
  const byMade = (a: Task, b: Task) => (made.get(a.id) ?? 0) - (made.get(b.id) ?? 0);
  const listed = () =>
    state.rows.filter((t) => t.status !== 'done' && t.status !== 'archived' && t.parent_task_id === null).sort((a, b) => compareListed(a, b) || byMade(a, b));
  const firstOfEach = (n: number) => {
    const all = listed();
    const byProject = new Map<string, Task[]>();
    for (const t of all) byProject.set(t.project_id, [...(byProject.get(t.project_id) ?? []), t]);
    const kept = new Set<Task>();
    for (const rows of byProject.values()) for (const t of rows.sort((a, b) => a.position - b.position || compareListed(a, b) || byMade(a, b)).slice(0, n)) kept.add(t);
    return all.filter((t) => kept.has(t));
  };
  const filterOf = (a: Record<string, unknown>) => (a.filter ?? {}) as { limit_per_project?: number | null; id?: string | null };
  return {
    get rows() {
      return state.rows;
    },
    set rows(rows: Task[]) {
      set(rows);
    },
    listed,
    answers: {
      list_tasks: (a: Record<string, unknown>) => {
        const { limit_per_project: n, id } = filterOf(a);
        if (id) return state.rows.filter((t) => t.id === id);
        return n ? firstOfEach(n) : listed();
      },
      list_tasks_page: (a: Record<string, unknown>) => listed().slice(a.offset as number, (a.offset as number) + (a.limit as number)),
      count_tasks_by_project: () => {
        const counts = new Map<string, number>();
        for (const t of listed()) counts.set(t.project_id, (counts.get(t.project_id) ?? 0) + 1);
        return [...counts].sort(([a], [b]) => (a < b ? -1 : 1));
      },
    },
  };
}
