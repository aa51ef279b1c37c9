import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeBridge, flush, type FakeBridge } from '../test/fakeBridge';
import { answerCommands, callsOf, commandNames } from '../test/commands';
import { project, task } from '../test/fixtures';
import type { Task } from '../api/types';
import { RELOAD_BURST_MS } from './listLoader';
import { useProjectsStore } from './projectsStore';
import { useSettingsStore, GEMINI_KEY_NOT_PERSISTED } from './settingsStore';
import { useTasksStore } from './tasksStore';
import { useBurstStore } from './burstStore';
import { useToastStore } from './toastStore';
import { autoCheckinHabits, getHabitPatterns, setHabitPatterns, HABIT_LINKS_KEY } from './habitTaskLinks';

let bridge: FakeBridge;
const initial = {
  projects: useProjectsStore.getState(),
  settings: useSettingsStore.getState(),
  tasks: useTasksStore.getState(),
};
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => {
  removeBridge();
  localStorage.clear();
  useProjectsStore.setState(initial.projects, true);
  useSettingsStore.setState(initial.settings, true);
  useTasksStore.setState(initial.tasks, true);
  useToastStore.setState({ toasts: [] });
});

describe('projects store', () => {
  it('loads without archived projects and indexes them', async () => {
    answerCommands(bridge, { list_projects: [project('a'), project('b')] });
    await useProjectsStore.getState().load();
    const s = useProjectsStore.getState();
    expect(callsOf(bridge, 'list_projects')).toEqual([{ includeArchived: false }]);
    expect(s.loaded).toBe(true);
    expect(s.byId.b.name).toBe('b');
  });

  it('puts created and updated records into the list at once', async () => {
    answerCommands(bridge, {
      list_projects: [project('a')],
      create_project: project('n', 'New'),
      update_project: project('a', 'A', { archived: 1 }),
    });
    const store = useProjectsStore.getState();
    await store.load();
    await store.create({ name: 'New' });
    await store.update('a', { archived: true });
    const s = useProjectsStore.getState();
    expect(s.projects.map((p) => [p.id, p.archived])).toEqual([['a', 1], ['n', 0]]);
    expect(s.byId.n.name).toBe('New');
    await s.remove('n');
    expect(useProjectsStore.getState().projects.map((p) => p.id)).toEqual(['a']);
  });

  it('a failed command leaves the list as it was', async () => {
    answerCommands(bridge, { list_projects: [project('a')], delete_project: new Error('locked') });
    await useProjectsStore.getState().load();
    await expect(useProjectsStore.getState().remove('a')).rejects.toMatchObject({ message: 'locked' });
    expect(useProjectsStore.getState().projects).toHaveLength(1);
  });

  it('reloads on project events, once for a burst of them, until unsubscribed', async () => {
    vi.useFakeTimers();
    try {
      answerCommands(bridge, { list_projects: [] });
      const unsubscribe = useProjectsStore.getState().subscribe();
      await vi.advanceTimersByTimeAsync(0);
      bridge.deliver('project:created', project('x'));
      bridge.deliver('project:deleted', 'x');
      await vi.advanceTimersByTimeAsync(RELOAD_BURST_MS);
      expect(callsOf(bridge, 'list_projects')).toHaveLength(1);
      unsubscribe();
      await vi.advanceTimersByTimeAsync(0);
      bridge.deliver('project:updated', project('x'));
      await vi.advanceTimersByTimeAsync(RELOAD_BURST_MS * 2);
      expect(callsOf(bridge, 'list_projects')).toHaveLength(1);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('settings store', () => {
  it('loads the settings and the key flag together; the key probe failing counts as no key', async () => {
    answerCommands(bridge, { get_settings: { 'theme.mode': 'light' }, has_gemini_api_key: new Error('no keyring') });
    await useSettingsStore.getState().load();
    expect(useSettingsStore.getState()).toMatchObject({ values: { 'theme.mode': 'light' }, hasGeminiKey: false, loaded: true });
  });

  it('stores a value only after the write succeeded', async () => {
    answerCommands(bridge, { update_settings: (a) => (a.patch as Record<string, string>)['user.name'] === 'bad' ? new Error('no') : null });
    await useSettingsStore.getState().set('sidebar.collapsed', 'true');
    expect(callsOf(bridge, 'update_settings')).toEqual([{ patch: { 'sidebar.collapsed': 'true' } }]);
    await expect(useSettingsStore.getState().set('user.name', 'bad')).rejects.toBeTruthy();
    expect(useSettingsStore.getState().values).toEqual({ 'sidebar.collapsed': 'true' });
  });

  it('refuses a value the list of settings does not allow, in the back end words, without sending it', async () => {
    answerCommands(bridge, { update_settings: null });
    const refused: [string, string, string][] = [
      ['theme.mode', 'ultraviolet', 'theme.mode must be one of system, light, dark'],
      ['ai.base_url', 'file:///etc/passwd', 'ai.base_url must be empty or an http or https address'],
      ['no.such.key', 'x', 'unknown setting no.such.key'],
      ['timer.active.task_id', 't', 'the setting timer.active.task_id cannot be changed here'],
      ['auto_archive.days', '366', 'auto_archive.days must be a whole number from 0 to 365'],
    ];
    for (const [key, value, message] of refused) await expect(useSettingsStore.getState().set(key, value)).rejects.toThrow(message);
    expect(callsOf(bridge, 'update_settings')).toEqual([]);
    expect(useSettingsStore.getState().values).toEqual({});
  });

  it('a key that does not read back after writing fails with its own message', async () => {
    answerCommands(bridge, { has_gemini_api_key: false });
    await expect(useSettingsStore.getState().setGeminiKey('k')).rejects.toThrow(GEMINI_KEY_NOT_PERSISTED);
    answerCommands(bridge, { has_gemini_api_key: true });
    await useSettingsStore.getState().setGeminiKey('k');
    expect(useSettingsStore.getState().hasGeminiKey).toBe(true);
  });
});

describe('tasks store', () => {
  it('loads the list for the current filter, then the sub-task counts', async () => {
    answerCommands(bridge, { list_tasks: [task('n')], count_children: [['n', 3, 1]] });
    await useTasksStore.getState().setFilter({ date: 'today' });
    expect(commandNames(bridge)).toEqual(['list_tasks', 'count_children']);
    expect(callsOf(bridge, 'list_tasks')).toEqual([{ filter: { date: 'today' } }]);
    const s = useTasksStore.getState();
    expect(s.loadedFor).toBe('{"date":"today"}');
    expect(s.childCounts).toEqual({ n: { total: 3, done: 1 } });
  });

  it("puts a change's answer into the list without reading the list again", async () => {
    const day = '2026-03-02';
    useTasksStore.setState({
      filter: { date: day },
      loadedFor: JSON.stringify({ date: day }),
      tasks: [task('a', 'a', { scheduled_for_date: day, position: 0 }), task('b', 'b', { scheduled_for_date: day, position: 1 })],
    });
    answerCommands(bridge, {
      create_task: task('n', 'new', { scheduled_for_date: day, position: 2 }),
      update_task: (a) => task(a.id as string, 'renamed', { scheduled_for_date: day, position: 0 }),
      delete_task: null,
    });
    const store = useTasksStore.getState();
    expect((await store.create({ project_id: 'p', title: 'new', scheduled_for_date: day })).id).toBe('n');
    await store.update('a', { title: 'renamed' });
    await store.remove('b');
    await flush();
    expect(useTasksStore.getState().tasks.map((t) => [t.id, t.title])).toEqual([['a', 'renamed'], ['n', 'new']]);
    expect(commandNames(bridge)).toEqual(['create_task', 'update_task', 'delete_task']);
  });

  it('a failed change fails and keeps the list', async () => {
    useTasksStore.setState({ tasks: [task('a')] });
    answerCommands(bridge, { update_task: new Error('title must not be empty') });
    await expect(useTasksStore.getState().update('a', { title: '' })).rejects.toMatchObject({ message: 'title must not be empty' });
    expect(callsOf(bridge, 'list_tasks')).toEqual([]);
    expect(useTasksStore.getState().tasks).toHaveLength(1);
  });

  it('reorder sends the day, null for the undated list, and has the list read again', async () => {
    answerCommands(bridge, { list_tasks: [], count_children: [] });
    await useTasksStore.getState().reorder('a', 2);
    await useTasksStore.getState().reorder('a', 0, 'today');
    expect(callsOf(bridge, 'reorder_task')).toEqual([
      { id: 'a', newPosition: 2, scheduledForDate: null },
      { id: 'a', newPosition: 0, scheduledForDate: 'today' },
    ]);
    expect(callsOf(bridge, 'list_tasks')).toHaveLength(2);
  });

  // In a zone east of UTC (the suite's own), just after local midnight it is still the day before
  // in UTC: the habit is ticked on the local day, whatever the zone.
  it.each([
    ['at noon', new Date(2026, 5, 5, 12, 0)],
    ['just after local midnight', new Date(2026, 5, 5, 0, 30)],
    ['just before local midnight', new Date(2026, 5, 5, 23, 45)],
  ])('completing a listed task chimes, bursts, notifies and checks matching habits in (%s)', async (_, now) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(now);
    setHabitPatterns('h1', ['run', '']);
    setHabitPatterns('h2', ['swim']);
    useTasksStore.setState({ tasks: [task('a', 'Morning RUN')] });
    answerCommands(bridge, { complete_task: task('a'), list_tasks: [], count_children: [] });
    await useTasksStore.getState().complete('a');
    await flush();
    expect(useBurstStore.getState().visible).toBe(true);
    expect(callsOf(bridge, 'notify')).toEqual([{ title: 'Task completed', body: 'Morning RUN' }]);
    expect(callsOf(bridge, 'checkin_habit')).toEqual([{ habitId: 'h1', date: '2026-06-05' }]);
    vi.useRealTimers();
  });

  it.each([
    ['todo', 'todo'],
    ['in_progress', 'in_progress'],
  ])('completing a %s task says so in a toast whose Undo sets it back to %s', async (status, back) => {
    useTasksStore.setState({ tasks: [task('a', 'Prune the roses', { status })] });
    answerCommands(bridge, {
      complete_task: task('a', 'Prune the roses', { status: 'done' }),
      update_task: (a) => task('a', 'Prune the roses', { status: (a.patch as { status: string }).status }),
      list_tasks: [],
      count_children: [],
    });
    await useTasksStore.getState().complete('a');
    const [toast] = useToastStore.getState().toasts;
    expect(toast).toMatchObject({ title: 'Task completed', description: 'Prune the roses', action: { label: 'Undo' } });
    toast.action?.onClick();
    await flush();
    expect(callsOf(bridge, 'update_task')).toEqual([{ id: 'a', patch: { status: back } }]);
    expect(useTasksStore.getState().tasks.find((t) => t.id === 'a')?.status).toBe(back);
  });

  it('an Undo that fails says so', async () => {
    useTasksStore.setState({ tasks: [task('a', 'Prune the roses')] });
    answerCommands(bridge, { complete_task: task('a', 'Prune the roses', { status: 'done' }), update_task: new Error('not found'), list_tasks: [] });
    await useTasksStore.getState().complete('a');
    useToastStore.getState().toasts[0].action?.onClick();
    await flush();
    expect(useToastStore.getState().toasts.map((t) => [t.title, t.description])).toContainEqual(['Undo failed', 'not found']);
  });

  // A list of every task the store has read, as a screen shows it.
  const shown = (tasks: Task[]) => useTasksStore.setState({ tasks, filter: {}, loadedFor: JSON.stringify({}) });

  it('a completed task shows done at the click, before the back end answers', async () => {
    shown([task('a', 'Prune the roses')]);
    let answer: (t: Task) => void = () => {};
    answerCommands(bridge, { complete_task: () => new Promise<Task>((go) => (answer = go)), list_tasks: [], count_children: [] });
    const completing = useTasksStore.getState().complete('a');
    expect(useTasksStore.getState().tasks.find((t) => t.id === 'a')?.status).toBe('done');
    expect(useToastStore.getState().toasts).toEqual([]);
    answer(task('a', 'Prune the roses', { status: 'done' }));
    await completing;
    expect(useTasksStore.getState().tasks.find((t) => t.id === 'a')?.status).toBe('done');
    expect(useToastStore.getState().toasts.map((t) => t.title)).toEqual(['Task completed']);
  });

  it("the click's frame is drawn before the answer's row, its event, the chime and the toast", async () => {
    shown([task('a', 'Prune the roses')]);
    const stop = useTasksStore.getState().subscribe();
    // Frames are drawn only when the test says so.
    const frames: FrameRequestCallback[] = [];
    vi.spyOn(window, 'requestAnimationFrame').mockImplementation((cb) => frames.push(cb));
    const theirs = task('a', 'Prune the roses', { status: 'done', completed_at: '2026-06-05T10:00:00.123+00:00' });
    answerCommands(bridge, { complete_task: theirs, list_tasks: [], count_children: [] });
    try {
      const completing = useTasksStore.getState().complete('a');
      const clicked = useTasksStore.getState().tasks[0];
      expect(clicked.status).toBe('done');
      await vi.waitFor(() => expect(callsOf(bridge, 'complete_task')).toHaveLength(1));
      bridge.deliver('task:updated', theirs);
      await vi.waitFor(() => expect(frames).toHaveLength(1));
      // Answered and announced, yet nothing more is drawn before the click's frame.
      expect(useTasksStore.getState().tasks[0]).toBe(clicked);
      expect(useToastStore.getState().toasts).toEqual([]);
      frames.splice(0).forEach((draw) => draw(performance.now()));
      await completing;
      expect(useTasksStore.getState().tasks[0].completed_at).toBe(theirs.completed_at);
      expect(useToastStore.getState().toasts.map((t) => t.title)).toEqual(['Task completed']);
      // Once it is drawn, the same event is heard as ever.
      bridge.deliver('task:updated', { ...theirs, title: 'Prune the roses again' });
      expect(useTasksStore.getState().tasks[0].title).toBe('Prune the roses again');
    } finally {
      stop();
      vi.restoreAllMocks();
    }
  });

  it('a completion the back end refuses puts the task back and fails', async () => {
    useBurstStore.setState({ visible: false });
    shown([task('a', 'Prune the roses', { status: 'in_progress' })]);
    let seen: string | undefined;
    const seeing = useTasksStore.subscribe((s) => (seen ??= s.tasks.find((t) => t.id === 'a')?.status));
    answerCommands(bridge, { complete_task: new Error('task not found'), list_tasks: [], count_children: [] });
    await expect(useTasksStore.getState().complete('a')).rejects.toMatchObject({ message: 'task not found' });
    seeing();
    expect(seen).toBe('done');
    expect(useTasksStore.getState().tasks.find((t) => t.id === 'a')?.status).toBe('in_progress');
    expect(useBurstStore.getState().visible).toBe(false);
    expect(useToastStore.getState().toasts).toEqual([]);
  });

  it('completing a task outside the list neither notifies nor checks in', async () => {
    setHabitPatterns('h1', ['a']);
    answerCommands(bridge, { complete_task: task('zz'), list_tasks: [], count_children: [] });
    await useTasksStore.getState().complete('zz');
    await flush();
    expect(callsOf(bridge, 'complete_task')).toEqual([{ id: 'zz' }]);
    expect(callsOf(bridge, 'notify')).toEqual([]);
    expect(callsOf(bridge, 'checkin_habit')).toEqual([]);
  });

  it('listens once however many subscribe, until the last one ends', async () => {
    const ends = [useTasksStore.getState().subscribe(), useTasksStore.getState().subscribe()];
    await flush();
    expect(bridge.handlers('task:updated')).toHaveLength(1);
    ends[0]();
    ends[0]();
    expect(bridge.handlers('task:updated')).toHaveLength(1);
    ends[1]();
    await flush();
    expect(bridge.handlers('task:updated')).toHaveLength(0);
  });

});

describe('habit links', () => {
  it('unreadable storage reads as empty; an empty list removes the entry', () => {
    localStorage.setItem(HABIT_LINKS_KEY, '{not json');
    expect(getHabitPatterns('h')).toEqual([]);
    const heard = vi.fn();
    window.addEventListener('habit-links-changed', heard);
    setHabitPatterns('h', ['walk']);
    setHabitPatterns('h', []);
    window.removeEventListener('habit-links-changed', heard);
    expect(heard).toHaveBeenCalledTimes(2);
    expect(localStorage.getItem(HABIT_LINKS_KEY)).toBe('{}');
  });

  it('a failed check-in is logged and the next habit is still tried', async () => {
    setHabitPatterns('h1', ['walk']);
    setHabitPatterns('h2', ['dog']);
    answerCommands(bridge, { checkin_habit: (a) => (a.habitId === 'h1' ? new Error('gone') : null) });
    await autoCheckinHabits('walk the dog');
    await flush();
    expect(callsOf(bridge, 'checkin_habit').map((a) => a.habitId)).toEqual(['h1', 'h2']);
    expect(callsOf(bridge, 'log_frontend')[0]).toMatchObject({ scope: 'habit-task-link', message: 'auto-checkin failed' });
  });
});
