import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CurrentSession, TickPayload } from '../api/types';
import { answerCommands, callsOf, commandNames } from '../test/commands';
import { flush, installFakeBridge, removeBridge, type FakeBridge } from '../test/fakeBridge';
import { task } from '../test/fixtures';
import { useBurstStore } from './burstStore';
import { useDebriefStore } from './debriefStore';
import { useTasksStore } from './tasksStore';
import { measuredElapsed, monotonic, resetTimerTracking, useTimerStore } from './timerStore';
import { useToastStore } from './toastStore';

let bridge: FakeBridge;
let now = 0;
let unsubscribe: () => void;
const initial = {
  timer: useTimerStore.getState(),
  tasks: useTasksStore.getState(),
  debrief: useDebriefStore.getState(),
  toasts: useToastStore.getState(),
  burst: useBurstStore.getState(),
};

const tick = (taskId: string, elapsed: number, extra: Partial<TickPayload> = {}): TickPayload => ({
  task_id: taskId,
  elapsed_seconds: elapsed,
  displayed_elapsed_seconds: elapsed,
  mode: 'count_up',
  phase: 'focus',
  paused: false,
  phase_target_secs: 1500,
  generation: 1,
  ...extra,
});
const running = (taskId: string, extra: Partial<CurrentSession> = {}): CurrentSession => ({
  ...tick(taskId, 0),
  session_id: 's1',
  ...extra,
});

/** Delivers a tick `at` milliseconds on the window's monotonic clock. */
function deliverTick(at: number, payload: TickPayload) {
  now = at;
  bridge.deliver('timer:tick', payload);
}
const notified = () => callsOf(bridge, 'notify');
const shownElapsed = () => useTimerStore.getState().tick?.elapsed_seconds;

beforeEach(() => {
  bridge = installFakeBridge();
  now = 0;
  vi.spyOn(monotonic, 'now').mockImplementation(() => now);
  resetTimerTracking();
  answerCommands(bridge, { get_current_session: null, list_tasks: [] });
  useTasksStore.setState({ tasks: [task('a', 'Write report', { estimated_minutes: 25 }), task('b', 'No estimate')] });
  unsubscribe = useTimerStore.getState().subscribe();
});
afterEach(() => {
  unsubscribe();
  removeBridge();
  vi.restoreAllMocks();
  useTimerStore.setState(initial.timer, true);
  useTasksStore.setState(initial.tasks, true);
  useDebriefStore.setState(initial.debrief, true);
  useToastStore.setState(initial.toasts, true);
  useBurstStore.setState(initial.burst, true);
});

describe('starting a Jolt', () => {
  it('refuses a count-up Jolt without an estimate and sends nothing', async () => {
    await useTimerStore.getState().start('b', 'count_up');
    await useTimerStore.getState().start('missing', 'count_up');
    expect(callsOf(bridge, 'start_blitz')).toEqual([]);
    expect(useToastStore.getState().toasts.map((t) => [t.title, t.description])).toEqual([
      ['Set an estimate first', "Jolt counts down from the task's estimated minutes. Add one to start."],
      ['Set an estimate first', "Jolt counts down from the task's estimated minutes. Add one to start."],
    ]);
    expect(callsOf(bridge, 'log_frontend')[0]).toMatchObject({ scope: 'timer', level: 'warn', message: 'start_blitz refused: no estimate' });
    expect(useTimerStore.getState().session).toBeNull();
  });

  it('uses the task the caller listed when the loaded list lacks it', async () => {
    await useTimerStore.getState().start('x', 'count_up', task('x', 'Elsewhere', { estimated_minutes: 10 }));
    expect(callsOf(bridge, 'start_blitz')).toEqual([{ taskId: 'x', mode: 'count_up' }]);
  });

  it('shows the Jolt at once, then what the back end reports', async () => {
    answerCommands(bridge, { get_current_session: running('a', { elapsed_seconds: 1 }) });
    await useTimerStore.getState().start('a', 'count_up');
    expect(useTimerStore.getState().session).toMatchObject({ task_id: 'a', session_id: '', phase: 'focus', elapsed_seconds: 0 });
    await flush();
    expect(useTimerStore.getState().session).toMatchObject({ session_id: 's1', elapsed_seconds: 1 });
  });

  it('starts nothing for the Jolt already running in that mode; the other mode starts afresh', async () => {
    useTimerStore.setState({ session: running('a') });
    await useTimerStore.getState().start('a', 'count_up');
    expect(callsOf(bridge, 'start_blitz')).toEqual([]);
    await useTimerStore.getState().start('b', 'pomodoro');
    await useTimerStore.getState().start('a', 'pomodoro');
    expect(callsOf(bridge, 'start_blitz')).toEqual([
      { taskId: 'b', mode: 'pomodoro' },
      { taskId: 'a', mode: 'pomodoro' },
    ]);
  });

  it('keeps the hopeful session when the start fails, and logs it', async () => {
    answerCommands(bridge, { start_blitz: new Error('not found') });
    await useTimerStore.getState().start('a', 'count_up');
    await flush();
    expect(useTimerStore.getState().session?.task_id).toBe('a');
    expect(callsOf(bridge, 'log_frontend').map((c) => c.message)).toContain('start_blitz failed');
  });
});

describe('ticks', () => {
  it('measures a Jolt started here on its own clock, less the time spent paused', async () => {
    await useTimerStore.getState().start('a', 'count_up');
    deliverTick(5_500, tick('a', 3));
    expect(shownElapsed()).toBe(5);
    deliverTick(10_000, tick('a', 9, { paused: true }));
    deliverTick(25_000, tick('a', 9, { paused: true }));
    expect(shownElapsed()).toBe(10);
    deliverTick(40_000, tick('a', 9));
    expect(shownElapsed()).toBe(10); // 40 s on the clock, 30 of them paused
    expect(useTimerStore.getState().session).toMatchObject({ task_id: 'a', paused: false, elapsed_seconds: 10 });
  });

  it('ignores ticks of another task while tracking its own; takes any Jolt it did not start', async () => {
    deliverTick(1_000, tick('z', 7));
    expect(useTimerStore.getState().session).toMatchObject({ task_id: 'z', session_id: '', elapsed_seconds: 7 });
    await useTimerStore.getState().start('a', 'count_up');
    deliverTick(2_000, tick('z', 8));
    expect(useTimerStore.getState().session?.task_id).toBe('a');
  });

  it('restarts its own measure at a phase change', async () => {
    await useTimerStore.getState().start('a', 'pomodoro');
    deliverTick(1_500_000, tick('a', 1500, { mode: 'pomodoro' }));
    now = 1_500_400;
    bridge.deliver('timer:phase_change', { task_id: 'a', new_phase: 'short_break' });
    expect(useTimerStore.getState().session).toMatchObject({ phase: 'short_break', elapsed_seconds: 0 });
    deliverTick(1_502_500, tick('a', 2, { mode: 'pomodoro', phase: 'short_break', phase_target_secs: 300 }));
    expect(shownElapsed()).toBe(2);
  });

  it('finishes a count-up Jolt here when it reaches the estimate', async () => {
    await useTimerStore.getState().start('a', 'count_up');
    deliverTick(60_000, tick('a', 60));
    deliverTick(1_500_000, tick('a', 1500));
    await flush();
    expect(callsOf(bridge, 'finish_task')).toHaveLength(1);
    expect(useTimerStore.getState().session).toBeNull();
    expect(useTimerStore.getState().tick).toBeNull();
    expect(useBurstStore.getState().visible).toBe(true);
    expect(useDebriefStore.getState().pendingTaskId).toBe('a');
    expect(notified()).toEqual([{ title: 'Jolt complete · task done', body: '\u2068Write report\u2069 hit its 25m estimate.' }]);
  });

  it('leaves a Jolt first seen past its estimate until it has been below a raised one', async () => {
    deliverTick(0, tick('a', 1600));
    expect(callsOf(bridge, 'finish_task')).toEqual([]);
    expect(useTimerStore.getState().session?.elapsed_seconds).toBe(1600);
    useTasksStore.setState({ tasks: [task('a', 'Write report', { estimated_minutes: 30 })] });
    deliverTick(1_000, tick('a', 1601));
    deliverTick(200_000, tick('a', 1800));
    await flush();
    expect(callsOf(bridge, 'finish_task')).toHaveLength(1);
  });

  it('finishes a task once even when the finish fails and its ticks go on', async () => {
    answerCommands(bridge, { finish_task: new Error('database error: locked') });
    deliverTick(0, tick('a', 1499));
    deliverTick(1_000, tick('a', 1500));
    await flush();
    deliverTick(2_000, tick('a', 1501));
    deliverTick(3_000, tick('a', 1502));
    await flush();
    expect(callsOf(bridge, 'finish_task')).toHaveLength(1);
    expect(callsOf(bridge, 'log_frontend').map((c) => c.message)).toContain('auto-finish failed');
    expect(notified()).toHaveLength(1);
  });

  it('never finishes a paused or a pomodoro Jolt by itself', () => {
    deliverTick(0, tick('a', 100, { mode: 'pomodoro' }));
    deliverTick(1_000, tick('a', 1500, { mode: 'pomodoro' }));
    deliverTick(2_000, tick('a', 100));
    deliverTick(3_000, tick('a', 1500, { paused: true }));
    expect(callsOf(bridge, 'finish_task')).toEqual([]);
  });
});

describe('ending a Jolt', () => {
  it('stop forgets the window measure first and clears the Jolt', async () => {
    await useTimerStore.getState().start('a', 'count_up');
    await useTimerStore.getState().stop();
    expect(commandNames(bridge)).toContain('stop_timer');
    expect(useTimerStore.getState().session).toBeNull();
    deliverTick(1_000, tick('z', 4)); // a Jolt started elsewhere shows here again
    expect(useTimerStore.getState().session?.task_id).toBe('z');
  });

  it('finish celebrates and asks the debrief question for the known session', async () => {
    useTimerStore.setState({ session: running('a') });
    await useTimerStore.getState().finish();
    expect(callsOf(bridge, 'finish_task')).toHaveLength(1);
    expect(useTimerStore.getState().session).toBeNull();
    expect(useBurstStore.getState().visible).toBe(true);
    expect(useDebriefStore.getState().pendingTaskId).toBe('a');
  });

  it('a failed action leaves the session as it was', async () => {
    answerCommands(bridge, { pause_timer: new Error('x'), skip_task: new Error('y') });
    useTimerStore.setState({ session: running('a') });
    await expect(useTimerStore.getState().pause()).rejects.toMatchObject({ message: 'x' });
    await expect(useTimerStore.getState().skip()).rejects.toMatchObject({ message: 'y' });
    expect(useTimerStore.getState().session).toMatchObject({ task_id: 'a', paused: false });
  });

  it('pause and resume follow the answer', async () => {
    useTimerStore.setState({ session: running('a') });
    await useTimerStore.getState().pause();
    expect(useTimerStore.getState().session?.paused).toBe(true);
    await useTimerStore.getState().resume();
    expect(useTimerStore.getState().session?.paused).toBe(false);
  });
});

describe('ticks that arrive late', () => {
  const stopped = (taskId: string, generation: number) => bridge.deliver('timer:stopped', { task_id: taskId, generation });

  it('a tick sent just before a stop and heard after it does not bring the Jolt back', async () => {
    await useTimerStore.getState().start('a', 'count_up');
    deliverTick(1_000, tick('a', 1));
    await useTimerStore.getState().stop();
    stopped('a', 1);
    deliverTick(2_000, tick('a', 2));
    expect(useTimerStore.getState().session).toBeNull();
    expect(useTimerStore.getState().tick).toBeNull();
    deliverTick(3_000, tick('a', 0, { generation: 2 })); // the next Jolt shows
    expect(useTimerStore.getState().session?.task_id).toBe('a');
  });

  it('the stop may be heard before the late tick or after it', () => {
    stopped('a', 1);
    deliverTick(1_000, tick('a', 5));
    expect(useTimerStore.getState().session).toBeNull();
    deliverTick(2_000, tick('b', 5, { generation: 2 }));
    stopped('b', 2);
    expect(useTimerStore.getState().session).toBeNull();
  });

  it('a stop made elsewhere clears the Jolt here, unless a newer one already ticks', () => {
    deliverTick(1_000, tick('z', 3, { generation: 4 }));
    stopped('y', 3);
    expect(useTimerStore.getState().session?.task_id).toBe('z');
    stopped('z', 4);
    expect(useTimerStore.getState().session).toBeNull();
  });

  it('a tick older than one already shown is dropped', () => {
    deliverTick(1_000, tick('z', 10, { generation: 3 }));
    deliverTick(1_100, tick('y', 50, { generation: 2 }));
    expect(useTimerStore.getState().session).toMatchObject({ task_id: 'z', elapsed_seconds: 10 });
  });

  it('a session read before a stop that was heard meanwhile is not shown', async () => {
    let answer: (s: CurrentSession) => void = () => {};
    answerCommands(bridge, { get_current_session: () => new Promise((resolve) => (answer = resolve)) });
    const hydrated = useTimerStore.getState().hydrate();
    await flush();
    stopped('a', 1);
    answer(running('a'));
    await hydrated;
    expect(useTimerStore.getState().session).toBeNull();
  });
});

describe('measuredElapsed', () => {
  it('drops fractions, counts the pause under way and never goes below zero', () => {
    expect(measuredElapsed({ startMark: 0, pausedTotal: 0, pauseMark: null }, 1_999)).toBe(1);
    expect(measuredElapsed({ startMark: 0, pausedTotal: 1_000, pauseMark: 5_000 }, 9_000)).toBe(4);
    expect(measuredElapsed({ startMark: 5_000, pausedTotal: 0, pauseMark: null }, 1_000)).toBe(0);
  });
});
