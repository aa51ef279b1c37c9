import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useProjectsStore } from '../../stores/projectsStore';
import { useSettingsStore } from '../../stores/settingsStore';
import { useTasksStore } from '../../stores/tasksStore';
import { answerCommands, callsOf } from '../../test/commands';
import { flush, installFakeBridge, removeBridge, type FakeBridge } from '../../test/fakeBridge';
import { project, task } from '../../test/fixtures';
import { DASHBOARD_FILTER, greeting, pendingByProject, positionUpdates, projectInitials } from './dashboardModel';
import { readCountsAhead } from './startCounts';
import { ProjectsDashboard } from './ProjectsDashboard';

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

describe('dashboard model', () => {
  it.each([
    [0, 0, 'Good evening'],
    [4, 30, 'Good evening'],
    [5, 0, 'Good morning'],
    [11, 59, 'Good morning'],
    [12, 0, 'Good afternoon'],
    [18, 0, 'Good evening'],
  ])('%i:%i greets with %s', (h, m, text) => {
    expect(greeting(new Date(2026, 2, 2, h, m))).toBe(text);
  });

  it.each([
    ['alpha beta gamma', 'AB'],
    ['  solo  ', 'S'],
    ['   ', '·'],
    ['été unique', 'ÉU'],
  ])('%j has the initials %s', (name, initials) => {
    expect(projectInitials(name)).toBe(initials);
  });

  it('lists pending tasks per project by position', () => {
    const tasks = [
      task('c', 'c', { project_id: 'x', position: 2 }),
      task('a', 'a', { project_id: 'x', position: 0 }),
      task('d', 'd', { project_id: 'x', position: 1, status: 'done' }),
      task('z', 'z', { project_id: 'y', position: 5, status: 'archived' }),
      task('b', 'b', { project_id: 'x', position: 1, status: 'in_progress' }),
    ];
    const pending = pendingByProject(tasks);
    expect(pending.get('x')?.map((t) => t.id)).toEqual(['a', 'b', 'c']);
    expect(pending.has('y')).toBe(false);
  });

  it('rewrites every position that differs from its new index', () => {
    const [a, b, c] = [project('a', 'a', { position: 1 }), project('b', 'b', { position: 2 }), project('c', 'c', { position: 3 })];
    expect(positionUpdates([b, a, c])).toEqual([
      ['b', 0],
      ['c', 2],
    ]);
    expect(positionUpdates([project('a', 'a', { position: 0 }), project('b', 'b', { position: 1 })])).toEqual([]);
  });
});

describe('ProjectsDashboard', () => {
  let bridge: FakeBridge;
  const initial = [useProjectsStore.getState(), useTasksStore.getState(), useSettingsStore.getState()] as const;
  beforeEach(() => {
    bridge = installFakeBridge();
  });
  afterEach(() => {
    cleanup();
    removeBridge();
    useProjectsStore.setState(initial[0], true);
    useTasksStore.setState(initial[1], true);
    useSettingsStore.setState(initial[2], true);
  });

  it('is one Tab stop of project cards: the arrows go card to card, Tab through a card, Enter opens it', async () => {
    answerCommands(bridge, {
      list_projects: [project('a', 'Alpha'), project('b', 'Beta'), project('c', 'Gamma'), project('d', 'Delta')],
      list_tasks: [task('t0', 'Job', { project_id: 'b' })],
      count_tasks_by_project: [['b', 1]],
      count_children: [],
    });
    const opened: string[] = [];
    const user = userEvent.setup();
    render(
      <>
        <ProjectsDashboard onOpenProject={(id) => opened.push(id)} />
        <button type="button">After</button>
      </>,
    );
    const list = await screen.findByRole('list', { name: 'Your projects' });
    await waitFor(() => expect(screen.getAllByTestId('project-card')).toHaveLength(4));
    for (let i = 0; i < 10 && !list.contains(document.activeElement); i++) await user.tab();
    const card = (name: string) => screen.getByRole('listitem', { name });
    expect(document.activeElement).toBe(card('Alpha'));
    await user.keyboard('{ArrowRight}');
    expect(document.activeElement).toBe(card('Beta'));
    await user.tab();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Options of Beta' }));
    await user.tab();
    expect(document.activeElement?.textContent).toContain('Job');
    await user.tab();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'After' }));
    await user.tab({ shift: true });
    expect(document.activeElement).toBe(card('Beta'));
    // Right from the last card of a row goes on to the next row.
    await user.keyboard('{ArrowRight}{ArrowRight}');
    expect(document.activeElement).toBe(card('Delta'));
    await user.keyboard('{Enter}');
    expect(opened).toEqual(['d']);
    expect(list.querySelectorAll('[role=button] [role=button], button button')).toHaveLength(0);
  });

  it('asks for the first four pending tasks of each project and shows the full pending count', async () => {
    const four = Array.from({ length: 4 }, (_, i) => task(`t${i}`, `Job ${i}`, { project_id: 'a', position: i, estimated_minutes: i === 0 ? 125 : null }));
    answerCommands(bridge, {
      list_projects: [project('a', 'alpha beta gamma'), project('b', 'Solo')],
      list_tasks: [...four, task('one', 'Only', { project_id: 'b' })],
      count_tasks_by_project: [['a', 6], ['b', 1]],
      count_children: [],
    });
    useSettingsStore.setState({ values: { 'user.name': '  Ada ' } });
    render(<ProjectsDashboard onOpenProject={() => {}} />);
    await act(flush);
    expect(callsOf(bridge, 'list_tasks')).toEqual([{ filter: { pending: true, limit_per_project: 4 } }]);
    expect(callsOf(bridge, 'count_tasks_by_project')).toEqual([{ filter: { pending: true } }]);
    expect(screen.getByRole('heading', { level: 1 }).textContent).toMatch(/, Ada$/);
    const [alpha, solo] = screen.getAllByTestId('project-card');
    expect(alpha.textContent).toContain('AB');
    expect(alpha.querySelectorAll('[data-testid=project-task]')).toHaveLength(4);
    expect(alpha.textContent).toContain('02:05');
    expect(alpha.querySelector('[data-testid=pending-count]')?.textContent).toBe('6 pending tasks');
    expect(solo.querySelector('[data-testid=pending-count]')?.textContent).toBe('1 pending task');
  });

  it('draws the counts read ahead at start in its first draw, and asks again once the list changes', async () => {
    let pendingInA = 6;
    answerCommands(bridge, {
      list_projects: [project('a', 'Alpha')],
      list_tasks: [task('t0', 'Job', { project_id: 'a' })],
      count_tasks_by_project: () => [['a', pendingInA]],
      count_children: [],
    });
    readCountsAhead();
    await Promise.all([useProjectsStore.getState().ensureLoaded(), useTasksStore.getState().setFilter(DASHBOARD_FILTER)]);
    await flush();
    render(<ProjectsDashboard onOpenProject={() => {}} />);
    // No answer awaited: the first draw already counts.
    expect(screen.getByTestId('pending-count').textContent).toBe('6 pending tasks');
    await act(flush);
    expect(callsOf(bridge, 'count_tasks_by_project')).toHaveLength(1);
    // A change reloads the list; the counts follow it.
    pendingInA = 7;
    answerCommands(bridge, {
      list_projects: [project('a', 'Alpha')],
      list_tasks: [task('t0', 'Job', { project_id: 'a' }), task('t1', 'New', { project_id: 'a' })],
      count_tasks_by_project: () => [['a', pendingInA]],
      count_children: [],
    });
    await act(() => useTasksStore.getState().reload());
    await waitFor(() => expect(screen.getByTestId('pending-count').textContent).toBe('7 pending tasks'));
    // Taken once: another mount asks for its own.
    cleanup();
    render(<ProjectsDashboard onOpenProject={() => {}} />);
    await act(flush);
    expect(callsOf(bridge, 'count_tasks_by_project')).toHaveLength(3);
  });

  it('takes counts read ahead that are still on their way instead of asking again', async () => {
    let answer: (rows: [string, number][]) => void = () => {};
    answerCommands(bridge, {
      list_projects: [project('a', 'Alpha')],
      list_tasks: [task('t0', 'Job', { project_id: 'a' })],
      count_tasks_by_project: () => new Promise((resolve) => (answer = resolve)),
      count_children: [],
    });
    readCountsAhead();
    await Promise.all([useProjectsStore.getState().ensureLoaded(), useTasksStore.getState().setFilter(DASHBOARD_FILTER)]);
    render(<ProjectsDashboard onOpenProject={() => {}} />);
    await act(flush);
    // Drawn without waiting for them.
    expect(screen.getByTestId('project-card')).toBeTruthy();
    await act(async () => {
      answer([['a', 3]]);
      await flush();
    });
    expect(screen.getByTestId('pending-count').textContent).toBe('3 pending tasks');
    expect(callsOf(bridge, 'count_tasks_by_project')).toHaveLength(1);
  });

  it('the archived screen asks for archived projects itself and restores them', async () => {
    let restored = false;
    const old = () => project('z', 'Old one', { archived: restored ? 0 : 1 });
    answerCommands(bridge, {
      list_projects: (a) => (a.includeArchived || restored ? [project('a', 'Live'), old()] : [project('a', 'Live')]),
      list_tasks: [],
      count_children: [],
      update_project: () => {
        restored = true;
        return old();
      },
    });
    const user = userEvent.setup();
    render(<ProjectsDashboard archived onOpenProject={() => {}} />);
    await waitFor(() => expect(screen.getAllByTestId('project-card')).toHaveLength(1));
    expect(screen.getByTestId('project-card').textContent).toContain('Old one');
    expect(callsOf(bridge, 'list_projects')).toContainEqual({ includeArchived: true });
    await user.click(screen.getByRole('button', { name: 'Restore' }));
    await waitFor(() => expect(screen.getByText('No archived projects.')).toBeTruthy());
    expect(callsOf(bridge, 'update_project')).toEqual([{ id: 'z', patch: { archived: false } }]);
    // The store, which leaves archived projects out, now holds the restored one.
    expect(useProjectsStore.getState().projects.map((p) => p.id)).toEqual(['a', 'z']);
  });
});
