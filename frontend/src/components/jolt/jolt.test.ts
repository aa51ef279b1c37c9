import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useTasksStore } from '../../stores/tasksStore';
import { resetTimerTracking, useTimerStore } from '../../stores/timerStore';
import { useToastStore } from '../../stores/toastStore';
import { answerCommands, callsOf, commandNames } from '../../test/commands';
import { flush, installFakeBridge, removeBridge, type FakeBridge } from '../../test/fakeBridge';
import { task } from '../../test/fixtures';
import { startJoltOnFirstTaskToday } from './startJolt';

let bridge: FakeBridge;
const initial = { timer: useTimerStore.getState(), tasks: useTasksStore.getState(), toasts: useToastStore.getState() };
beforeEach(() => {
  bridge = installFakeBridge();
  resetTimerTracking();
});
afterEach(() => {
  removeBridge();
  useTimerStore.setState(initial.timer, true);
  useTasksStore.setState(initial.tasks, true);
  useToastStore.setState(initial.toasts, true);
});

describe('the tray start', () => {
  it('starts a count-up Jolt on the first open task of today and turns compact', async () => {
    answerCommands(bridge, {
      list_tasks: [task('d', 'Done', { status: 'done' }), task('a', 'Open', { estimated_minutes: 20 }), task('b', 'Later')],
    });
    await startJoltOnFirstTaskToday();
    await flush();
    expect(callsOf(bridge, 'list_tasks')).toEqual([{ filter: { date: 'today' } }]);
    expect(callsOf(bridge, 'start_blitz')).toEqual([{ taskId: 'a', mode: 'count_up' }]);
    expect(commandNames(bridge)).toContain('enter_compact_mode');
  });

  it('turns compact even when the task has no estimate', async () => {
    answerCommands(bridge, { list_tasks: [task('b', 'No estimate', { status: 'in_progress' })] });
    await startJoltOnFirstTaskToday();
    expect(callsOf(bridge, 'start_blitz')).toEqual([]);
    expect(useToastStore.getState().toasts[0].title).toBe('Set an estimate first');
    expect(commandNames(bridge)).toContain('enter_compact_mode');
  });

  it('does nothing without an open task today', async () => {
    answerCommands(bridge, { list_tasks: [task('d', 'Done', { status: 'done' })] });
    await startJoltOnFirstTaskToday();
    expect(commandNames(bridge)).toEqual(['list_tasks']);
  });
});
