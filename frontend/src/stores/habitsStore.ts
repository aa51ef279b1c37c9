import { create } from 'zustand';
import { errorMessage } from '../api/bridge';
import { api } from '../api/client';
import { combineSubscriptions, onHabitChanged } from '../api/events';
import { ignored } from '../api/ignored';
import type { HabitWithCheckins } from '../api/types';
import { coalesced, ReadAhead, Tickets } from './listLoader';

/** How long a grid read ahead stays fresh for the screen asking for the same days. */
const FRESH_MS = 2000;

interface HabitsState {
  /** The habits with their check-ins between `range`'s two days. */
  rows: HabitWithCheckins[];
  range: { start: string; end: string } | null;
  loaded: boolean;
  /** Why the grid could not be read, while no read has succeeded since; else null. */
  readFailed: string | null;
  /** Reads the grid of these days; a read of the same days ahead of the screen is shared once. */
  show: (start: string, end: string) => Promise<void>;
  /** Reads the grid of these days as the screen is chosen, ahead of the screen's own `show`. */
  readAhead: (start: string, end: string) => Promise<void>;
  /** Whether a read ahead of these days has come: the screen opening on it shows it at once. */
  fresh: (start: string, end: string) => boolean;
  reload: () => Promise<void>;
  /** Asks for a reload; every request of one burst shares a single reload. */
  requestReload: () => Promise<void>;
  /** Ticks a day, or unticks it when `checked`; the grid is read again after. */
  toggle: (habitId: string, date: string, checked: boolean) => Promise<void>;
  remove: (habitId: string) => Promise<void>;
  /** Listens to the habit events for as long as the returned function is not called. */
  subscribe: () => () => void;
}

type Range = { start: string; end: string };

const tickets = new Tickets();
const reloads = coalesced(() => useHabitsStore.getState().reload(), ignored('habits', 'the grid stays as it was until the next change'));
/** The read ahead of the screen: its days and its answer; its time counts from when it came. */
const ahead = new ReadAhead<{ range: Range; done: Promise<void> }>(FRESH_MS, () => performance.now());
const daysKey = (start: string, end: string) => `${start}/${end}`;
/** The read ahead of these days, while it is on its way or fresh and its days are still shown. */
function aheadOf(start: string, end: string, range: Range | null) {
  const early = ahead.peek(daysKey(start, end));
  return early && early.range === range ? early : null;
}

export const useHabitsStore = create<HabitsState>((set, get) => ({
  rows: [],
  range: null,
  loaded: false,
  readFailed: null,
  show: (start, end) => {
    const early = aheadOf(start, end, get().range);
    ahead.drop();
    if (early) return early.done;
    set({ range: { start, end } });
    return get().reload();
  },
  readAhead: (start, end) => {
    const range = { start, end };
    set({ range });
    const entry = { range, done: Promise.resolve() };
    entry.done = get()
      .reload()
      .finally(() => ahead.arrived(entry));
    ahead.keep(daysKey(start, end), entry, { arrived: false });
    return entry.done;
  },
  fresh: (start, end) => aheadOf(start, end, get().range) !== null && ahead.ready(daysKey(start, end)) && get().loaded,
  reload: async () => {
    const range = get().range;
    if (!range) return;
    const ticket = tickets.ask();
    let rows: HabitWithCheckins[] | null;
    let failure: string | null = null;
    try {
      rows = await api.habitGrid(range.start, range.end);
    } catch (e) {
      // The screen says the grid could not be read, never that there are no habits.
      rows = null;
      failure = errorMessage(e);
      ignored('habits', 'the screen says the grid could not be read')(e);
    }
    // An older answer, or one for days no longer shown, never replaces a newer one.
    if (get().range !== range || !tickets.admit(ticket)) return;
    set(rows ? { rows, loaded: true, readFailed: null } : { rows: [], loaded: true, readFailed: failure });
  },
  requestReload: () => reloads.request(),
  // The back end announces each change before it answers: the change's own event and the read
  // after the answer share one reload.
  toggle: async (habitId, date, checked) => {
    // The day shows its new state at the click; a refusal puts it back.
    const mark = (on: boolean) =>
      set({
        rows: get().rows.map((r) => {
          if (r.habit.id !== habitId) return r;
          const others = r.checkin_dates.filter((d) => d !== date);
          return { ...r, checkin_dates: on ? [...others, date].sort() : others };
        }),
      });
    mark(!checked);
    try {
      await (checked ? api.uncheckinHabit(habitId, date) : api.checkinHabit(habitId, date));
    } catch (e) {
      mark(checked);
      throw e;
    }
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
  tickets.reset();
  reloads.reset();
  ahead.drop();
  useHabitsStore.setState({ rows: [], range: null, loaded: false });
}
