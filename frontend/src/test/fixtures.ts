import type { Project, Task } from '../api/types';

export const project = (id: string, name = id, extra: Partial<Project> = {}): Project => ({
  id, name, color: '#7C5CFF', client_name: null, archived: 0, position: 0,
  created_at: '2026-01-01T00:00:00+00:00', description: null, keywords: null, ...extra,
});

export const task = (id: string, title = id, extra: Partial<Task> = {}): Task => ({
  id, project_id: 'p', title, notes: null, estimated_minutes: null, actual_seconds: 0, priority: 3,
  status: 'todo', deadline_at: null, scheduled_for_date: null, recurring_rule_id: null, parent_task_id: null,
  position: 0, created_at: '2026-01-01T00:00:00+00:00', started_at: null, completed_at: null, pinned: 0, ...extra,
});

/**
 * A fake's answer to a list read in slices: the notes after `args.after` (in the list's order; none
 * when that note is not in it), at most `args.limit` of them.
 */
export function noteSlice<T extends { id: string }>(list: readonly T[], args: Record<string, unknown>): T[] {
  const after = args.after as { id: string } | null | undefined;
  const from = after ? list.findIndex((n) => n.id === after.id) + 1 : 0;
  if (after && from === 0) return [];
  const limit = typeof args.limit === 'number' && args.limit >= 0 ? args.limit : undefined;
  return list.slice(from, limit === undefined ? undefined : from + limit);
}
