import type { Task, TimerMode } from '../../api/types';
import { useTimerStore } from '../../stores/timerStore';
import { ignored } from '../../api/ignored';
import { enterCompactMode } from '../../lib/compactMode';

/** The first task still to do, in list order. */
export function firstOpenTask(tasks: readonly Task[]): Task | undefined {
  return tasks.find((t) => t.status === 'todo' || t.status === 'in_progress');
}

/**
 * Starts a Jolt on a task and turns the window compact. A count-up Jolt counts down from the
 * estimate, so without one it is refused with a hint (the window still turns compact).
 */
export function startJolt(task: Task, mode: TimerMode): void {
  useTimerStore.getState().start(task.id, mode, task).catch(ignored('jolt', 'no Jolt starts'));
  enterCompactMode().catch(ignored('jolt', 'the window stays in its full layout'));
}
