import { useEffect, useRef, useState } from 'react';
import { api } from '../../api/client';
import { ignored } from '../../api/ignored';
import type { Task, TimerMode } from '../../api/types';
import { requestSettings } from '../../lib/nav';
import { useProjectsStore } from '../../stores/projectsStore';
import { useTasksStore } from '../../stores/tasksStore';
import { useTimerStore } from '../../stores/timerStore';
import { clockFigure, miniFigures, sessionKeyOf, type MiniFigures } from './miniModel';

/** A call of the compact view that fails leaves it as it was; the timer's events correct it. */
export const ignore = (p: Promise<unknown>) => {
  p.catch(ignored('compact', "the strip stays as it was; the timer's events correct it"));
};

/**
 * What the compact view shows: the day's tasks (or one project's) with their figures around the
 * running Jolt. The page's shell keeps the stores subscribed; the view loads what it shows.
 */
export function useMiniData(projectId: string | null) {
  const tasks = useTasksStore((s) => s.tasks);
  const childCounts = useTasksStore((s) => s.childCounts);
  const childrenByParent = useTasksStore((s) => s.childrenByParent);
  const byId = useProjectsStore((s) => s.byId);
  const session = useTimerStore((s) => s.session);
  const tick = useTimerStore((s) => s.tick);

  useEffect(() => {
    ignore(useProjectsStore.getState().ensureLoaded());
    ignore(useTasksStore.getState().loadChildCounts());
    ignore(useTimerStore.getState().hydrate());
  }, []);
  useEffect(() => {
    ignore(useTasksStore.getState().setFilter(projectId === null ? { date: 'today' } : { project_id: projectId }));
  }, [projectId]);

  const figures = miniFigures(tasks, projectId, session, tick);
  const mode: TimerMode = session?.mode ?? 'count_up';
  return {
    figures,
    clock: clockFigure(figures.elapsed, figures.target),
    mode,
    session,
    childCounts,
    childrenByParent,
    project: (t: Task) => byId[t.project_id],
  };
}

/**
 * The one-line strip: asked for by the view's button, and left once the running task is gone
 * (the strip shows that task only). The window's height follows.
 */
export function useMiniStrip(hasActive: boolean): { mini: boolean; toggle: () => void } {
  const [mini, setMini] = useState(false);
  useEffect(() => {
    if (mini && !hasActive) {
      setMini(false);
      ignore(api.setMiniHeight(false));
    }
  }, [mini, hasActive]);
  const toggle = () => {
    const next = !mini;
    setMini(next);
    ignore(api.setMiniHeight(next));
  };
  return { mini, toggle };
}

/**
 * What the Jolt's buttons do, with the keys they name (Space, N, Enter) while a Jolt runs on a
 * task of the list. Done and skip start the next pending task.
 */
export function useJoltControls(figures: Pick<MiniFigures, 'pending' | 'activeTask'>, mode: TimerMode) {
  const timer = useTimerStore.getState;
  const start = (task: Task) => ignore(timer().start(task.id, mode, task));
  const startNext = (next: Task | undefined) => {
    if (next) start(next);
  };
  const done = () => {
    const next = figures.pending[0];
    ignore(timer().finish().then(() => startNext(next)));
  };
  const skip = () => {
    const next = figures.pending[0];
    ignore(timer().skip().then(() => startNext(next)));
  };
  const stop = () => ignore(timer().stop());
  // Read at the press: a second press right after the first acts on what the first did.
  const pauseOrResume = () => ignore(timer().session?.paused ? timer().resume() : timer().pause());
  const takeBreak = (minutes: number) => ignore(api.startQuickBreak(minutes * 60));
  const openSettings = () => {
    requestSettings();
    ignore(api.exitCompactMode());
  };
  const goHome = () => ignore(api.exitCompactMode());

  const keyActions = useRef({ pause: pauseOrResume, skip, done });
  keyActions.current = { pause: pauseOrResume, skip, done };
  const hasActive = figures.activeTask !== null;
  useEffect(() => {
    if (!hasActive) return;
    const onKey = (e: KeyboardEvent) => {
      const action = e.defaultPrevented ? null : sessionKeyOf(e);
      if (!action) return;
      e.preventDefault();
      keyActions.current[action]();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [hasActive]);

  return { start, done, skip, stop, pauseOrResume, takeBreak, openSettings, goHome };
}

/** The tasks whose sub-tasks are shown; a task opened the first time has them read. */
export function useExpandedTasks(): { expanded: ReadonlySet<string>; toggle: (id: string) => void } {
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(new Set());
  const toggle = (id: string) => {
    const next = new Set(expanded);
    if (next.has(id)) next.delete(id);
    else {
      next.add(id);
      ignore(useTasksStore.getState().loadChildren(id));
    }
    setExpanded(next);
  };
  return { expanded, toggle };
}
