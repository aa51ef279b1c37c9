import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { CurrentSession } from '../../api/types';
import { useProjectsStore } from '../../stores/projectsStore';
import { useTasksStore } from '../../stores/tasksStore';
import { resetTimerTracking, useTimerStore } from '../../stores/timerStore';
import { useToastStore } from '../../stores/toastStore';
import { answerCommands, callsOf } from '../../test/commands';
import { flush, installFakeBridge, removeBridge, type FakeBridge } from '../../test/fakeBridge';
import { project, task } from '../../test/fixtures';
import { localDay } from '../../lib/dates';
import { BreakOverlay, breakFigures } from '../jolt/BreakOverlay';
import { MiniView } from './MiniView';
import { clockFigure, doneTimeText, miniFigures, projectInitials, sessionKeyOf, stripLineWidth } from './miniModel';

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const session = (taskId: string, extra: Partial<CurrentSession> = {}): CurrentSession => ({
  task_id: taskId,
  session_id: 's',
  mode: 'count_up',
  phase: 'focus',
  elapsed_seconds: 0,
  displayed_elapsed_seconds: 0,
  paused: false,
  phase_target_secs: 1500,
  ...extra,
});

describe('compact view figures', () => {
  const list = [
    task('a', 'A', { estimated_minutes: 25, project_id: 'p' }),
    task('b', 'B', { status: 'done', actual_seconds: 3900, project_id: 'p' }),
    task('c', 'C', { status: 'in_progress', estimated_minutes: 10, project_id: 'q' }),
    task('d', 'D', { status: 'skipped', project_id: 'p' }),
  ];

  it('counts the list, its estimate and what is left around the running task', () => {
    const f = miniFigures(list, null, session('a'), null);
    expect([f.total, f.done, f.progress, f.estimateMinutes]).toEqual([4, 1, 25, 35]);
    expect(f.activeTask?.id).toBe('a');
    expect(f.pending.map((t) => t.id)).toEqual(['c']);
    expect(f.doneSeconds).toBe(3900);
    expect(f.target).toBe(1500);
    expect(f.running).toBe(true);
    expect(miniFigures(list, 'q', null, null).pending.map((t) => t.id)).toEqual(['c']);
    expect(miniFigures(list, 'p', null, null).doneTasks.map((t) => t.id)).toEqual(['b']);
    expect(miniFigures([], null, null, null).progress).toBe(0);
  });

  it('takes elapsed from the tick of the active task, and the target by mode', () => {
    const tick = { ...session('a', { elapsed_seconds: 90 }), paused: false, generation: 1 };
    expect(miniFigures(list, null, session('a', { elapsed_seconds: 5 }), tick).elapsed).toBe(90);
    expect(miniFigures(list, null, session('a', { elapsed_seconds: 5 }), { ...tick, task_id: 'c' }).elapsed).toBe(5);
    expect(miniFigures(list, null, session('a', { mode: 'pomodoro', phase_target_secs: 300 }), null).target).toBe(300);
    expect(miniFigures(list, null, session('d'), null).target).toBe(0); // not in the list: no estimate known
    expect(miniFigures(list, null, session('a', { paused: true }), null).running).toBe(false);
  });

  it('counts down against the target and up without one', () => {
    expect(clockFigure(0, 1500)).toEqual({ seconds: 1500, over: false });
    expect(clockFigure(26 * 60, 1500)).toEqual({ seconds: 0, over: true });
    expect(clockFigure(75, 0)).toEqual({ seconds: 75, over: false });
  });

  it('words the done time, the strip line and the project badge', () => {
    expect(doneTimeText(3900)).toBe('1hr 5min');
    expect(doneTimeText(1500)).toBe('25min');
    expect(doneTimeText(0)).toBe('');
    expect(stripLineWidth(450, 900)).toBe(50);
    expect(stripLineWidth(2000, 900)).toBe(100);
    expect(stripLineWidth(90, 0)).toBe(50);
    expect(projectInitials('alpha beta gamma')).toBe('AB');
    expect(projectInitials('   ')).toBe('·');
  });
});

describe('break overlay figures', () => {
  it('counts a break down from its target, else from the default length', () => {
    expect(breakFigures(session('a'), null)).toBeNull();
    expect(breakFigures(session('a', { phase: 'long_break', phase_target_secs: 0 }), null)).toMatchObject({
      long: true,
      remaining: 900,
    });
    expect(breakFigures(session('a', { phase: 'short_break', phase_target_secs: 0 }), null)?.remaining).toBe(300);
    const tick = { ...session('a', { phase: 'short_break' }), elapsed_seconds: 150, phase_target_secs: 600, paused: true };
    expect(breakFigures(session('a', { phase: 'short_break', paused: true }), tick)).toEqual({
      long: false,
      paused: true,
      remaining: 450,
      progress: 25,
    });
  });
});

describe('compact view and break overlay', () => {
  let bridge: FakeBridge;
  const initial = {
    timer: useTimerStore.getState(),
    tasks: useTasksStore.getState(),
    projects: useProjectsStore.getState(),
    toasts: useToastStore.getState(),
  };

  beforeEach(() => {
    bridge = installFakeBridge();
    resetTimerTracking();
  });
  afterEach(() => {
    cleanup();
    removeBridge();
    useTimerStore.setState(initial.timer, true);
    useTasksStore.setState(initial.tasks, true);
    useProjectsStore.setState(initial.projects, true);
    useToastStore.setState(initial.toasts, true);
  });

  async function mountMini(tasks: ReturnType<typeof task>[], running: CurrentSession | null) {
    answerCommands(bridge, {
      list_projects: [project('p', 'Work')],
      list_tasks: tasks,
      count_children: [],
      get_current_session: running,
    });
    render(<MiniView />);
    await act(flush);
  }

  it("is heard as a list of tasks, each an item named by its title with buttons that name it", async () => {
    await mountMini(
      [task('a', 'Call the bank', { project_id: 'p', scheduled_for_date: localDay() }), task('b', 'Pack the books', { project_id: 'p', scheduled_for_date: localDay() })],
      null,
    );
    const list = screen.getByRole('list', { name: 'Tasks left today' });
    const items = within(list).getAllByRole('listitem');
    expect(items.map((i) => i.getAttribute('aria-label'))).toEqual(['Call the bank', 'Pack the books']);
    expect(within(items[0]).getByRole('button', { name: 'Mark "\u2068Call the bank\u2069" done' })).toBeTruthy();
    expect(within(items[1]).getByRole('button', { name: 'Edit "\u2068Pack the books\u2069"' })).toBeTruthy();
  });

  it('a long day mounts the rows near the view, first ones first, not all two hundred', async () => {
    const day = Array.from({ length: 200 }, (_, i) => task(`t${i}`, `Task ${i}`, { project_id: 'p', scheduled_for_date: localDay(), position: i }));
    await mountMini(day, null);
    const items = within(screen.getByRole('list', { name: 'Tasks left today' })).getAllByRole('listitem');
    expect(items.length).toBeGreaterThan(5);
    expect(items.length).toBeLessThan(60);
    expect(items.slice(0, 3).map((i) => i.getAttribute('aria-label'))).toEqual(['Task 0', 'Task 1', 'Task 2']);
    expect(screen.queryByText('Nothing left to jolt.')).toBeNull();
  });

  it('finishing the last task starts nothing and leaves the empty note', async () => {
    await mountMini([task('a', 'Only one', { estimated_minutes: 25, project_id: 'p' })], session('a'));
    expect(screen.getByTestId('mini-clock').textContent).toBe('25:00');
    fireEvent.mouseEnter(screen.getByTestId('mini-active-card'));
    answerCommands(bridge, {
      list_tasks: [task('a', 'Only one', { status: 'done', project_id: 'p' })],
      count_children: [],
      get_current_session: null,
    });
    await act(async () => {
      fireEvent.click(screen.getByTitle('Done (Enter)'));
      await flush();
    });
    expect(callsOf(bridge, 'finish_task')).toHaveLength(1);
    expect(callsOf(bridge, 'start_blitz')).toEqual([]);
    await act(() => useTasksStore.getState().reload());
    expect(screen.queryByTestId('mini-active-card')).toBeNull();
    expect(screen.getByText('Nothing left to jolt.')).toBeTruthy();
  });

  it('shows a paused Jolt as paused without the pointer on its card, and what its clock counts down', async () => {
    await mountMini([task('a', 'Draft', { estimated_minutes: 75, project_id: 'p' })], session('a', { elapsed_seconds: 62, paused: true }));
    expect(screen.getByTestId('mini-paused').textContent).toBe('Paused');
    expect(screen.getByTestId('mini-clock').textContent).toBe('1:13:58');
    expect(screen.getByTestId('mini-clock-caption').textContent).toBe('left of the 1h 15m estimate');
    // The toolbar, shown under the pointer, offers the resume; the sign stays.
    fireEvent.mouseEnter(screen.getByTestId('mini-active-card'));
    expect(screen.getByTitle('Resume (Space)')).toBeTruthy();
    expect(screen.getByTestId('mini-paused')).toBeTruthy();
    await act(async () => {
      useTimerStore.setState({ session: session('a', { elapsed_seconds: 80 * 60 }) });
      await flush();
    });
    expect(screen.queryByTestId('mini-paused')).toBeNull();
    expect(screen.getByTestId('mini-clock-caption').textContent).toBe('past the 1h 15m estimate');
  });

  it('skipping moves on to the first pending task in the same mode', async () => {
    const list = [
      task('a', 'Running', { estimated_minutes: 25, project_id: 'p' }),
      task('b', 'Next', { project_id: 'p' }),
      task('c', 'Later', { project_id: 'p' }),
    ];
    await mountMini(list, session('a', { mode: 'pomodoro' }));
    fireEvent.mouseEnter(screen.getByTestId('mini-active-card'));
    await act(async () => {
      fireEvent.click(screen.getByTitle('Skip (N)'));
      await flush();
    });
    expect(callsOf(bridge, 'skip_task')).toHaveLength(1);
    expect(callsOf(bridge, 'start_blitz')).toEqual([{ taskId: 'b', mode: 'pomodoro' }]);
  });

  it('the running card shows its buttons on focus, and Space, N and Enter do what they promise', async () => {
    const user = userEvent.setup();
    const list = [task('a', 'Running', { estimated_minutes: 25, project_id: 'p' }), task('b', 'Next', { estimated_minutes: 10, project_id: 'p' })];
    await mountMini(list, session('a'));
    expect(screen.queryByRole('button', { name: 'Pause' })).toBeNull();
    const card = screen.getByRole('group', { name: 'Running: Running' });
    for (let i = 0; i < 10 && document.activeElement !== card; i++) await user.tab();
    expect(document.activeElement).toBe(card);
    const pause = await screen.findByRole('button', { name: 'Pause' });
    expect(pause.getAttribute('aria-keyshortcuts')).toBe('Space');
    await user.tab();
    expect(document.activeElement).toBe(pause);
    // On the card itself the keys act; on a button Space and Enter press that button.
    act(() => card.focus());
    await user.keyboard(' ');
    await act(flush);
    expect(callsOf(bridge, 'pause_timer')).toHaveLength(1);
    await user.keyboard('n');
    await act(flush);
    expect(callsOf(bridge, 'skip_task')).toHaveLength(1);
    expect(callsOf(bridge, 'start_blitz')).toEqual([{ taskId: 'b', mode: 'count_up' }]);
    act(() => card.focus());
    await user.keyboard('{Enter}');
    await act(flush);
    expect(callsOf(bridge, 'finish_task')).toHaveLength(1);
  });

  it('the strip returns to the column when its task goes away', async () => {
    await mountMini([task('a', 'Running', { estimated_minutes: 25, project_id: 'p' })], session('a'));
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Minimize' }));
      await flush();
    });
    expect(screen.getByTestId('mini-strip')).toBeTruthy();
    await act(async () => {
      useTimerStore.setState({ session: null });
      await flush();
    });
    expect(screen.getByTestId('mini-view')).toBeTruthy();
    expect(callsOf(bridge, 'set_mini_height')).toEqual([{ mini: true }, { mini: false }]);
  });

  it('a failed break skip says so and the overlay stays', async () => {
    answerCommands(bridge, { finish_phase: new Error('no session') });
    useTimerStore.setState({ session: session('a', { phase: 'long_break', phase_target_secs: 0 }) });
    render(<BreakOverlay />);
    expect(screen.getByText('Long break')).toBeTruthy();
    expect(screen.getByTestId('break-clock').textContent).toBe('15:00');
    await act(async () => {
      fireEvent.click(screen.getByText('Skip break'));
      await flush();
    });
    expect(useToastStore.getState().toasts.map((t) => [t.title, t.description])).toEqual([
      ['Skip break failed', 'no session'],
    ]);
    expect(screen.getByTestId('break-overlay')).toBeTruthy();
  });

  it('pausing a break asks the back end again for the session', async () => {
    answerCommands(bridge, { get_current_session: session('a', { phase: 'short_break', paused: true }) });
    useTimerStore.setState({ session: session('a', { phase: 'short_break', phase_target_secs: 300 }) });
    render(<BreakOverlay />);
    await act(async () => {
      fireEvent.click(screen.getByText('Pause break'));
      await flush();
    });
    expect(callsOf(bridge, 'pause_timer')).toHaveLength(1);
    expect(screen.getByText('Break · paused')).toBeTruthy();
    expect(screen.getByText('Resume break')).toBeTruthy();
  });
});

describe('the compact view keys', () => {
  const key = (k: string, target: EventTarget = document.body, mods: Partial<KeyboardEvent> = {}) =>
    ({ key: k, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, target, ...mods }) as KeyboardEvent;
  const button = document.createElement('button');
  const input = document.createElement('input');

  it.each([
    [key(' '), 'pause'],
    [key('Enter'), 'done'],
    [key('n'), 'skip'],
    [key('N', button), 'skip'],
    [key(' ', button), null],
    [key('Enter', button), null],
    [key('n', input), null],
    [key('n', document.body, { ctrlKey: true }), null],
    [key('x'), null],
  ] as const)('%#', (e, action) => expect(sessionKeyOf(e)).toBe(action));
});
