import { api } from '../api/client';
import { createLogger } from '../api/logger';
import { parseInstant, wholeLocalDays } from '../lib/dates';

const log = createLogger('auto-archive');

/** `auto_archive.days` as a number; missing, empty or not a number is 0 (no sweep). */
export function autoArchiveDays(value: string | undefined): number {
  if (value === undefined || value.trim() === '') return 0;
  const n = Number(value);
  return Number.isFinite(n) ? n : 0;
}

/** Archives done tasks completed at least `days` whole local days ago; returns how many. */
export async function runAutoArchiveSweep(days: number, now: () => Date = () => new Date()): Promise<number> {
  if (!(days > 0)) return 0;
  let done;
  try {
    done = await api.listTasks({ status: 'done' });
  } catch (e) {
    log.error('auto-archive sweep failed', e);
    return 0;
  }
  const at = now();
  let count = 0;
  for (const task of done) {
    const completed = parseInstant(task.completed_at);
    if (!completed) continue;
    if (wholeLocalDays(completed, at) < days) continue;
    try {
      await api.updateTask(task.id, { status: 'archived' });
      count += 1;
    } catch (e) {
      log.warn('archive failed', { id: task.id, e });
    }
  }
  if (count > 0) log.info('auto-archived', { count, days });
  return count;
}
