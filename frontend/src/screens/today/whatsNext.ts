import { format } from 'date-fns';
import type { Project, Task } from '../../api/types';

/** One line per open task for the model, then the local time. */
export function whatsNextContext(tasks: readonly Task[], projects: Record<string, Project>, now: Date): string {
  const lines = tasks
    .filter((t) => t.status !== 'done' && t.status !== 'archived')
    .map(
      (t) =>
        `[${t.id}] P${t.priority} · ${t.estimated_minutes ?? '?'}m · ${projects[t.project_id]?.name ?? '?'} · ${t.title}`,
    );
  return `${lines.join('\n')}\n\nCurrent time: ${format(now, 'HH:mm')}`;
}

/** "TASK_ID|Reason": the id before the first bar, the rest (bars kept) as the reason. */
export function parseWhatsNext(answer: string): { taskId: string; reason: string } {
  const [id, ...rest] = answer.split('|');
  return { taskId: id.trim(), reason: rest.join('|').trim() };
}
