import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it } from 'vitest';
import { readTimeBlocks, TIME_BLOCKS_KEY } from '../../stores/timeBlocksStore';
import { useToastStore } from '../../stores/toastStore';
import { answerCommands, callsOf } from '../../test/commands';
import type { FakeBridge } from '../../test/fakeBridge';
import { screenTest } from '../../test/screenTest';
import { project, task } from '../../test/fixtures';
import { WeekPlannerScreen } from './WeekPlannerScreen';

// Wednesday 11 March 2026.
const bridgeOf = screenTest(new Date(2026, 2, 11, 10, 0));
let bridge: FakeBridge;
beforeEach(() => {
  bridge = bridgeOf();
});

const TASKS = [
  task('a', 'Draft the brief', { project_id: 'p', scheduled_for_date: '2026-03-12', estimated_minutes: 25 }),
  task('b', 'Plan the trip', { project_id: 'p' }),
  task('c', 'Finished', { project_id: 'p', status: 'done' }),
];

/** The back end's answers for these tasks: a page of the open ones, and one task by id. */
const lists = (tasks: typeof TASKS) => ({
  list_tasks_page: (a: Record<string, unknown>) =>
    tasks.filter((t) => t.status !== 'done' && t.status !== 'archived').slice(a.offset as number, (a.offset as number) + (a.limit as number)),
  list_tasks: (a: Record<string, unknown>) => tasks.filter((t) => t.id === (a.filter as { id?: string }).id),
});

const slot = (key: string) => document.querySelector(`[data-slot="${key}"]`) as HTMLElement;
const chips = () => screen.queryAllByTestId('planner-chip').map((e) => e.textContent);

describe('the week planner', () => {
  it('places a picked task in a slot: on that day, with an hour when it had no estimate', async () => {
    answerCommands(bridge, {
      list_projects: [project('p', 'Home')],
      ...lists(TASKS),
      update_task: (a: Record<string, unknown>) => ({ ...TASKS.find((t) => t.id === a.id)!, ...(a.patch as object) }),
    });
    const user = userEvent.setup();
    render(<WeekPlannerScreen />);
    await waitFor(() => expect(chips()).toEqual(['Draft the brief', 'Plan the trip']));
    expect(screen.getByTestId('planner-range').textContent).toBe('Mar 9 – Mar 15');

    await user.click(slot('2026-03-10_09'));
    await user.click(within(screen.getByTestId('planner-picker')).getByText('Plan the trip'));
    await waitFor(() => expect(within(slot('2026-03-10_09')).getByTestId('planner-block').textContent).toContain('Plan the trip'));
    expect(readTimeBlocks()).toEqual({ '2026-03-10_09': 'b' });
    expect(callsOf(bridge, 'update_task')).toEqual([{ id: 'b', patch: { scheduled_for_date: '2026-03-10', estimated_minutes: 60 } }]);
    expect(chips()).toEqual(['Draft the brief']);

    // A drop moves a placed task; the estimate of 25 minutes stays.
    const data = { getData: () => 'a', setData: () => {}, dropEffect: '' };
    fireEvent.drop(slot('2026-03-10_09'), { dataTransfer: data });
    await waitFor(() => expect(readTimeBlocks()).toEqual({ '2026-03-10_09': 'a' }));
    expect(callsOf(bridge, 'update_task')[1]).toEqual({ id: 'a', patch: { scheduled_for_date: '2026-03-10' } });
    await waitFor(() => expect(chips()).toEqual(['Plan the trip']));

    await user.hover(within(slot('2026-03-10_09')).getByTestId('planner-block'));
    await user.click(within(slot('2026-03-10_09')).getByRole('button', { name: 'Remove' }));
    expect(readTimeBlocks()).toEqual({});
  });

  it('says there are no open tasks rather than that all are blocked', async () => {
    answerCommands(bridge, { list_projects: [], ...lists([TASKS[2]]) });
    render(<WeekPlannerScreen />);
    await waitFor(() => expect(screen.getByTestId('planner-side').textContent).toContain('No open tasks.'));
    expect(screen.getByTestId('planner-side').textContent).not.toContain('Nice');

    localStorage.setItem(TIME_BLOCKS_KEY, JSON.stringify({ '2026-03-10_09': 'b' }));
    window.dispatchEvent(new Event('time-blocks-changed'));
    answerCommands(bridge, { list_projects: [], ...lists([TASKS[1]]) });
    await userEvent.setup().click(screen.getByRole('button', { name: 'Next week' }));
    await waitFor(() => expect(screen.getByTestId('planner-side').textContent).toContain('All open tasks are blocked. Nice.'));
  });

  it('reads the first open tasks it has room for, and a placed task beyond them by its id', async () => {
    const many = [...Array.from({ length: 80 }, (_, i) => task(`t${i}`, `Task ${i}`, { project_id: 'p' })), task('far', 'Far away', { project_id: 'p' })];
    localStorage.setItem(TIME_BLOCKS_KEY, JSON.stringify({ '2026-03-10_09': 'far', '2026-03-10_10': 't0' }));
    answerCommands(bridge, { list_projects: [], ...lists(many) });
    render(<WeekPlannerScreen />);
    await waitFor(() => expect(within(slot('2026-03-10_09')).getByTestId('planner-block').textContent).toContain('Far away'));
    expect(callsOf(bridge, 'list_tasks_page')).toEqual([{ filter: { pending: true }, offset: 0, limit: 52 }]);
    expect(callsOf(bridge, 'list_tasks')).toEqual([{ filter: { id: 'far' } }]);
    expect(chips()).toHaveLength(30);
    expect(chips()[0]).toBe('Task 1');
  });

  it('keeps the block and says so when the task cannot be scheduled', async () => {
    localStorage.setItem(TIME_BLOCKS_KEY, 'not json');
    answerCommands(bridge, { list_projects: [], ...lists(TASKS), update_task: new Error('task not found') });
    const user = userEvent.setup();
    render(<WeekPlannerScreen />);
    await waitFor(() => expect(chips()).toHaveLength(2));
    await user.click(slot('2026-03-13_21'));
    await user.click(within(screen.getByTestId('planner-picker')).getByText('Draft the brief'));
    await waitFor(() => expect(useToastStore.getState().toasts.map((t) => t.title)).toEqual(['Schedule failed']));
    expect(readTimeBlocks()).toEqual({ '2026-03-13_21': 'a' });
  });
});

describe('the week planner by keyboard', () => {
  it('picks a task from the side list, moves through the hours with the arrows and places it with Enter', async () => {
    answerCommands(bridge, {
      list_projects: [project('p', 'Home')],
      ...lists(TASKS),
      update_task: (a: Record<string, unknown>) => ({ ...TASKS.find((t) => t.id === a.id)!, ...(a.patch as object) }),
    });
    const user = userEvent.setup();
    render(<WeekPlannerScreen />);
    await waitFor(() => expect(chips()).toHaveLength(2));
    const side = screen.getByRole('list', { name: 'Unblocked tasks' });
    for (let i = 0; i < 20 && !side.contains(document.activeElement); i++) await user.tab();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Draft the brief' }));
    await user.keyboard('{ArrowDown}{Enter}');
    expect(screen.getByRole('button', { name: 'Plan the trip' }).getAttribute('aria-pressed')).toBe('true');
    // The grid takes the focus on today's first free hour from now: Wednesday at 10.
    expect(document.activeElement).toBe(slot('2026-03-11_10'));
    expect(screen.getByRole('status').textContent).toContain('Picked "Plan the trip"');
    await user.keyboard('{ArrowLeft}{ArrowDown}{Enter}');
    await waitFor(() => expect(readTimeBlocks()).toEqual({ '2026-03-10_11': 'b' }));
    expect(callsOf(bridge, 'update_task')).toEqual([{ id: 'b', patch: { scheduled_for_date: '2026-03-10', estimated_minutes: 60 } }]);
    expect(screen.getByRole('status').textContent).toBe('Placed "Plan the trip" on Tuesday, March 10 at 11:00.');
    expect(document.activeElement).toBe(slot('2026-03-10_11'));
    expect(slot('2026-03-10_11').getAttribute('aria-label')).toBe('Tuesday, March 10, 11:00: Plan the trip');
    // Tab goes through the block's buttons, then leaves the grid.
    await user.tab();
    expect(document.activeElement).toBe(within(slot('2026-03-10_11')).getByRole('button', { name: 'Jolt' }));
    await user.tab();
    expect(document.activeElement).toBe(within(slot('2026-03-10_11')).getByRole('button', { name: 'Remove' }));

    // Enter on a free hour with nothing picked asks which task; Escape puts a picked one back.
    await user.tab({ shift: true });
    await user.tab({ shift: true });
    await user.keyboard('{ArrowUp}{Enter}');
    expect(await screen.findByRole('dialog', { name: 'Pick a task for this slot' })).toBeTruthy();
    await user.keyboard('{Escape}');
    await waitFor(() => expect(document.activeElement).toBe(slot('2026-03-10_10')));
    const chip = screen.getByRole('button', { name: 'Draft the brief' });
    act(() => chip.focus());
    await user.keyboard('{Enter}{Escape}');
    expect(document.activeElement).toBe(chip);
    expect(chip.getAttribute('aria-pressed')).toBe('false');
  });
});
