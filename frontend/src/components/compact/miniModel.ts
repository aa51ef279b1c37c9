import type { CurrentSession, Task, TickPayload } from '../../api/types';
import { estimateSeconds } from '../../stores/timerStore';

/** Priority 1 to 4 take their colour; anything else leaves the dot uncoloured. */
export const PRIORITY_DOT_CLASSES: Record<number, string> = {
  1: 'bg-prio-p1',
  2: 'bg-prio-p2',
  3: 'bg-prio-p3',
  4: 'bg-prio-p4',
};

export const BREAK_MINUTES = [5, 10, 15, 20] as const;

export interface MiniFigures {
  total: number;
  done: number;
  /** 0 to 100. */
  progress: number;
  estimateMinutes: number;
  activeTask: Task | null;
  pending: Task[];
  doneTasks: Task[];
  doneSeconds: number;
  elapsed: number;
  target: number;
  running: boolean;
}

const isOpen = (t: Task) => t.status === 'todo' || t.status === 'in_progress';

/** What the compact view shows, from the loaded list, the chosen project and the running Jolt. */
export function miniFigures(
  tasks: readonly Task[],
  projectId: string | null,
  session: CurrentSession | null,
  tick: TickPayload | null,
): MiniFigures {
  const done = tasks.filter((t) => t.status === 'done').length;
  const activeTask = (session && tasks.find((t) => t.id === session.task_id)) || null;
  const ofProject = (t: Task) => projectId === null || t.project_id === projectId;
  const pending = tasks.filter((t) => isOpen(t) && t.id !== session?.task_id && ofProject(t));
  const doneTasks = tasks.filter((t) => t.status === 'done' && ofProject(t));
  const elapsed =
    activeTask && tick && tick.task_id === activeTask.id ? tick.elapsed_seconds : (session?.elapsed_seconds ?? 0);
  const target = !session
    ? 0
    : session.mode === 'count_up'
      ? estimateSeconds(activeTask ?? undefined)
      : (session.phase_target_secs ?? 0);
  return {
    total: tasks.length,
    done,
    progress: tasks.length === 0 ? 0 : (done / tasks.length) * 100,
    estimateMinutes: tasks.reduce((sum, t) => sum + (t.estimated_minutes ?? 0), 0),
    activeTask,
    pending,
    doneTasks,
    doneSeconds: doneTasks.reduce((sum, t) => sum + t.actual_seconds, 0),
    elapsed,
    target,
    running: activeTask !== null && !session?.paused,
  };
}

/** A countdown against the target, or the elapsed time without one; `over` once past it. */
export function clockFigure(elapsed: number, target: number): { seconds: number; over: boolean } {
  return target > 0 ? { seconds: Math.max(0, target - elapsed), over: elapsed > target } : { seconds: elapsed, over: false };
}

/** Time spent on the done tasks: "1hr 5min", "25min"; empty when none. */
export function doneTimeText(seconds: number): string {
  if (seconds <= 0) return '';
  const minutes = Math.floor(seconds / 60);
  const h = Math.floor(minutes / 60);
  return `${h > 0 ? `${h}hr ` : ''}${minutes % 60}min`;
}

/** Width (%) of the strip's bottom line: progress to the target, else a sweep once a minute. */
export function stripLineWidth(elapsed: number, target: number): number {
  return target > 0 ? Math.min(100, (elapsed / target) * 100) : ((elapsed % 60) / 60) * 100;
}

/** The first letters of the first two words, upper-cased; "·" for a name without any. */
export function projectInitials(name: string): string {
  const letters = name
    .split(/\s+/)
    .filter((w) => w !== '')
    .slice(0, 2)
    .map((w) => [...w][0].toUpperCase())
    .join('');
  return letters === '' ? '·' : letters;
}


export type SessionKey = 'pause' | 'skip' | 'done';

const CONTROL = 'button, a[href], input, textarea, select, [contenteditable=true], [role=menuitem], [role=option], [role=tab]';

/**
 * The keys the running Jolt's buttons name: Space pauses or resumes, N skips, Enter marks it
 * done. Space and Enter belong to a focused control (they press it) and N to a field; modified
 * keys belong to others.
 */
export function sessionKeyOf(e: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey' | 'target'>): SessionKey | null {
  if (e.ctrlKey || e.metaKey || e.altKey) return null;
  const target = e.target instanceof Element ? e.target : null;
  const onControl = target?.closest(CONTROL) ?? null;
  const typing = target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement || (target as HTMLElement | null)?.isContentEditable === true;
  if (e.key.toLowerCase() === 'n' && !e.shiftKey) return typing ? null : 'skip';
  if (onControl) return null;
  if (e.key === ' ') return 'pause';
  if (e.key === 'Enter') return 'done';
  return null;
}
