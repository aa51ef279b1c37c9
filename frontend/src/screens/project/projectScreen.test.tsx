import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it } from 'vitest';
import { answerCommands, callsOf } from '../../test/commands';
import type { FakeBridge } from '../../test/fakeBridge';
import { screenTest } from '../../test/screenTest';
import { project, task } from '../../test/fixtures';
import { useTasksStore } from '../../stores/tasksStore';
import { ProjectScreen } from './ProjectScreen';

// Wednesday 11 March 2026: the week runs from Monday the 9th.
const bridgeOf = screenTest(new Date(2026, 2, 11, 10, 0));
let bridge: FakeBridge;
beforeEach(() => {
  bridge = bridgeOf();
});

const TASKS = [
  task('k', 'Sketch the plan', { project_id: 'p', position: 0 }),
  task('w', 'Review notes', { project_id: 'p', scheduled_for_date: '2026-03-10' }),
  task('t', 'Ship the fix', { project_id: 'p', scheduled_for_date: '2026-03-11', estimated_minutes: 25 }),
  task('d', 'Old chore', { project_id: 'p', status: 'done', scheduled_for_date: '2026-03-02' }),
  task('s', 'A subtask', { project_id: 'p', parent_task_id: 't' }),
];

function answer(extra: Record<string, unknown> = {}) {
  answerCommands(bridge, {
    list_projects: [project('p', 'Alpha beta')],
    list_tasks: TASKS,
    count_children: [['t', 2, 1]],
    create_task: (a: Record<string, unknown>) => task('n', 'New', a.input as object),
    update_task: (a: Record<string, unknown>) => ({ ...TASKS.find((t) => t.id === a.id)!, ...(a.patch as object) }),
    ...extra,
  } as Parameters<typeof answerCommands>[1]);
}

const column = (key: string) => document.querySelector(`[data-column=${key}]`) as HTMLElement;
const cardTitles = (key: string) => within(column(key)).queryAllByTestId('card-title').map((e) => e.textContent);

describe('the project board', () => {
  it('sorts the project into its four columns and sums up what is pending', async () => {
    answer();
    render(<ProjectScreen projectId="p" onBack={() => {}} />);
    await waitFor(() => expect(screen.getByTestId('project-summary').textContent).toBe('This project has 3 pending tasks, Est: 25m'));
    expect(callsOf(bridge, 'list_tasks')).toEqual([{ filter: { project_id: 'p', include_archived: false } }]);
    expect(cardTitles('backlog')).toEqual(['Sketch the plan']);
    expect(cardTitles('week')).toEqual(['Review notes']);
    expect(cardTitles('today')).toEqual(['Ship the fix']);
    expect(cardTitles('done')).toEqual(['Old chore']);
    expect(within(column('today')).getByTestId('card-subtask-count').textContent).toBe('1/2 Subtasks');
    expect(within(column('today')).getByTestId('column-progress').textContent).toBe('0/1 Done');
    expect(within(column('done')).queryByTestId('column-progress')).toBeNull();
    expect(within(column('done')).queryByRole('button', { name: 'Add task' })).toBeNull();
    expect(within(column('done')).queryByRole('button', { name: /^Add a task to/ })).toBeNull();
  });

  it('adds a task to the Today column with its minutes', async () => {
    answer();
    const user = userEvent.setup();
    render(<ProjectScreen projectId="p" onBack={() => {}} />);
    await waitFor(() => expect(cardTitles('today')).toEqual(['Ship the fix']));
    await user.click(within(column('today')).getAllByRole('button', { name: 'Add task' })[0]);
    const confirm = within(column('today')).getByRole('button', { name: 'Confirm' });
    expect(confirm).toHaveProperty('disabled', true);
    await user.type(within(column('today')).getByPlaceholderText('Title'), '  Write it up ');
    await user.type(within(column('today')).getByPlaceholderText('00:00'), '1a5');
    await user.keyboard('{Enter}');
    await waitFor(() =>
      expect(callsOf(bridge, 'create_task')).toEqual([
        { input: { project_id: 'p', title: 'Write it up', estimated_minutes: 15, scheduled_for_date: '2026-03-11' } },
      ]),
    );
    expect(within(column('today')).queryByPlaceholderText('Title')).toBeNull();
  });

  it('moves a card to the next column and to the top of it', async () => {
    answer();
    const user = userEvent.setup();
    render(<ProjectScreen projectId="p" onBack={() => {}} />);
    await waitFor(() => expect(cardTitles('backlog')).toEqual(['Sketch the plan']));
    const card = within(column('backlog')).getByTestId('board-card');
    await user.hover(card);
    expect(within(card).queryByRole('button', { name: /^Move to previous: "/ })).toBeNull();
    await user.click(within(card).getByRole('button', { name: /^Move to next: "/ }));
    await waitFor(() => expect(callsOf(bridge, 'reorder_task')).toHaveLength(1));
    expect(callsOf(bridge, 'update_task')).toEqual([{ id: 'k', patch: { scheduled_for_date: '2026-03-09' } }]);
    // The week's only other card is on another day: the card goes first in its own day.
    expect(callsOf(bridge, 'reorder_task')).toEqual([{ id: 'k', newPosition: 0, scheduledForDate: '2026-03-09' }]);
  });

  it('completes a card moved into Done instead of only marking it', async () => {
    answer({ complete_task: { ...TASKS[2], status: 'done', completed_at: '2026-03-11T09:00:00+00:00' } });
    const user = userEvent.setup();
    render(<ProjectScreen projectId="p" onBack={() => {}} />);
    await waitFor(() => expect(cardTitles('today')).toEqual(['Ship the fix']));
    const card = within(column('today')).getByTestId('board-card');
    await user.hover(card);
    await user.click(within(card).getByRole('button', { name: /^Move to next: "/ }));
    await waitFor(() => expect(callsOf(bridge, 'complete_task')).toEqual([{ id: 't' }]));
    expect(callsOf(bridge, 'update_task')).toEqual([]);
    expect(callsOf(bridge, 'reorder_task')).toEqual([]);
  });

  it('edits the estimate in place: Enter saves, an emptied field clears it', async () => {
    answer();
    const user = userEvent.setup();
    render(<ProjectScreen projectId="p" onBack={() => {}} />);
    await waitFor(() => expect(cardTitles('backlog')).toEqual(['Sketch the plan']));
    await user.click(within(column('backlog')).getByText('+ EST'));
    await user.type(screen.getByPlaceholderText('min'), '40{Enter}');
    await user.click(within(column('today')).getByText('25m'));
    await user.clear(screen.getByPlaceholderText('min'));
    await user.keyboard('{Enter}');
    await waitFor(() =>
      expect(callsOf(bridge, 'update_task')).toEqual([
        { id: 'k', patch: { estimated_minutes: 40 } },
        { id: 't', patch: { estimated_minutes: null } },
      ]),
    );
  });

  it('opens an archived project, which the projects store does not hold', async () => {
    answerCommands(bridge, {
      list_projects: (a: Record<string, unknown>) => (a.includeArchived ? [project('old', 'Old one', { archived: 1 })] : []),
      list_tasks: [],
      count_children: [],
    });
    render(<ProjectScreen projectId="old" onBack={() => {}} />);
    expect(screen.getByText('Loading…')).toBeTruthy();
    await waitFor(() => expect(screen.getByTestId('project-summary').textContent).toBe('This project has no pending tasks'));
    expect(screen.getByRole('button', { name: 'Switch project' }).textContent).toContain('Old one');
  });

  it('draws the board once its list came, and says so when the list fails', async () => {
    let release: (tasks: unknown) => void = () => {};
    answer({ list_tasks: () => new Promise((resolve) => (release = resolve)) });
    const { unmount } = render(<ProjectScreen projectId="p" onBack={() => {}} />);
    await waitFor(() => expect(callsOf(bridge, 'list_tasks')).toHaveLength(1));
    // No empty columns saying "All Clear" while the list is on its way.
    expect(document.querySelector('[data-tab=board]')?.getAttribute('aria-busy')).toBe('true');
    expect(column('backlog')).toBeNull();
    release(TASKS);
    await waitFor(() => expect(cardTitles('backlog')).toEqual(['Sketch the plan']));
    unmount();

    useTasksStore.setState({ loadedFor: null, filter: { date: 'today' } });
    answer({ list_tasks: new Error('database is locked') });
    render(<ProjectScreen projectId="p" onBack={() => {}} />);
    // A failed list is said so, not drawn as empty columns.
    expect((await screen.findByTestId('read-failed')).textContent).toContain("This project's tasks could not be read.");
    expect(column('backlog')).toBeNull();
  });

  it('takes the tabs as one Tab stop moved through by the arrows, and the board as the next', async () => {
    answer();
    const user = userEvent.setup();
    render(<ProjectScreen projectId="p" onBack={() => {}} />);
    await waitFor(() => expect(cardTitles('backlog')).toEqual(['Sketch the plan']));
    const tabs = screen.getByRole('tablist', { name: 'Project views' });
    for (let i = 0; i < 10 && !tabs.contains(document.activeElement); i++) await user.tab();
    expect(document.activeElement).toBe(screen.getByRole('tab', { name: 'Board' }));
    await user.keyboard('{ArrowRight}');
    expect(document.activeElement).toBe(screen.getByRole('tab', { name: 'List' }));
    await user.keyboard('{ArrowLeft}');
    // Tab leaves the tabs for the board, which hands the focus to its first card.
    await user.tab();
    expect(document.activeElement).toBe(within(column('backlog')).getByRole('listitem', { name: 'Sketch the plan' }));
    await user.keyboard('{ArrowRight}');
    expect(document.activeElement).toBe(within(column('week')).getByRole('listitem', { name: 'Review notes' }));
    await user.tab({ shift: true });
    await user.keyboard('{ArrowRight} ');
    expect(screen.getByRole('tab', { name: 'List' }).getAttribute('aria-selected')).toBe('true');
    expect(screen.getByRole('tabpanel', { name: 'List' })).toBeTruthy();
  });

  it('lists tasks open first, then by priority, in the List tab', async () => {
    answer();
    const user = userEvent.setup();
    render(<ProjectScreen projectId="p" onBack={() => {}} />);
    await waitFor(() => expect(cardTitles('backlog')).toEqual(['Sketch the plan']));
    await user.click(screen.getByRole('tab', { name: 'List' }));
    await waitFor(() =>
      expect(screen.getAllByTestId('task-title').map((e) => e.textContent)).toEqual(['Sketch the plan', 'Review notes', 'Ship the fix', 'Old chore']),
    );
  });
});
