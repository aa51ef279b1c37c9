import { Pause, Play, Square, Zap } from 'lucide-react';
import type { CurrentSession, Task, TickPayload } from '../../api/types';
import { Button } from '../ui/Button';
import { formatClock } from '../../lib/formatClock';

/** What the session clock shows: a countdown against the target, else the time elapsed. */
export function sessionClock(
  session: Pick<CurrentSession, 'task_id' | 'mode' | 'elapsed_seconds' | 'phase_target_secs'>,
  tick: Pick<TickPayload, 'task_id' | 'elapsed_seconds'> | null,
  task: Pick<Task, 'estimated_minutes'> | undefined,
): { text: string; over: boolean } {
  const elapsed = tick && tick.task_id === session.task_id ? tick.elapsed_seconds : session.elapsed_seconds;
  const target =
    session.mode === 'count_up' ? (task?.estimated_minutes ?? 0) * 60 : (session.phase_target_secs ?? 0);
  if (target > 0) return { text: formatClock(Math.max(0, target - elapsed)), over: elapsed > target };
  return { text: formatClock(elapsed), over: false };
}

export interface ActiveSessionBarProps {
  session: CurrentSession | null;
  tick: TickPayload | null;
  tasks: Task[];
  onPause: () => void;
  onResume: () => void;
  onStop: () => void;
}

/** The strip over the normal layout while a Jolt runs on a task of the loaded list. */
export function ActiveSessionBar({ session, tick, tasks, onPause, onResume, onStop }: ActiveSessionBarProps) {
  const task = session ? tasks.find((t) => t.id === session.task_id) : undefined;
  if (!session || !task) return null;
  const clock = sessionClock(session, tick, task);
  return (
    <div className="flex h-9 shrink-0 items-center gap-3 border-b border-line bg-bg-soft px-4 text-sm">
      <Zap className="h-4 w-4 shrink-0 fill-accent text-accent" aria-hidden="true" />
      <span className="shrink-0 font-medium">
        {session.mode === 'pomodoro' ? 'Pomodoro' : 'Jolt'} {session.paused ? 'paused' : 'active'}
      </span>
      <span className="min-w-0 flex-1 truncate text-text-dim" title={task.title}>
        {task.title}
      </span>
      <span className={clock.over ? 'font-mono tabular-nums text-prio-p1' : 'font-mono tabular-nums'}>{clock.text}</span>
      {session.paused ? (
        <Button size="sm" variant="ghost" iconOnly title="Resume" aria-label="Resume" onClick={onResume}>
          <Play className="h-4 w-4" />
        </Button>
      ) : (
        <Button size="sm" variant="ghost" iconOnly title="Pause" aria-label="Pause" onClick={onPause}>
          <Pause className="h-4 w-4" />
        </Button>
      )}
      <Button size="sm" variant="ghost" iconOnly title="Stop session" aria-label="Stop session" onClick={onStop}>
        <Square className="h-4 w-4" />
      </Button>
    </div>
  );
}
