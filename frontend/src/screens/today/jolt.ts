import { api } from '../../api/client';
import { createLogger } from '../../api/logger';
import type { Task, TimerMode } from '../../api/types';
import { pushToast } from '../../stores/toastStore';

const log = createLogger('timer');

/** The first task still to do, in list order. */
export function firstOpenTask(tasks: readonly Task[]): Task | undefined {
  return tasks.find((t) => t.status === 'todo' || t.status === 'in_progress');
}

/**
 * Starts a Jolt on a task and turns the window compact. A count-up Jolt counts down from the
 * estimate, so without one it is refused with a hint (the window still turns compact).
 */
export function startJolt(task: Task, mode: TimerMode): void {
  if (mode === 'count_up' && !(task.estimated_minutes !== null && task.estimated_minutes > 0)) {
    pushToast('Set an estimate first', "Jolt counts down from the task's estimated minutes. Add one to start.");
    log.warn('start_blitz refused: no estimate', { task_id: task.id });
  } else {
    api.startBlitz(task.id, mode).catch((e) => log.warn('start_blitz failed', e));
  }
  api.enterCompactMode().catch(() => {});
}
