import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Habit, HabitWithCheckins } from '../api/types';
import { answerCommands, callsOf } from '../test/commands';
import { installFakeBridge, removeBridge, type FakeBridge } from '../test/fakeBridge';
import { resetHabitsStoreForTests, useHabitsStore } from './habitsStore';

const habit = (id: string, name: string): Habit => ({
  id, name, color: '#22C55E', frequency: 'daily', weekdays: null, active: 1, position: 0, created_at: '2026-01-01T00:00:00+00:00',
});

let bridge: FakeBridge;
let grid: HabitWithCheckins[];
let unsubscribe: () => void;
const store = () => useHabitsStore.getState();

beforeEach(async () => {
  vi.useFakeTimers();
  bridge = installFakeBridge();
  grid = [{ habit: habit('h1', 'Read'), checkin_dates: [] }];
  answerCommands(bridge, {
    habit_grid: () => grid,
    checkin_habit: (a) => {
      grid = grid.map((r) => (r.habit.id === a.habitId ? { ...r, checkin_dates: [...r.checkin_dates, a.date as string] } : r));
      // The back end announces the check-in before it answers.
      bridge.deliver('habit:checkin', a.habitId);
      return null;
    },
  });
  unsubscribe = store().subscribe();
  await store().show('2026-05-01', '2026-05-21');
});
afterEach(() => {
  unsubscribe();
  resetHabitsStoreForTests();
  removeBridge();
  vi.useRealTimers();
});

describe('habits store', () => {
  it('a check-in made elsewhere is read into the grid, once for a burst of events', async () => {
    grid = [{ habit: habit('h1', 'Read'), checkin_dates: ['2026-05-20'] }, { habit: habit('h2', 'Walk'), checkin_dates: [] }];
    bridge.deliver('habit:checkin', 'h1');
    bridge.deliver('habit:created', habit('h2', 'Walk'));
    await vi.advanceTimersByTimeAsync(100);
    expect(callsOf(bridge, 'habit_grid')).toHaveLength(2);
    expect(store().rows.map((r) => [r.habit.id, r.checkin_dates])).toEqual([['h1', ['2026-05-20']], ['h2', []]]);
  });

  it("the page's own check-in and its event share one read of the grid", async () => {
    const done = store().toggle('h1', '2026-05-21', false);
    await vi.advanceTimersByTimeAsync(100);
    await done;
    expect(callsOf(bridge, 'habit_grid')).toHaveLength(2);
    expect(store().rows[0].checkin_dates).toEqual(['2026-05-21']);
  });

  it('a tick shows at the click, and a refused one is put back', async () => {
    let answer = () => {};
    answerCommands(bridge, {
      habit_grid: () => grid,
      checkin_habit: (a) =>
        new Promise<null>((go) => {
          answer = () => {
            grid = [{ ...grid[0], checkin_dates: [a.date as string] }];
            go(null);
          };
        }),
      uncheckin_habit: new Error('habit not found'),
    });
    const ticking = store().toggle('h1', '2026-05-21', false);
    expect(store().rows[0].checkin_dates).toEqual(['2026-05-21']);
    answer();
    await vi.advanceTimersByTimeAsync(100);
    await ticking;
    expect(store().rows[0].checkin_dates).toEqual(['2026-05-21']);
    const unticking = store().toggle('h1', '2026-05-21', true);
    expect(store().rows[0].checkin_dates).toEqual([]);
    await expect(unticking).rejects.toMatchObject({ message: 'habit not found' });
    expect(store().rows[0].checkin_dates).toEqual(['2026-05-21']);
  });

  it('an older grid answer never replaces a newer one', async () => {
    const answers: Array<() => void> = [];
    const sent: HabitWithCheckins[][] = [];
    bridge.invoke.mockImplementation((_cmd, _args) => {
      const rows = [{ habit: habit('h1', 'Read'), checkin_dates: sent.length === 0 ? [] : ['2026-05-21'] }];
      sent.push(rows);
      return new Promise((resolve) => answers.push(() => resolve(rows)));
    });
    const first = store().reload();
    const second = store().reload();
    answers[1]();
    await second;
    answers[0]();
    await first;
    expect(store().rows[0].checkin_dates).toEqual(['2026-05-21']);
  });
});

describe('the grid read ahead of the screen', () => {
  it('is shared once by the screen asking for the same days, and then read afresh', async () => {
    resetHabitsStoreForTests();
    bridge.invoke.mockClear();
    const early = store().readAhead('2026-06-01', '2026-06-21');
    expect(store().fresh('2026-06-01', '2026-06-21')).toBe(false);
    await early;
    expect(store().fresh('2026-06-01', '2026-06-21')).toBe(true);
    expect(store().fresh('2026-06-02', '2026-06-22')).toBe(false);
    await store().show('2026-06-01', '2026-06-21');
    expect(callsOf(bridge, 'habit_grid')).toEqual([{ start: '2026-06-01', end: '2026-06-21' }]);
    // Taken once: a later visit reads again, and so does one after the read went stale.
    expect(store().fresh('2026-06-01', '2026-06-21')).toBe(false);
    await store().show('2026-06-01', '2026-06-21');
    await store().readAhead('2026-06-01', '2026-06-21');
    await vi.advanceTimersByTimeAsync(5000);
    expect(store().fresh('2026-06-01', '2026-06-21')).toBe(false);
    await store().show('2026-06-01', '2026-06-21');
    expect(callsOf(bridge, 'habit_grid')).toHaveLength(4);
  });
});
