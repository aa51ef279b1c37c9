import { create } from 'zustand';
import { playCompletionChime } from './chime';
import { api } from '../api/client';
import { combineSubscriptions, onTimerPhaseChange, onTimerStopped, onTimerTick } from '../api/events';
import { createLogger } from '../api/logger';
import { notifyDesktop } from '../api/notify';
import type { CurrentSession, PhaseChangePayload, StoppedPayload, Task, TickPayload, TimerMode } from '../api/types';
import { useBurstStore } from './burstStore';
import { useDebriefStore } from './debriefStore';
import { useTasksStore } from './tasksStore';
import { pushToast } from './toastStore';
import { isolate } from '../lib/bidi';

const log = createLogger('timer');

/** The monotonic clock of the window's own measure (milliseconds); tests replace `now`. */
export const monotonic = { now: (): number => performance.now() };

/**
 * What this window knows of a Jolt it started itself: it measures such a Jolt against its own
 * clock, and finishes a count-up Jolt once the task's estimate is reached.
 */
interface Tracking {
  taskId: string | null;
  startMark: number | null;
  pausedTotal: number;
  pauseMark: number | null;
  armed: boolean;
  lastAutoFinish: string | null;
}

const untracked = (): Tracking => ({
  taskId: null,
  startMark: null,
  pausedTotal: 0,
  pauseMark: null,
  armed: false,
  lastAutoFinish: null,
});

let tracking: Tracking = untracked();

/**
 * Which sessions ticks may still come from. A tick can be sent just before its session ends and
 * arrive after the end: one of a session that has stopped, or older than one already seen, is
 * stale and would bring an ended Jolt back.
 */
const generations = { newest: 0, ended: 0, stops: 0 };

/** Forgets the window's own measure (tests start each case afresh). */
export function resetTimerTracking(): void {
  tracking = untracked();
  Object.assign(generations, { newest: 0, ended: 0, stops: 0 });
}

/** Seconds of a count-up Jolt's estimate; 0 without one. */
export function estimateSeconds(task: Pick<Task, 'estimated_minutes'> | undefined): number {
  const minutes = task?.estimated_minutes;
  return minutes !== null && minutes !== undefined && minutes > 0 ? minutes * 60 : 0;
}

/** Whole seconds since the start mark, less the time spent paused (the pause under way included). */
export function measuredElapsed(t: Pick<Tracking, 'startMark' | 'pausedTotal' | 'pauseMark'>, now: number): number {
  if (t.startMark === null) return 0;
  const pausing = t.pauseMark !== null ? now - t.pauseMark : 0;
  return Math.max(0, Math.floor((now - t.startMark - t.pausedTotal - pausing) / 1000));
}

function sessionFromTick(tick: TickPayload, previous: CurrentSession | null): CurrentSession {
  return {
    task_id: tick.task_id,
    session_id: previous && previous.task_id === tick.task_id ? previous.session_id : '',
    mode: tick.mode,
    phase: tick.phase,
    elapsed_seconds: tick.elapsed_seconds,
    displayed_elapsed_seconds: tick.displayed_elapsed_seconds,
    paused: tick.paused,
    phase_target_secs: tick.phase_target_secs,
  };
}

interface TimerState {
  session: CurrentSession | null;
  tick: TickPayload | null;
  hydrate: () => Promise<void>;
  /**
   * Starts a Jolt; resolves before the back end has answered. A count-up Jolt needs the task's
   * estimate: the task is looked up in the loaded task list, else `task` (a caller that listed
   * it itself) is used.
   */
  start: (taskId: string, mode: TimerMode, task?: Task) => Promise<void>;
  pause: () => Promise<void>;
  resume: () => Promise<void>;
  stop: () => Promise<void>;
  finish: () => Promise<void>;
  skip: () => Promise<void>;
  subscribe: () => () => void;
}

export const useTimerStore = create<TimerState>((set, get) => {
  // Marks the end of a Jolt in this window: chime, burst and the debrief question.
  const celebrate = (taskId: string | null) => {
    playCompletionChime();
    useBurstStore.getState().burst();
    if (taskId) useDebriefStore.getState().set(taskId);
  };

  const autoFinish = (taskId: string, target: number) => {
    tracking = { ...untracked(), lastAutoFinish: tracking.lastAutoFinish };
    api.finishTask().catch((e) => log.error('auto-finish failed', e));
    set({ session: null, tick: null });
    celebrate(taskId);
    const task = useTasksStore.getState().tasks.find((t) => t.id === taskId);
    const minutes = Math.round(target / 60);
    void notifyDesktop(
      'Jolt complete · task done',
      task ? `${isolate(task.title)} hit its ${minutes}m estimate.` : `Hit your ${minutes}m estimate.`,
    );
  };

  const onTick = (payload: TickPayload) => {
    if (payload.generation <= generations.ended || payload.generation < generations.newest) return;
    generations.newest = payload.generation;
    if (tracking.taskId !== null && payload.task_id !== tracking.taskId) return;
    const now = monotonic.now();
    if (payload.paused && tracking.pauseMark === null) tracking.pauseMark = now;
    if (!payload.paused && tracking.pauseMark !== null) {
      tracking.pausedTotal += now - tracking.pauseMark;
      tracking.pauseMark = null;
    }
    const tick =
      tracking.startMark !== null ? { ...payload, elapsed_seconds: measuredElapsed(tracking, now) } : payload;

    if (tick.mode === 'count_up' && !tick.paused) {
      const target = estimateSeconds(useTasksStore.getState().tasks.find((t) => t.id === tick.task_id));
      if (target > 0) {
        // A Jolt first seen past its estimate (restored, say) is left alone until it has been
        // below it: only a crossing seen here finishes the task.
        if (tick.elapsed_seconds < target) tracking.armed = true;
        else if (tracking.armed && tracking.lastAutoFinish !== `${tick.task_id}:${target}`) {
          tracking.lastAutoFinish = `${tick.task_id}:${target}`;
          autoFinish(tick.task_id, target);
          return;
        }
      }
    }
    set({ tick, session: sessionFromTick(tick, get().session) });
  };

  const onPhaseChange = (payload: PhaseChangePayload) => {
    const session = get().session;
    if (session) set({ session: { ...session, phase: payload.new_phase, elapsed_seconds: 0 } });
    if (tracking.startMark !== null) {
      tracking.startMark = monotonic.now();
      tracking.pausedTotal = 0;
      tracking.pauseMark = null;
    }
  };

  // The session ended wherever it was ended (here, another window, the tray): unless a newer
  // one is already ticking, the window shows none.
  const onStopped = (payload: StoppedPayload) => {
    generations.ended = Math.max(generations.ended, payload.generation);
    generations.stops += 1;
    if (generations.newest > payload.generation) return;
    tracking = { ...untracked(), lastAutoFinish: tracking.lastAutoFinish };
    set({ session: null, tick: null });
  };

  return {
    session: null,
    tick: null,
    hydrate: async () => {
      const stops = generations.stops;
      const session = await api.getCurrentSession();
      // An answer read before a stop that has been heard since is out of date.
      if (stops === generations.stops) set({ session });
    },
    start: async (taskId, mode, task) => {
      const current = get().session;
      if (current && current.task_id === taskId && current.mode === mode) return;
      if (mode === 'count_up') {
        const known = useTasksStore.getState().tasks.find((t) => t.id === taskId) ?? task;
        if (!known || estimateSeconds(known) === 0) {
          pushToast('Set an estimate first', "Jolt counts down from the task's estimated minutes. Add one to start.");
          log.warn('start_blitz refused: no estimate', { task_id: taskId });
          return;
        }
      }
      tracking = { ...untracked(), taskId, startMark: monotonic.now() };
      set({
        tick: null,
        session: {
          task_id: taskId,
          session_id: '',
          mode,
          phase: 'focus',
          elapsed_seconds: 0,
          displayed_elapsed_seconds: 0,
          paused: false,
          phase_target_secs: 0,
        },
      });
      api
        .startBlitz(taskId, mode)
        .then(() => get().hydrate())
        .catch((e) => log.error('start_blitz failed', e));
    },
    pause: async () => {
      await api.pauseTimer();
      const session = get().session;
      if (session) set({ session: { ...session, paused: true } });
    },
    resume: async () => {
      await api.resumeTimer();
      const session = get().session;
      if (session) set({ session: { ...session, paused: false } });
    },
    stop: async () => {
      tracking = untracked();
      await api.stopTimer();
      set({ session: null, tick: null });
    },
    // Ending a Jolt here also forgets the window's own measure, so a Jolt started elsewhere
    // afterwards (the tray, another window) shows up here.
    finish: async () => {
      const taskId = get().session?.task_id ?? null;
      await api.finishTask();
      tracking = untracked();
      set({ session: null, tick: null });
      celebrate(taskId);
    },
    skip: async () => {
      await api.skipTask();
      tracking = untracked();
      set({ session: null, tick: null });
    },
    subscribe: () =>
      combineSubscriptions([onTimerTick(onTick), onTimerPhaseChange(onPhaseChange), onTimerStopped(onStopped)]),
  };
});

export const timerStore = useTimerStore;
