import { create } from 'zustand';
import { api } from '../api/client';
import { combineSubscriptions, onHabitChanged } from '../api/events';
import { ignored } from '../api/ignored';
import type { HabitWithCheckins } from '../api/types';

/** How long a burst of events may take before its one reload starts. */
const RELOAD_BURST_MS = 30;

interface HabitsState {
  /** The habits with their check-ins between `range`'s two days. */
  rows: HabitWithCheckins[];
  range: { start: string; end: string } | null;
  loaded: boolean;
  /** Reads the grid of these days. */
  show: (start: string, end: string) => Promise<void>;
  reload: () => Promise<void>;
  /** Asks for a reload; every request of one burst shares a single reload. */
  requestReload: () => Promise<void>;
  /** Ticks a day, or unticks it when `checked`; the grid is read again after. */
  toggle: (habitId: string, date: string, checked: boolean) => Promise<void>;
  remove: (habitId: string) => Promise<void>;
  /** Listens to the habit events for as long as the returned function is not called. */
  subscribe: () => () => void;
}

let asked = 0;
let shown = 0;
let waiting: Promise<void> | null = null;

export const useHabitsStore = create<HabitsState>((set, get) => ({
  rows: [],
  range: null,
  loaded: false,
  show: (start, end) => {
    set({ range: { start, end } });
    return get().reload();
  },
  reload: async () => {
    const range = get().range;
    if (!range) return;
    const ticket = ++asked;
    let rows: HabitWithCheckins[];
    try {
      rows = await api.habitGrid(range.start, range.end);
    } catch (e) {
      // The screen shows no habits rather than a grid it cannot vouch for.
      rows = [];
      ignored('habits', 'the grid shows no habits')(e);
    }
    // An older answer, or one for days no longer shown, never replaces a newer one.
    if (get().range !== range || ticket < shown) return;
    shown = ticket;
    set({ rows, loaded: true });
  },
  requestReload: () =>
    (waiting ??= new Promise<void>((resolve) => {
      setTimeout(() => {
        waiting = null;
        void get().reload().finally(resolve);
      }, RELOAD_BURST_MS);
    })),
  // The back end announces each change before it answers: the change's own event and the read
  // after the answer share one reload.
  toggle: async (habitId, date, checked) => {
    await (checked ? api.uncheckinHabit(habitId, date) : api.checkinHabit(habitId, date));
    await get().requestReload();
  },
  remove: async (habitId) => {
    await api.deleteHabit(habitId);
    await get().requestReload();
  },
  subscribe: () => combineSubscriptions(onHabitChanged(() => void get().requestReload())),
}));

/** Forgets the list and its order records between tests. */
export function resetHabitsStoreForTests(): void {
  asked = 0;
  shown = 0;
  waiting = null;
  useHabitsStore.setState({ rows: [], range: null, loaded: false });
}
