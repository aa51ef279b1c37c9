import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { prefetchScreenData } from '../../app/startData';
import { useHabitsStore } from '../../stores/habitsStore';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Habit, HabitWithCheckins } from '../../api/types';
import { TUTORIAL_SEEN_KEY } from '../../components/tutorial/tutorials';
import { useNewRowStore } from '../../components/ui/newRow';
import { localDay } from '../../lib/dates';
import { habitDayName } from '../../lib/spoken';
import { getHabitPatterns, setHabitPatterns } from '../../stores/habitTaskLinks';
import { useToastStore } from '../../stores/toastStore';
import { answerCommands, callsOf } from '../../test/commands';
import { installFakeBridge, removeBridge, type FakeBridge } from '../../test/fakeBridge';
import { stubLayout } from '../../test/layout';
import { HabitsScreen } from './HabitsScreen';
import { dueOn, gridDays, parsePatterns, streak } from './habitsModel';

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const day = (y: number, m: number, d: number) => new Date(y, m - 1, d, 12);
const daysBack = (from: Date, n: number) => Array.from({ length: n }, (_, i) => localDay(new Date(from.getTime() - i * 86_400_000)));

describe('habit grid logic', () => {
  it('covers today and the 20 days before it, oldest first', () => {
    const days = gridDays(day(2025, 3, 10));
    expect(days).toHaveLength(21);
    expect(days[0]).toBe('2025-02-18');
    expect(days[20]).toBe('2025-03-10');
  });

  it('counts the streak back from today, at most the shown days', () => {
    const today = day(2025, 3, 10);
    expect(streak(new Set(daysBack(today, 30)), today)).toBe(21);
    expect(streak(new Set(['2025-03-10', '2025-03-09', '2025-03-07']), today)).toBe(2);
    // Checked through yesterday: the streak still shows today, which is no miss while it lasts.
    expect(streak(new Set(['2025-03-09', '2025-03-08']), today)).toBe(2);
    // A due day left unticked before today ends it.
    expect(streak(new Set(['2025-03-08', '2025-03-07']), today)).toBe(0);
  });

  it('counts only the days a habit is due', () => {
    // 2025-03-10 is a Monday; the weekend before it is not due for a Monday-to-Friday habit.
    const today = day(2025, 3, 10);
    const weekdaysOnly = dueOn({ frequency: 'weekdays', weekdays: null });
    const friThu = new Set(['2025-03-07', '2025-03-06']);
    expect(streak(friThu, today, weekdaysOnly)).toBe(2);
    expect(streak(friThu, today)).toBe(0); // a daily habit missed the weekend
    // A tick on a day off does not add to the streak.
    expect(streak(new Set([...friThu, '2025-03-08']), today, weekdaysOnly)).toBe(2);
    expect(streak(new Set(['2025-03-10', ...friThu]), today, weekdaysOnly)).toBe(3);
    // Chosen weekdays (Monday, Wednesday) take the place of the frequency.
    const monWed = dueOn({ frequency: 'custom', weekdays: '1,3' });
    expect(['2025-03-10', '2025-03-11', '2025-03-12'].map(monWed)).toEqual([true, false, true]);
    expect(streak(new Set(['2025-03-05', '2025-03-03']), today, monWed)).toBe(2);
    expect(streak(new Set(['2025-03-03']), today, monWed)).toBe(0); // Wednesday the 5th was missed
    // No valid weekday: every day is due.
    expect(dueOn({ frequency: 'custom', weekdays: '0,9' })('2025-03-08')).toBe(true);
  });

  it('reads comma-separated patterns', () => {
    expect(parsePatterns('  run , , Gym ')).toEqual(['run', 'Gym']);
    expect(parsePatterns(' , ')).toEqual([]);
  });
});

const habit = (id: string, name: string, extra: Partial<Habit> = {}): Habit => ({
  id, name, color: '#22C55E', frequency: 'daily', weekdays: null, active: 1, position: 0,
  created_at: '2026-01-01T00:00:00+00:00', ...extra,
});

let bridge: FakeBridge;
let grid: HabitWithCheckins[];
// The page's clock starts at a fixed local noon and runs on from there: "today" stays the day
// the test means, whenever and in whatever zone it runs.
const NOW = new Date(2026, 6, 9, 12, 0, 0);
const today = localDay(NOW);
const runClock = () => vi.useFakeTimers({ toFake: ['Date'], now: NOW, shouldAdvanceTime: true });

stubLayout();

beforeEach(() => {
  runClock();
  bridge = installFakeBridge();
  localStorage.setItem(TUTORIAL_SEEN_KEY, '{"habits":true}');
  grid = [{ habit: habit('h1', 'Read'), checkin_dates: [today] }];
  answerCommands(bridge, {
    habit_grid: () => grid,
    checkin_habit: (a) => {
      grid = grid.map((r) => (r.habit.id === a.habitId ? { ...r, checkin_dates: [...r.checkin_dates, a.date as string] } : r));
      return null;
    },
    uncheckin_habit: (a) => {
      grid = grid.map((r) => (r.habit.id === a.habitId ? { ...r, checkin_dates: r.checkin_dates.filter((d) => d !== a.date) } : r));
      return null;
    },
    create_habit: (a) => {
      const input = a.input as { name: string };
      if (input.name === 'taken') return new Error('name taken');
      grid = [...grid, { habit: habit('h2', input.name), checkin_dates: [] }];
      return grid[grid.length - 1].habit;
    },
    delete_habit: (a) => {
      grid = grid.filter((r) => r.habit.id !== a.id);
      return null;
    },
  });
});
afterEach(() => {
  cleanup();
  removeBridge();
  localStorage.clear();
  useToastStore.setState({ toasts: [] });
  vi.useRealTimers();
});

const streakOf = (name: string) =>
  within(screen.getByText(name).closest('[data-testid=habit-row]') as HTMLElement).getByTestId('habit-streak').textContent;

describe('HabitsScreen', () => {
  it('is one Tab stop of habits; a row takes three more: its days (by the arrows), auto-check and delete', async () => {
    grid = [...grid, { habit: habit('h2', 'Walk'), checkin_dates: [] }];
    const user = userEvent.setup();
    render(
      <>
        <HabitsScreen />
        <button type="button">After</button>
      </>,
    );
    const list = await screen.findByRole('list', { name: 'Habits' });
    await waitFor(() => expect(within(list).getAllByRole('listitem')).toHaveLength(2));
    for (let i = 0; i < 10 && !list.contains(document.activeElement); i++) await user.tab();
    expect(document.activeElement).toBe(within(list).getByRole('listitem', { name: 'Read, streak 1 day' }));
    await user.keyboard('{ArrowDown}');
    const walk = within(list).getByRole('listitem', { name: 'Walk, streak 0 days' });
    expect(document.activeElement).toBe(walk);
    await user.tab();
    const days = within(walk).getAllByRole('button', { pressed: false }).filter((b) => b.dataset.date);
    expect(document.activeElement).toBe(days[0]);
    await user.keyboard('{ArrowRight}');
    expect(document.activeElement).toBe(days[1]);
    await user.tab();
    expect(document.activeElement).toBe(within(walk).getByRole('button', { name: 'Link to task' }));
    await user.tab();
    expect(document.activeElement).toBe(within(walk).getByRole('button', { name: 'Delete habit "\u2068Walk\u2069"' }));
    await user.tab();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'After' }));
  });

  it('asks for the last 21 local days and shows the streak', async () => {
    render(<HabitsScreen />);
    await waitFor(() => expect(streakOf('Read')).toBe('🔥 1d'));
    const [args] = callsOf(bridge, 'habit_grid');
    expect(args).toEqual({ start: gridDays()[0], end: today });
  });

  it('opens on the grid read as the screen was chosen, drawn at once and not read again', async () => {
    const days = gridDays();
    // The read stays fresh for a while of the page's clock: held still here, so that a busy
    // machine's slow render does not outlast it.
    vi.useRealTimers();
    vi.useFakeTimers({ toFake: ['performance', 'Date'], now: NOW });
    try {
      await prefetchScreenData({ kind: 'habits' });
      expect(useHabitsStore.getState().fresh(days[0], today)).toBe(true);
      render(<HabitsScreen />);
      expect(streakOf('Read')).toBe('🔥 1d');
      await act(async () => {});
      expect(callsOf(bridge, 'habit_grid')).toEqual([{ start: days[0], end: today }]);
    } finally {
      vi.useRealTimers();
      runClock();
    }
  });

  it("draws a row's hidden tools with their icons once the row is reached", async () => {
    render(<HabitsScreen />);
    const remove = await screen.findByRole('button', { name: 'Delete habit "\u2068Read\u2069"' });
    const link = screen.getByRole('button', { name: 'Link to task' });
    expect([remove.querySelector('svg'), link.querySelector('svg')]).toEqual([null, null]);
    fireEvent.pointerEnter(remove.closest('[data-testid=habit-row]')!);
    expect(remove.querySelector('svg')).not.toBeNull();
    expect(link.querySelector('svg')).not.toBeNull();
  });

  it('draws the days a habit is not due apart from the others', async () => {
    grid = [{ habit: habit('h2', 'Work out', { frequency: 'weekdays' }), checkin_dates: [] }];
    render(<HabitsScreen />);
    await screen.findByText('Work out');
    const weekend = gridDays().filter((d) => [0, 6].includes(new Date(`${d}T12:00:00`).getDay()));
    const off = [...document.querySelectorAll('[data-due=false]')].map((c) => c.getAttribute('data-date'));
    expect(off).toEqual(weekend);
    const notDue = screen.getByRole('button', { name: habitDayName(weekend[0], localDay(), 'not due') });
    expect(notDue.getAttribute('aria-label')).toMatch(/^(Saturday|Sunday), [A-Z][a-z]+ \d{1,2}, not due$/);
    // The tooltip stays the date.
    expect(notDue.getAttribute('title')).toBe(`${weekend[0]} · not due`);
  });

  it('ticks and unticks a day, reloading after each', async () => {
    const user = userEvent.setup();
    render(<HabitsScreen />);
    const cell = await screen.findByRole('button', { name: habitDayName(today, today, 'done') });
    expect(cell.getAttribute('aria-label')).toMatch(/, today, done$/);
    expect(cell.getAttribute('title')).toBe(today);
    expect(cell.getAttribute('aria-pressed')).toBe('true');
    await user.click(cell);
    await waitFor(() => expect(streakOf('Read')).toBe('🔥 0d'));
    expect(callsOf(bridge, 'uncheckin_habit')).toEqual([{ habitId: 'h1', date: today }]);
    await user.click(screen.getByRole('button', { name: habitDayName(today, today, 'not done') }));
    await waitFor(() => expect(streakOf('Read')).toBe('🔥 1d'));
    expect(callsOf(bridge, 'checkin_habit')).toEqual([{ habitId: 'h1', date: today }]);
  });

  it('shows the empty state when there are no habits', async () => {
    answerCommands(bridge, { habit_grid: [] });
    render(<HabitsScreen />);
    expect(await screen.findByText('No habits yet.')).toBeTruthy();
  });

  it('creates a habit with a trimmed name and keeps the dialog open on failure', async () => {
    const user = userEvent.setup();
    render(<HabitsScreen />);
    await screen.findByText('Read');
    await user.click(screen.getByTestId('new-habit'));
    const create = screen.getByRole('button', { name: 'Create' }) as HTMLButtonElement;
    expect(create.disabled).toBe(true);
    await user.type(screen.getByLabelText('Name'), 'taken{Enter}');
    await waitFor(() => expect(useToastStore.getState().toasts.map((t) => t.title)).toContain('Create failed: name taken'));
    expect(screen.getByTestId('new-habit-dialog')).toBeTruthy();
    await user.clear(screen.getByLabelText('Name'));
    await user.type(screen.getByLabelText('Name'), '  Stretch  ');
    await user.click(screen.getByRole('radio', { name: 'Red' }));
    await user.click(screen.getByRole('button', { name: 'Create' }));
    await screen.findByText('Stretch');
    expect(callsOf(bridge, 'create_habit').at(-1)).toEqual({ input: { name: 'Stretch', color: '#EF4444', frequency: 'daily' } });
    expect(useToastStore.getState().toasts.map((t) => t.title)).toContain('Habit created');
    expect(screen.queryByTestId('new-habit-dialog')).toBeNull();
    // The new habit is the row marked as just made; its list brings it into view.
    expect(useNewRowStore.getState().id).toBe('h2');
  });

  it('deletes a habit only once confirmed', async () => {
    const user = userEvent.setup();
    render(<HabitsScreen />);
    await user.click(await screen.findByRole('button', { name: 'Delete habit "\u2068Read\u2069"' }));
    await user.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(callsOf(bridge, 'delete_habit')).toEqual([]);
    await user.click(screen.getByRole('button', { name: 'Delete habit "\u2068Read\u2069"' }));
    await user.click(within(screen.getByTestId('confirm-dialog')).getByRole('button', { name: 'Delete' }));
    expect(await screen.findByText('No habits yet.')).toBeTruthy();
    expect(callsOf(bridge, 'delete_habit')).toEqual([{ id: 'h1' }]);
  });

  it('saves auto-check patterns from the popover', async () => {
    const user = userEvent.setup();
    render(<HabitsScreen />);
    await user.click(await screen.findByRole('button', { name: 'Link to task' }));
    await user.type(screen.getByLabelText('Task title patterns'), ' run , , Gym {Enter}');
    expect(getHabitPatterns('h1')).toEqual(['run', 'Gym']);
    const linked = await screen.findByRole('button', { name: 'Auto-check on: run, Gym' });
    await user.click(linked);
    await user.click(screen.getByRole('button', { name: 'Clear' }));
    expect(getHabitPatterns('h1')).toEqual([]);
    setHabitPatterns('h1', ['walk']);
    expect(await screen.findByRole('button', { name: 'Auto-check on: walk' })).toBeTruthy();
  });
});
