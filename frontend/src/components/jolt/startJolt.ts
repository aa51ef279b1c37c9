import { api } from '../../api/client';
import type { Task } from '../../api/types';
import { useTimerStore } from '../../stores/timerStore';
import { ignored } from '../../api/ignored';
import { enterCompactMode } from '../../lib/compactMode';

const ignore = (p: Promise<unknown>) => {
  p.catch(ignored('jolt', "no Jolt starts; the timer's events say what runs"));
};

/** Today's first open task, in the order listed; null when there is none or the listing fails. */
export async function firstOpenTaskToday(): Promise<Task | null> {
  try {
    const tasks = await api.listTasks({ date: 'today' });
    return tasks.find((t) => t.status === 'todo' || t.status === 'in_progress') ?? null;
  } catch {
    return null;
  }
}

/** A count-up Jolt on the task, from this window. */
export function startCountUp(task: Task): Promise<void> {
  return useTimerStore.getState().start(task.id, 'count_up', task);
}

/**
 * The tray's and the shortcut's start: a count-up Jolt on today's first open task, with the
 * window turning compact at the same time (also when the start is refused). Nothing without one.
 */
export async function startJoltOnFirstTaskToday(): Promise<void> {
  const task = await firstOpenTaskToday();
  if (!task) return;
  ignore(startCountUp(task));
  ignore(enterCompactMode());
}
