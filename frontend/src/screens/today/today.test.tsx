import { act, cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DatabaseNotice } from '../../components/shell/DatabaseNotice';
import { TutorialButton } from '../../components/tutorial/TutorialButton';
import { TUTORIAL_SEEN_KEY } from '../../components/tutorial/tutorials';
import { localDay, tomorrowLocal } from '../../lib/dates';
import { useNewRowStore } from '../../components/ui/newRow';
import { useProjectsStore } from '../../stores/projectsStore';
import { useSettingsStore } from '../../stores/settingsStore';
import { useTasksStore } from '../../stores/tasksStore';
import { useToastStore } from '../../stores/toastStore';
import { answerCommands, callsOf } from '../../test/commands';
import { flush, installFakeBridge, removeBridge, type FakeBridge } from '../../test/fakeBridge';
import { project, task } from '../../test/fixtures';
import { stubLayout } from '../../test/layout';
import { parseViewFilter, SavedViewScreen } from './SavedViewScreen';
import { TodayScreen } from './TodayScreen';
import { MainApp } from '../../app/MainApp';
import { requestOpenTask } from '../../lib/nav';
import { parseWhatsNext, whatsNextContext } from './whatsNext';

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;
// The adder brings itself into view after a task is added.
stubLayout();

let bridge: FakeBridge;
const initial = [useProjectsStore.getState(), useTasksStore.getState(), useSettingsStore.getState()] as const;

beforeEach(() => {
  bridge = installFakeBridge();
  localStorage.setItem(TUTORIAL_SEEN_KEY, '{"today":true}');
});
afterEach(() => {
  cleanup();
  removeBridge();
  localStorage.clear();
  vi.useRealTimers();
  useProjectsStore.setState(initial[0], true);
  useTasksStore.setState(initial[1], true);
  useSettingsStore.setState(initial[2], true);
  useToastStore.setState({ toasts: [] });
});

const rowTitles = () => screen.queryAllByTestId('task-title').map((e) => e.textContent);

function answer(extra: Record<string, unknown> = {}) {
  answerCommands(bridge, {
    list_projects: [project('p', 'Inbox'), project('q', 'Work')],
    list_tasks: [
      task('a', 'Call #client', { project_id: 'p', scheduled_for_date: '2026-03-02' }),
      task('b', 'Write draft', { project_id: 'q', scheduled_for_date: '2026-03-02' }),
      task('c', 'Email #client', { project_id: 'q', scheduled_for_date: '2026-03-02' }),
    ],
    count_children: [],
    list_stale_tasks: [],
    ...extra,
  } as Parameters<typeof answerCommands>[1]);
}

describe('TodayScreen', () => {
  it("does not show another screen's list while its own loads", async () => {
    useTasksStore.setState({ tasks: [task('x', 'From the dashboard')], loadedFor: '{"include_archived":false}' });
    answer();
    render(<TodayScreen />);
    expect(rowTitles()).toEqual([]);
    await act(flush);
    expect(callsOf(bridge, 'list_tasks')).toEqual([{ filter: { date: 'today' } }]);
    expect(rowTitles()).toEqual(['Call #client', 'Write draft', 'Email #client']);
  });

  it('filters by project and by tag, and shows the empty card when nothing is left', async () => {
    answer();
    const user = userEvent.setup();
    render(<TodayScreen />);
    await act(flush);
    await user.click(screen.getByRole('button', { name: /#client 2/ }));
    expect(rowTitles()).toEqual(['Call #client', 'Email #client']);
    await user.click(screen.getByRole('button', { name: 'Work' }));
    expect(rowTitles()).toEqual(['Email #client']);
    await user.click(screen.getByRole('button', { name: /#client 2/ }));
    expect(rowTitles()).toEqual(['Write draft', 'Email #client']);
    await user.click(screen.getByRole('button', { name: /#client 2/ }));
    await user.click(screen.getByRole('button', { name: 'Inbox' }));
    await user.click(screen.getByRole('button', { name: 'Work' }));
    expect(screen.queryByTestId('today-empty')).toBeNull();
  });

  it('Upcoming asks for open tasks, leaves out archived projects and says when nothing is coming up', async () => {
    answer({
      list_tasks_page: [
        task('a', 'Call #client', { project_id: 'p', scheduled_for_date: '2026-03-02' }),
        task('z', 'Old project work', { project_id: 'gone', scheduled_for_date: '2025-01-02' }),
      ],
    });
    render(<TodayScreen upcoming />);
    await waitFor(() => expect(rowTitles()).toEqual(['Call #client']));
    // The first page only: fewer rows came than it holds, so there is no more to read.
    expect(callsOf(bridge, 'list_tasks_page')).toEqual([{ filter: { date: null, pending: true }, offset: 0, limit: 100 }]);
    expect(callsOf(bridge, 'list_tasks')).toEqual([]);

    cleanup();
    useTasksStore.setState(initial[1], true);
    answer({ list_tasks_page: [] });
    render(<TodayScreen upcoming />);
    await waitFor(() => expect(screen.getByTestId('today-empty').textContent).toContain('Nothing coming up.'));
  });

  it('adds to tomorrow while the plan is locked', async () => {
    answer({ create_task: task('n', 'New') });
    useSettingsStore.setState({ values: { 'today.locked': 'true' } });
    const user = userEvent.setup();
    render(<TodayScreen />);
    await act(flush);
    expect(screen.getByText('Plan locked - new tasks scheduled for tomorrow.')).toBeTruthy();
    await user.type(screen.getByLabelText('Add a task'), '  Buy milk  {Enter}');
    await waitFor(() =>
      expect(callsOf(bridge, 'create_task')).toEqual([{ input: { project_id: 'p', title: 'Buy milk', scheduled_for_date: tomorrowLocal() } }]),
    );
    expect((screen.getByLabelText('Add a task') as HTMLInputElement).value).toBe('');
  });

  it('a task added below a long list is mounted where the list puts it and marked, and the adder stays in view', async () => {
    const today = localDay();
    const many = Array.from({ length: 200 }, (_, i) => task(`t${i}`, `Task ${i}`, { project_id: 'p', scheduled_for_date: today, position: i }));
    answer({ list_tasks: many, create_task: task('n', 'Buy milk', { project_id: 'p', scheduled_for_date: today, position: 200 }) });
    const seen: Element[] = [];
    const stub = Element.prototype.scrollIntoView;
    Element.prototype.scrollIntoView = function (this: Element) {
      seen.push(this);
    };
    const user = userEvent.setup();
    render(<TodayScreen />);
    await waitFor(() => expect(rowTitles()).toContain('Task 0'));
    expect(document.querySelector('[data-row][data-task-id="n"]')).toBeNull();
    await user.type(screen.getByLabelText('Add a task'), 'Buy milk{Enter}');
    await waitFor(() => expect(document.querySelector('[data-row][data-task-id="n"]')).not.toBeNull());
    expect(useNewRowStore.getState().id).toBe('n');
    expect(document.getElementById('new-row-mark')?.textContent).toContain('[data-task-id="n"]');
    await waitFor(() => expect(seen).toContain(screen.getByLabelText('Add a task')));
    Element.prototype.scrollIntoView = stub;
  });

  it('saves the current filter with the project filter as a view', async () => {
    answer({ create_saved_view: { id: 'v', name: 'Work', filter_json: '', position: 0, created_at: '' } });
    const user = userEvent.setup();
    render(<TodayScreen />);
    await act(flush);
    await user.click(screen.getByRole('button', { name: 'Work' }));
    await user.click(screen.getByRole('button', { name: 'More actions' }));
    await user.click(await screen.findByRole('menuitem', { name: 'Save view…' }));
    const name = await screen.findByLabelText('View name');
    expect((screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement).disabled).toBe(true);
    await user.type(name, ' Work today {Enter}');
    await waitFor(() => expect(useToastStore.getState().toasts.map((t) => t.title)).toEqual(['View saved']));
    expect(callsOf(bridge, 'create_saved_view')).toEqual([{ name: 'Work today', filterJson: '{"date":"today","projectFilter":"q"}' }]);
  });

  it('shows an AI failure as a closable note and keeps the list', async () => {
    answer();
    bridge.invoke.mockImplementation(async (cmd) => {
      if (cmd === 'ai_prioritize_today') throw 'Command ai_prioritize_today not found';
      if (cmd === 'list_tasks') return [task('a', 'Call', { scheduled_for_date: '2026-03-02' })];
      return [];
    });
    const user = userEvent.setup();
    render(<TodayScreen />);
    await act(flush);
    await user.click(screen.getByRole('button', { name: /AI/ }));
    await user.click(await screen.findByRole('menuitem', { name: 'Prioritize today' }));
    expect((await screen.findByRole('alert')).textContent).toBe('AI prioritize failed: Command ai_prioritize_today not found');
    await user.click(screen.getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(rowTitles()).toEqual(['Call']);
  });
});

describe("what's next", () => {
  it('lists the open tasks with their facts and the time', () => {
    const text = whatsNextContext(
      [task('a', 'Call', { priority: 1, estimated_minutes: 30 }), task('b', 'Done', { status: 'done' }), task('c', 'Lost', { project_id: 'zz' })],
      { p: project('p', 'Inbox') },
      new Date(2026, 2, 2, 9, 5),
    );
    expect(text).toBe('[a] P1 · 30m · Inbox · Call\n[c] P3 · ?m · ? · Lost\n\nCurrent time: 09:05');
  });

  it.each([
    ['abc | Because it is due | soon', { taskId: 'abc', reason: 'Because it is due | soon' }],
    ['abc', { taskId: 'abc', reason: '' }],
  ])('reads %j', (answerText, parsed) => {
    expect(parseWhatsNext(answerText)).toEqual(parsed);
  });
});

describe('saved views', () => {
  it('reads the task filter members and the project filter, and refuses other texts', () => {
    expect(parseViewFilter('{"date":null,"status":"todo","include_archived":true,"projectFilter":"q","bogus":1}')).toEqual({
      filter: { date: null, status: 'todo', include_archived: true },
      projectFilter: 'q',
    });
    expect(parseViewFilter('{"date":5}')).toEqual({ filter: {}, projectFilter: null });
    expect(parseViewFilter('[1]')).toBeNull();
    expect(parseViewFilter('not json')).toBeNull();
  });

  it('opens the list with the view filter and its project filter applied', async () => {
    answer({
      list_saved_views: [{ id: 'v', name: 'Work backlog', filter_json: '{"date":null,"projectFilter":"q"}', position: 0, created_at: '' }],
    });
    render(<SavedViewScreen id="v" />);
    expect(screen.getByText('Loading…')).toBeTruthy();
    await act(flush);
    await act(flush);
    expect(callsOf(bridge, 'list_tasks')).toEqual([{ filter: { date: null } }]);
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Work backlog');
    expect(rowTitles()).toEqual(['Write draft', 'Email #client']);
  });
});

// Under LANG=de_DE the cards' deadlines were German and the header English.
it("Today's header and its cards' dates are in the user's language", async () => {
  vi.spyOn(navigator, 'language', 'get').mockReturnValue('de-DE');
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(2026, 11, 25, 10, 0));
  answer({ list_tasks: [task('a', 'Anrufen', { project_id: 'p', scheduled_for_date: '2026-12-25', deadline_at: '2026-12-28' })] });
  render(<TodayScreen />);
  await act(flush);
  await act(flush);
  expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Freitag, 25. Dezember');
  expect(screen.getByText(/28\. Dez\./)).toBeTruthy();
  vi.restoreAllMocks();
});

describe('TutorialButton', () => {
  it('opens by itself once, pages through, and is remembered when closed', async () => {
    localStorage.clear();
    vi.useFakeTimers();
    const { unmount } = render(<TutorialButton tutorialKey="today" />);
    act(() => void vi.advanceTimersByTime(349));
    expect(screen.queryByTestId('tutorial')).toBeNull();
    act(() => void vi.advanceTimersByTime(1));
    expect(screen.getByText('Today · step 1/5')).toBeTruthy();
    act(() => screen.getByRole('button', { name: 'Go to step 5' }).click());
    expect(screen.getByRole('button', { name: 'Got it' })).toBeTruthy();
    act(() => screen.getByRole('button', { name: 'Got it' }).click());
    expect(JSON.parse(localStorage.getItem(TUTORIAL_SEEN_KEY)!)).toEqual({ today: true });
    unmount();
    render(<TutorialButton tutorialKey="today" />);
    act(() => void vi.advanceTimersByTime(1000));
    expect(screen.queryByTestId('tutorial')).toBeNull();
  });

  it('waits while a notice is open, and opens once it is closed', async () => {
    localStorage.clear();
    answerCommands(bridge, { get_database_state: { repairing: false, damaged: true } });
    render(<DatabaseNotice />);
    await screen.findByTestId('database-damaged');
    // The tour's own delay passes while the notice is open.
    vi.useFakeTimers();
    render(<TutorialButton tutorialKey="today" />);
    act(() => void vi.advanceTimersByTime(2000));
    expect(screen.queryByTestId('tutorial')).toBeNull();

    act(() => screen.getByRole('button', { name: 'Later' }).click());
    await act(async () => vi.advanceTimersByTimeAsync(0));
    expect(screen.queryByTestId('database-damaged')).toBeNull();
    expect(screen.getByText('Today · step 1/5')).toBeTruthy();
  });

  it('leaving before the delay opens nothing; no auto-open when switched off; unknown keys render nothing', () => {
    localStorage.clear();
    vi.useFakeTimers();
    const { unmount, container } = render(<TutorialButton tutorialKey="today" />);
    act(() => void vi.advanceTimersByTime(200));
    unmount();
    act(() => void vi.advanceTimersByTime(1000));
    expect(localStorage.getItem(TUTORIAL_SEEN_KEY)).toBeNull();
    render(<TutorialButton tutorialKey="planner" autoOpen={false} />);
    act(() => void vi.advanceTimersByTime(1000));
    expect(screen.queryByTestId('tutorial')).toBeNull();
    expect(container.innerHTML).toBe('');
    const { container: none } = render(<TutorialButton tutorialKey="nope" />);
    expect(none.innerHTML).toBe('');
  });
});

describe('opening a task from anywhere in the page', () => {
  it('shows it in the task drawer', async () => {
    answer({ get_settings: {}, has_gemini_api_key: false, list_saved_views: [], get_window_mode: 'normal', list_task_children: [] });
    render(<MainApp />);
    await act(flush);
    act(() => requestOpenTask('b'));
    const drawer = await screen.findByTestId('task-detail');
    expect((drawer.querySelector('input[aria-label=Title]') as HTMLInputElement).value).toBe('Write draft');
  });
});

describe('the day list by keyboard and screen reader', () => {
  const active = () => document.activeElement as HTMLElement;
  const tabUntil = async (user: ReturnType<typeof userEvent.setup>, done: () => boolean) => {
    for (let i = 0; i < 40 && !done(); i++) await user.tab();
    expect(done()).toBe(true);
  };

  it('is a list of rows whose controls are separate, named buttons', async () => {
    answer();
    render(<TodayScreen />);
    await act(flush);
    const list = screen.getByRole('list', { name: 'Today' });
    const rows = within(list).getAllByRole('listitem');
    expect(rows).toHaveLength(3);
    const names = within(rows[0]).getAllByRole('button').map((b) => b.getAttribute('aria-label') ?? b.getAttribute('title') ?? b.textContent);
    expect(names).toEqual(['Mark "\u2068Call #client\u2069" done', 'Call #client', 'Pin "\u2068Call #client\u2069" to top', 'More for "\u2068Call #client\u2069"']);
    // The row itself is named by its title.
    expect(rows[0].getAttribute('aria-label')).toBe('Call #client');
    // No control holds another, and the row itself is no button.
    expect(list.querySelectorAll('button button, button [tabindex], [role=button] button')).toHaveLength(0);
    expect(list.querySelector('[role=button]')).toBeNull();
    // The title's description tells what else the row shows, its priority in words; how to move
    // the rows is told once, by the list, not by every row.
    const describedBy = (el: Element) =>
      (el.getAttribute('aria-describedby') ?? '')
        .split(' ')
        .map((id) => document.getElementById(id)?.textContent ?? '')
        .join(' ');
    const description = describedBy(within(rows[0]).getByRole('button', { name: 'Call #client' }));
    expect(description).toContain('Inbox');
    expect(description).toMatch(/priority [1-4]/);
    expect(description).not.toContain('press Space');
    expect(describedBy(list)).toContain('press Space');
  });

  it('is one Tab stop: arrows move between rows, Tab goes through the row and out, Enter opens', async () => {
    answer();
    const user = userEvent.setup();
    render(<TodayScreen />);
    await act(flush);
    const list = screen.getByRole('list', { name: 'Today' });
    await tabUntil(user, () => list.contains(active()));
    expect(active()).toBe(within(list).getByRole('button', { name: 'Call #client' }));
    await user.keyboard('{ArrowDown}');
    expect(active()).toBe(within(list).getByRole('button', { name: 'Write draft' }));
    await user.keyboard('{End}');
    expect(active()).toBe(within(list).getByRole('button', { name: 'Email #client' }));
    await user.keyboard('{Home}{ArrowDown}');
    const second = screen.getAllByRole('listitem')[1];
    await user.tab();
    expect(active()).toBe(within(second).getByRole('button', { name: 'Pin "\u2068Write draft\u2069" to top' }));
    await user.tab({ shift: true });
    await user.tab({ shift: true });
    expect(active()).toBe(within(second).getByRole('button', { name: 'Mark "\u2068Write draft\u2069" done' }));
    await user.tab();
    await user.tab();
    await user.tab();
    expect(active()).toBe(within(second).getByRole('button', { name: 'More for "\u2068Write draft\u2069"' }));
    // Out of the list at once, and back into it on the row left.
    await user.tab();
    expect(list.contains(active())).toBe(false);
    await user.tab({ shift: true });
    expect(active()).toBe(within(second).getByRole('button', { name: 'Write draft' }));
    // Enter opens the row; closing the drawer brings the focus back to it.
    await user.keyboard('{Enter}');
    const drawer = await screen.findByRole('dialog', { name: 'Task: Write draft' });
    expect(drawer.contains(active())).toBe(true);
    await user.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(active()).toBe(within(second).getByRole('button', { name: 'Write draft' }));
  });

  it('takes each chip row as one Tab stop moved through by the arrows', async () => {
    answer();
    const user = userEvent.setup();
    render(<TodayScreen />);
    await act(flush);
    const projects = screen.getByRole('group', { name: 'Filter by project' });
    await tabUntil(user, () => projects.contains(active()));
    expect(active().textContent).toBe('All');
    await user.keyboard('{ArrowRight}');
    expect(active().textContent).toBe('Inbox');
    await user.tab();
    // The next stop is the tags' row, on its first chip.
    expect(screen.getByRole('group', { name: 'Filter by tag' }).contains(active())).toBe(true);
    await user.tab({ shift: true });
    expect(active().textContent).toBe('Inbox');
  });

  it('names the stale tasks pill by what it counts', async () => {
    answer({ list_stale_tasks: [task('a', 'Call #client'), task('b', 'Write draft')] });
    render(<TodayScreen />);
    await act(flush);
    expect(screen.getByRole('button', { name: '2 stale tasks' })).toBeTruthy();
  });
});
