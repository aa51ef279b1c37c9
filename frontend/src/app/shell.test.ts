import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeBridge, flush, type FakeBridge } from '../test/fakeBridge';
import { answerCommands, callsOf } from '../test/commands';
import { task } from '../test/fixtures';
import { navForNote, navFromPath, screenTitle, SCREEN_KINDS } from '../lib/nav';
import { formatClock } from '../lib/formatClock';
import { isRealDay, mondayOfWeek, parseDay, wholeLocalDays } from '../lib/dates';
import { autoArchiveDays, runAutoArchiveSweep } from './autoArchive';
import { globalKeyAction, handleHoverKey, keyboardTaskId } from '../lib/keys';
import { nextZoom, pageZoomOf, useSettingsStore } from '../stores/settingsStore';
import { sessionClock } from '../components/jolt/ActiveSessionBar';
import { composeInstant } from '../components/ui/DateTimePicker';
import { scheduledDay, whenLabel } from '../components/shell/NewTaskForm';
import { act } from '@testing-library/react';
import { FIRST_PAGE, useTasksStore } from '../stores/tasksStore';
import { prefetchScreenData } from './startData';
import { BOARD_FIRST_CARDS } from '../screens/board/filters';
import { parseEstimate } from '../components/shell/taskFields';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(removeBridge);

describe('navigation paths', () => {
  it.each([
    ['/today/', { kind: 'today' }],
    ['  settings ', { kind: 'settings' }],
    ['project/abc', { kind: 'project', id: 'abc' }],
    ['project/abc/notes', { kind: 'project', id: 'abc' }],
    ['reports/extra', { kind: 'reports' }],
    ['project', null],
    ['saved_view', null],
    ['nope', null],
    ['', null],
    ['///', null],
    [42, null],
  ])('%j → %j', (path, nav) => {
    expect(navFromPath(path)).toEqual(nav);
  });
});

describe("the screen's landmark name", () => {
  it.each([
    [{ kind: 'today' }, null, 'Today'],
    [{ kind: 'dashboard' }, null, 'Projects'],
    [{ kind: 'copilot' }, null, 'Co-pilot'],
    [{ kind: 'inbox' }, null, 'Notifications'],
    [{ kind: 'project', id: 'p' }, 'Garden shed', 'Garden shed'],
    // Before the projects are read, the screen is still named.
    [{ kind: 'project', id: 'p' }, null, 'Project'],
  ] as const)('%j with project %j is "%s"', (nav, project, title) => {
    expect(screenTitle(nav, project)).toBe(title);
  });

  it('names every screen, each differently', () => {
    const names = SCREEN_KINDS.map((kind) => screenTitle({ kind }));
    expect(names.every((n) => n.trim() !== '')).toBe(true);
    expect(new Set(names).size).toBe(SCREEN_KINDS.length);
  });
});

describe('opening a note', () => {
  it.each([
    [{ id: 'n', project_id: 'p' }, { kind: 'project', id: 'p', openNoteId: 'n' }],
    [{ id: 'n', project_id: null }, { kind: 'notes', openNoteId: 'n' }],
    [{ id: 'n' }, { kind: 'notes', openNoteId: 'n' }],
    [{ id: '', project_id: 'p' }, null],
    [{ project_id: 'p' }, null],
  ])('%j → %j', (detail, nav) => {
    expect(navForNote(detail)).toEqual(nav);
  });
});

describe('formatClock', () => {
  it.each([
    [3725, '1:02:05'],
    [65, '1:05'],
    [0, '0:00'],
    [3600, '1:00:00'],
    [599, '9:59'],
  ])('%i s → %s', (s, text) => expect(formatClock(s)).toBe(text));
});

describe('session clock', () => {
  const session = { task_id: 't', mode: 'count_up' as const, elapsed_seconds: 100, phase_target_secs: 0 };
  it('counts down from the estimate, using the tick of the same task', () => {
    expect(sessionClock(session, { task_id: 't', elapsed_seconds: 65 }, { estimated_minutes: 2 })).toEqual({ text: '0:55', over: false });
    expect(sessionClock(session, { task_id: 'other', elapsed_seconds: 5 }, { estimated_minutes: 2 })).toEqual({ text: '0:20', over: false });
  });
  it('past the target shows 0:00 in warning colour; without a target it counts up', () => {
    expect(sessionClock(session, null, { estimated_minutes: 1 })).toEqual({ text: '0:00', over: true });
    expect(sessionClock(session, null, { estimated_minutes: null })).toEqual({ text: '1:40', over: false });
    expect(sessionClock({ ...session, mode: 'pomodoro', phase_target_secs: 1500 }, null, undefined).text).toBe('23:20');
  });
});

describe('calendar days', () => {
  it.each(['2025-02-30', '2025-13-01', '2025-2-3', '2024-02-30', 'today', '', null])('%j is refused', (text) => {
    expect(isRealDay(text)).toBe(false);
  });
  it('a real day reads as that local day', () => {
    expect(parseDay('2024-02-29')?.getDate()).toBe(29);
    expect(parseDay('2026-03-01')?.getHours()).toBe(0);
  });
  it('weeks start on Monday', () => {
    expect(mondayOfWeek(new Date(2026, 5, 10, 15))).toBe('2026-06-08'); // Wednesday
    expect(mondayOfWeek(new Date(2026, 5, 8, 0, 5))).toBe('2026-06-08'); // Monday
    expect(mondayOfWeek(new Date(2026, 5, 14, 23))).toBe('2026-06-08'); // Sunday
  });
  it('a day across a daylight-saving change still counts as one day', () => {
    // Berlin moved its clocks on 2026-03-29.
    expect(wholeLocalDays(new Date(2026, 2, 28, 12), new Date(2026, 2, 29, 12))).toBe(1);
    expect(wholeLocalDays(new Date(2026, 2, 28, 12), new Date(2026, 2, 29, 11, 59))).toBe(0);
  });
});

describe('new-task schedule', () => {
  const wednesday = new Date(2026, 5, 10, 23, 59);
  it.each([
    ['today', '', '2026-06-10'],
    ['tomorrow', '', '2026-06-11'],
    ['this_week', '', '2026-06-08'],
    ['backlog', '', null],
    ['custom', '', null],
    ['custom', '2026-07-01', '2026-07-01'],
  ] as const)('%s %j → %j', (choice, custom, day) => {
    expect(scheduledDay(choice, custom, wednesday)).toBe(day);
  });
  it.each([
    ['', null],
    ['0', 0],
    [' 25 ', 25],
    ['1.5', undefined],
    ['-3', undefined],
  ])('estimate %j → %j', (text, value) => expect(parseEstimate(text)).toBe(value));
  it.each([
    ['today', '', 'Today'],
    ['this_week', '', 'This week'],
    ['backlog', '', 'Backlog'],
    ['custom', '', 'Backlog'],
    ['custom', '2026-07-01', new Intl.DateTimeFormat(undefined, { month: 'short', day: 'numeric' }).format(new Date(2026, 6, 1))],
  ] as const)('the toast names %s %j as %j', (choice, custom, words) => expect(whenLabel(choice, custom)).toBe(words));
});

describe('date and time emission', () => {
  const day = new Date(2026, 5, 5);
  // The instant of the day's local time, in whatever zone the suite runs.
  const at = (h: number, m: number) => new Date(2026, 5, 5, h, m).toISOString();
  it.each([
    ['14:30', at(14, 30)],
    ['12:00', at(12, 0)],
    ['', at(0, 0)],
    ['ab:15', at(0, 15)],
    ['25:00', undefined],
    ['10:75', undefined],
  ])('%j → %j', (time, iso) => expect(composeInstant(day, time)).toBe(iso));
  it('no day emits null', () => expect(composeInstant(null, '10:00')).toBeNull());
});

describe('auto-archive sweep', () => {
  const now = () => new Date('2026-06-20T12:00:00+02:00');
  it.each([
    ['7', 7],
    ['', 0],
    [undefined, 0],
    ['x', 0],
    ['0', 0],
  ])('setting %j → %i days', (value, days) => expect(autoArchiveDays(value)).toBe(days));

  it('archives what was completed at least the given whole days ago, one failure not stopping it', async () => {
    answerCommands(bridge, {
      list_tasks: [
        task('old', 'a', { status: 'done', completed_at: '2026-06-13T09:00:00+00:00' }), // 7 d 1 h
        task('fresh', 'b', { status: 'done', completed_at: '2026-06-13T11:00:00+00:00' }), // 6 d 23 h
        task('blank', 'c', { status: 'done', completed_at: null }),
        task('broken', 'd', { status: 'done', completed_at: '2026-01-01T00:00:00+00:00' }),
      ],
      update_task: (a) => (a.id === 'broken' ? new Error('locked') : task(String(a.id))),
    });
    await expect(runAutoArchiveSweep(7, now)).resolves.toBe(1);
    expect(callsOf(bridge, 'list_tasks')).toEqual([{ filter: { status: 'done' } }]);
    expect(callsOf(bridge, 'update_task')).toEqual([
      { id: 'old', patch: { status: 'archived' } },
      { id: 'broken', patch: { status: 'archived' } },
    ]);
    await flush();
    expect(callsOf(bridge, 'log_frontend')[0]).toMatchObject({ scope: 'auto-archive', level: 'warn', message: 'archive failed' });
  });

  it('a failed listing is logged and archives nothing', async () => {
    answerCommands(bridge, { list_tasks: new Error('busy') });
    await expect(runAutoArchiveSweep(3, now)).resolves.toBe(0);
    await flush();
    expect(callsOf(bridge, 'log_frontend')[0]).toMatchObject({ level: 'error', message: 'auto-archive sweep failed' });
  });
});

describe('keys', () => {
  const key = (k: string, mods: Partial<KeyboardEvent> = {}) =>
    ({ key: k, ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, target: document.body, ...mods }) as KeyboardEvent;

  it.each([
    [key('P', { ctrlKey: true, shiftKey: true }), 'palette'],
    [key('k', { metaKey: true }), 'copilot'],
    [key('F', { ctrlKey: true }), 'search'],
    [key('f', { ctrlKey: true, shiftKey: true }), null],
    [key('f'), null],
    [key('=', { ctrlKey: true }), 'zoom-in'],
    [key('+', { ctrlKey: true, shiftKey: true }), 'zoom-in'],
    [key('-', { ctrlKey: true }), 'zoom-out'],
    [key('0', { ctrlKey: true }), 'zoom-reset'],
    [key('0'), null],
  ])('%#', (e, action) => expect(globalKeyAction(e)).toBe(action));

  it.each([
    [100, 'in', 110],
    [110, 'out', 100],
    [175, 'in', 200],
    [300, 'in', 300],
    [50, 'out', 50],
    [133, 'in', 150],
    [133, 'out', 125],
    [200, 'reset', 100],
  ] as const)('zoom from %i %s goes to %i', (from, step, to) => expect(nextZoom(from, step)).toBe(to));

  it('counts every zoom key pressed before the shell has answered the one before', async () => {
    const answers: (() => void)[] = [];
    answerCommands(bridge, { set_page_zoom: (a) => new Promise((done) => answers.push(() => done(a.percent))) });
    useSettingsStore.setState({ values: { 'page.zoom': '100' } });
    const press = () => {
      const s = useSettingsStore.getState();
      return s.setPageZoom(nextZoom(pageZoomOf(s.values), 'in'));
    };
    const saves = [press(), press(), press()];
    for (const answer of answers) answer();
    await Promise.all(saves);
    expect(callsOf(bridge, 'set_page_zoom').map((c) => c.percent)).toEqual([110, 125, 150]);
    expect(pageZoomOf(useSettingsStore.getState().values)).toBe(150);
  });

  it('puts the zoom back when the shell refuses it', async () => {
    answerCommands(bridge, { set_page_zoom: new Error('no window') });
    useSettingsStore.setState({ values: { 'page.zoom': '125' } });
    await expect(useSettingsStore.getState().setPageZoom(150)).rejects.toBeTruthy();
    expect(useSettingsStore.getState().values['page.zoom']).toBe('125');
  });

  it('reads the stored zoom, 100 for none or a level out of reach', () => {
    expect(pageZoomOf({ 'page.zoom': '150' })).toBe(150);
    expect(pageZoomOf({})).toBe(100);
    expect(pageZoomOf({ 'page.zoom': '1000' })).toBe(100);
    expect(pageZoomOf({ 'page.zoom': 'big' })).toBe(100);
  });

  const deps = () => ({
    hoveredTaskId: 'a',
    tasks: [task('a', 'A', { pinned: 1 })],
    update: vi.fn(async () => null),
    askDelete: vi.fn(),
  });

  it('act on the hovered task of the list', async () => {
    const d = deps();
    expect(handleHoverKey(key('s'), d)).toBe(true);
    expect(d.update).toHaveBeenCalledWith('a', { scheduled_for_date: null });
    // Deleting asks first: nothing is deleted by the key itself.
    expect(handleHoverKey(key('Backspace'), d)).toBe(true);
    expect(handleHoverKey(key('Delete'), d)).toBe(true);
    expect(d.askDelete.mock.calls.map(([t]) => (t as { id: string }).id)).toEqual(['a', 'a']);
    expect(handleHoverKey(key('P'), d)).toBe(true);
    expect(handleHoverKey(key('d'), d)).toBe(true);
    await flush();
    expect(callsOf(bridge, 'pin_task')).toEqual([{ id: 'a', pinned: false }]);
    expect(callsOf(bridge, 'duplicate_task')).toEqual([{ id: 'a' }]);
    expect(callsOf(bridge, 'delete_task')).toEqual([]);
  });

  it('act on the row the keyboard is on before the one under the pointer', () => {
    const d = { ...deps(), tasks: [task('a', 'A'), task('b', 'B')] };
    const row = document.createElement('div');
    row.dataset.taskId = 'b';
    const title = document.createElement('button');
    row.append(title);
    document.body.append(row);
    try {
      title.focus();
      expect(keyboardTaskId(title)).toBe('b');
      expect(handleHoverKey(key('Delete', { target: title }), d)).toBe(true);
      expect(d.askDelete.mock.calls.map(([t]) => (t as { id: string }).id)).toEqual(['b']);
      // Off the rows the pointer's row counts.
      expect(keyboardTaskId(document.body)).toBeNull();
    } finally {
      row.remove();
    }
  });

  it('stay quiet while typing, with modifiers, or off the list', () => {
    const d = deps();
    const input = document.createElement('input');
    expect(handleHoverKey(key('Delete', { target: input }), d)).toBe(false);
    expect(handleHoverKey(key('s', { ctrlKey: true }), d)).toBe(false);
    expect(handleHoverKey(key('s'), { ...d, hoveredTaskId: 'gone' })).toBe(false);
    expect(d.askDelete).not.toHaveBeenCalled();
    expect(d.update).not.toHaveBeenCalled();
  });
});

describe("a screen's list asked for on choosing it", () => {
  const initialTasks = useTasksStore.getState();
  beforeEach(() => answerCommands(bridge, { list_tasks: [], list_tasks_page: [], count_children: [] }));
  afterEach(() => useTasksStore.setState(initialTasks, true));

  it.each([
    ['today', 'list_tasks', { filter: { date: 'today' } }],
    ['upcoming', 'list_tasks_page', { filter: { date: null, pending: true }, offset: 0, limit: FIRST_PAGE }],
    ['board', 'list_tasks', { filter: { include_archived: false, pending: true, limit_per_project: BOARD_FIRST_CARDS } }],
  ] as const)('%s', async (kind, cmd, args) => {
    const done = prefetchScreenData({ kind });
    expect(done).not.toBeNull();
    await act(async () => {
      await done;
    });
    expect(callsOf(bridge, cmd)).toEqual([args]);
  });

  it('is nothing for a screen without a task list', () => {
    expect(prefetchScreenData({ kind: 'settings' })).toBeNull();
    expect(bridge.invoke).not.toHaveBeenCalled();
  });
});
