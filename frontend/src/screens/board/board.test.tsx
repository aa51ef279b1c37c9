import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it } from 'vitest';
import { answerCommands } from '../../test/commands';
import type { FakeBridge } from '../../test/fakeBridge';
import { project, task } from '../../test/fixtures';
import { openTasks } from '../../test/openTasks';
import { screenTest } from '../../test/screenTest';
import { NEXT_PAGE, useTasksStore } from '../../stores/tasksStore';
import { AllProjectsBoard } from './AllProjectsBoard';
import { columnsOf, keepSameColumns, nextColumns, showColumns } from './allProjectsModel';

const bridgeOf = screenTest(new Date(2026, 2, 11, 10, 0));
let bridge: FakeBridge;
beforeEach(() => {
  bridge = bridgeOf();
});

const PROJECTS = Array.from({ length: 12 }, (_, i) => project(`p${i}`, `Project ${i}`, { position: i }));
const TASKS = PROJECTS.map((p, i) => task(`t${i}`, `Card of ${p.name}`, { project_id: p.id, position: 0 }));
const mounted = () => screen.queryAllByTestId('project-column').map((c) => c.dataset.projectId);

describe('the all-projects board', () => {
  it('mounts the columns near its view and the next ones as it scrolls sideways', async () => {
    answerCommands(bridge, { list_projects: PROJECTS, ...openTasks(TASKS).answers, count_children: [] });
    render(<AllProjectsBoard />);
    await waitFor(() => expect(mounted().length).toBeGreaterThan(0));
    const first = mounted();
    // A window of 1024 pixels holds four columns of 288 and their gaps; one more waits beside them.
    expect(first).toEqual(['p0', 'p1', 'p2', 'p3', 'p4']);
    expect(within(screen.getAllByTestId('project-column')[0]).getByText('Card of Project 0')).toBeTruthy();
    expect(screen.getByTestId('all-projects-board').dataset.count).toBe('12');

    const board = screen.getByTestId('all-projects-board');
    act(() => {
      board.scrollLeft = 304 * 8;
      fireEvent.scroll(board);
    });
    await waitFor(() => expect(mounted()).toContain('p11'));
    expect(mounted()).not.toContain('p0');
  });

  it('keeps the arrays of columns whose cards did not change', () => {
    const a = [task('a')];
    const b = [task('b')];
    const kept = keepSameColumns(new Map([['x', a], ['y', b]]), new Map([['x', [a[0]]], ['y', [b[0], task('c')]]]));
    expect(kept.get('x')).toBe(a);
    expect(kept.get('y')).not.toBe(b);
  });

  it('shows a dropped card at its place at once, and draws no column again once the store has it there', () => {
    const a = [task('a1', 'a1', { project_id: 'pa', position: 0 }), task('a2', 'a2', { project_id: 'pa', position: 1 })];
    const b = [task('b1', 'b1', { project_id: 'pb', position: 0 }), task('b2', 'b2', { project_id: 'pb', position: 1 })];
    const c = [task('c1', 'c1', { project_id: 'pc', position: 0 })];
    const store = new Map([['pa', a], ['pb', b], ['pc', c]]);
    const before = showColumns(new Map(), store, null);
    const ids = (m: Map<string, { id: string }[]>, p: string) => m.get(p)?.map((t) => t.id);

    const dropped = showColumns(before, store, { id: 'a1', from: 'pa', projectId: 'pb', order: ['b1', 'a1', 'b2'] });
    expect(ids(dropped, 'pa')).toEqual(['a2']);
    expect(ids(dropped, 'pb')).toEqual(['b1', 'a1', 'b2']);
    expect(dropped.get('pc')).toBe(before.get('pc'));

    // The store catches up: the card's new row in its new project and place; then the drop is no longer pending.
    const moved = { ...a[0], project_id: 'pb', position: 1 };
    const caughtUp = new Map([['pa', [a[1]]], ['pb', [b[0], moved, { ...b[1], position: 2 }]], ['pc', c]]);
    const still = showColumns(dropped, caughtUp, { id: 'a1', from: 'pa', projectId: 'pb', order: ['b1', 'a1', 'b2'] });
    expect(still.get('pa')).toBe(dropped.get('pa'));
    expect(ids(still, 'pb')).toEqual(['b1', 'a1', 'b2']);
    const after = showColumns(still, caughtUp, null);
    expect(after.get('pa')).toBe(dropped.get('pa'));
    expect(after.get('pb')).toBe(still.get('pb'));
    expect(after.get('pc')).toBe(before.get('pc'));

    // A drop the back end refused: the card is back in its own column.
    expect(ids(showColumns(dropped, store, null), 'pa')).toEqual(['a1', 'a2']);
  });

  describe('after a change of a few rows', () => {
    const projects = PROJECTS.slice(0, 4);
    const rows = projects.flatMap((p, i) => [0, 1, 2].map((k) => task(`${p.id}-${k}`, `${p.name} ${k}`, { project_id: p.id, position: 3 * i + k })));
    const at = (id: string) => rows.findIndex((t) => t.id === id);
    const withRow = (id: string, patch: Partial<(typeof rows)[number]>) => rows.map((t) => (t.id === id ? { ...t, ...patch } : t));
    it.each<[string, () => typeof rows, string[]]>([
      ['a card moved to another project', () => withRow('p1-1', { project_id: 'p3', position: 99 }), ['p1', 'p3']],
      ['a card renamed', () => withRow('p2-0', { title: 'renamed' }), ['p2']],
      ['a card gone', () => rows.filter((t) => t.id !== 'p0-2'), ['p0']],
      ['a card added', () => [...rows, task('n', 'n', { project_id: 'p2', position: 1 })], ['p2']],
      ['the same rows in another order', () => [rows[at('p3-0')], ...rows.filter((t) => t.id !== 'p3-0')], []],
      ['a done card', () => withRow('p0-0', { status: 'done' }), ['p0']],
      ['a card of another day at an equal position', () => [...rows, task('d', 'd', { project_id: 'p1', position: 3, scheduled_for_date: '2026-03-12' })], ['p1']],
      ['a sub-task added', () => [...rows, task('s', 's', { project_id: 'p2', position: 0, parent_task_id: 'p2-0' })], []],
      ['cards of several projects changed in the middle of the list', () => [...rows.slice(0, 4), { ...rows[4], position: 40 }, { ...rows[7], title: 'x' }, ...rows.slice(5, 7), ...rows.slice(8)], ['p1', 'p2']],
    ])('%s builds only the columns it touched, as a full build would', (_, change, touched) => {
      const before = nextColumns(null, projects, rows);
      const next = change();
      const after = nextColumns(before, projects, next);
      const full = columnsOf(projects, next);
      for (const p of projects) {
        expect(after.columns.get(p.id)?.map((t) => t.id)).toEqual(full.get(p.id)?.map((t) => t.id));
        if (touched.includes(p.id)) expect(after.columns.get(p.id)).not.toBe(before.columns.get(p.id));
        else expect(after.columns.get(p.id)).toBe(before.columns.get(p.id));
      }
    });
    it('builds every column again for other projects, and nothing for the same list', () => {
      const before = nextColumns(null, projects, rows);
      expect(nextColumns(before, projects, rows)).toBe(before);
      const more = [...projects, project('p9', 'Project 9')];
      const after = nextColumns(before, more, rows);
      expect([...after.columns.keys()]).toEqual(more.map((p) => p.id));
      expect(after.columns.get('p0')).toBe(before.columns.get('p0'));
      expect(after.columns.get('p9')).toEqual([]);
    });
  });
});

describe('the all-projects board at many tasks', () => {
  const projects = PROJECTS.slice(0, 4);
  // The first project's cards run over several pages; positions tie across days.
  const rows = [
    ...Array.from({ length: NEXT_PAGE + 100 }, (_, i) =>
      task(`a${i}`, `A ${i}`, { project_id: 'p0', position: Math.floor(i / 5), scheduled_for_date: `2026-03-1${i % 5}`, pinned: i % 13 === 0 ? 1 : 0 }),
    ),
    ...Array.from({ length: 40 }, (_, i) => task(`b${i}`, `B ${i}`, { project_id: 'p1', position: 40 - i })),
    task('c0', 'C 0', { project_id: 'p2', position: 0 }),
  ];
  const counts = () => screen.getAllByTestId('project-column').map((c) => within(c).getByTestId('column-count').textContent);
  const cardsOf = (projectId: string) =>
    within(screen.getAllByTestId('project-column').find((c) => c.dataset.projectId === projectId)!).queryAllByTestId('board-card');

  it("shows each column's first cards and its count with the first answer; the pages only add cards below them", async () => {
    const back = openTasks(rows);
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    answerCommands(bridge, {
      list_projects: projects,
      ...back.answers,
      list_tasks_page: (a) => held.then(() => back.answers.list_tasks_page(a)),
      count_children: [],
    });
    render(<AllProjectsBoard />);
    await waitFor(() => expect(cardsOf('p0').length).toBeGreaterThan(0));
    expect(counts()).toEqual([String(NEXT_PAGE + 100), '40', '1', '0']);
    const whole = columnsOf(projects, back.listed());
    const top = (p: string) => cardsOf(p).map((el) => el.dataset.taskId);
    for (const p of ['p0', 'p1', 'p2']) expect(top(p)).toEqual(whole.get(p)?.slice(0, cardsOf(p).length).map((t) => t.id));
    expect(screen.getAllByTestId('all-clear')).toHaveLength(1);
    const firstCards = cardsOf('p0');

    release();
    await waitFor(() => expect(useTasksStore.getState().listCounts).toBeNull());
    expect(useTasksStore.getState().tasks).toHaveLength(rows.length);
    expect(counts()).toEqual([String(NEXT_PAGE + 100), '40', '1', '0']);
    // The cards in view are the same elements in the same places.
    cardsOf('p0').forEach((el, i) => expect(el).toBe(firstCards[i]));
  });
});

describe('the all-projects board by keyboard', () => {
  const active = () => document.activeElement as HTMLElement;

  it('is one Tab stop; the arrows go between cards and columns; a key drag is told in words', async () => {
    const user = userEvent.setup();
    const tasks = [...TASKS, task('t0b', 'Second of Project 0', { project_id: 'p0', position: 1 })];
    answerCommands(bridge, { list_projects: PROJECTS, ...openTasks(tasks).answers, count_children: [] });
    render(<AllProjectsBoard />);
    await waitFor(() => expect(mounted().length).toBeGreaterThan(0));
    const board = screen.getByRole('group', { name: 'All projects' });
    for (let i = 0; i < 10 && !board.contains(active()); i++) await user.tab();
    const first = screen.getByRole('group', { name: 'Project 0' });
    expect(active()).toBe(within(first).getByRole('listitem', { name: 'Card of Project 0' }));
    // Cards are list items of their column, not buttons holding buttons.
    expect(within(first).getByRole('list', { name: 'Project 0' })).toBeTruthy();
    expect(board.querySelectorAll('[role=button] button, button button')).toHaveLength(0);

    await user.keyboard('{ArrowDown}');
    expect(active()).toBe(within(first).getByRole('listitem', { name: 'Second of Project 0' }));
    await user.keyboard('{ArrowRight}');
    const second = screen.getByRole('group', { name: 'Project 1' });
    expect(active()).toBe(within(second).getByRole('listitem', { name: 'Card of Project 1' }));
    await user.keyboard('{ArrowLeft}');
    expect(active()).toBe(within(first).getByRole('listitem', { name: 'Second of Project 0' }));
    // Above the cards: the adder, then the column's handle.
    await user.keyboard('{Home}{ArrowUp}');
    expect(active()).toBe(within(first).getByRole('button', { name: 'Add task' }));
    await user.keyboard('{ArrowUp}');
    expect(active()).toBe(within(first).getByRole('button', { name: 'Move the Project 0 column' }));
    await user.keyboard('{ArrowDown}{ArrowDown}');
    // Tab goes through the card's own buttons, then out of the board.
    await user.tab();
    expect(active().closest('[data-testid=card-tools]')).not.toBeNull();
    for (let i = 0; i < 10 && board.contains(active()); i++) await user.tab();
    expect(board.contains(active())).toBe(false);
    await user.tab({ shift: true });
    expect(active()).toBe(within(first).getByRole('listitem', { name: 'Card of Project 0' }));

    // Space picks the card up and says so with its title and place; Escape puts it back.
    await user.keyboard(' ');
    // Picked up, it is over a place of a column (without layout here, any).
    await waitFor(() => expect(screen.getByRole('status').textContent).toMatch(/^"Card of Project 0" is over position \d+ of Project \d+\.$/));
    await user.keyboard('{Escape}');
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe('Moving "Card of Project 0" was cancelled: it stays at position 1 of Project 0.'));
    expect(screen.getByRole('status').textContent).not.toMatch(/col:|t0/);
  });
});
