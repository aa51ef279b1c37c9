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
