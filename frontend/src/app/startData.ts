import { BOARD_FILTER } from '../screens/board/filters';
import { DASHBOARD_FILTER } from '../screens/dashboard/dashboardModel';
import { readCountsAhead } from '../screens/dashboard/startCounts';
import { TODAY_FILTER, UPCOMING_FILTER } from '../screens/today/filters';
import { gridDays } from '../screens/habits/habitsModel';
import { useHabitsStore } from '../stores/habitsStore';
import { useNotesStore } from '../stores/notesStore';
import { useProjectsStore } from '../stores/projectsStore';
import { useSettingsStore } from '../stores/settingsStore';
import { useTasksStore, type StoreTaskFilter } from '../stores/tasksStore';
import type { NavState } from '../lib/nav';
import { ignored } from '../api/ignored';

/**
 * Asks for what the start screen shows while the window's code is still being fetched, so its
 * first draw has the data instead of waiting a round of effects for it. The screen and the
 * window ask again on mounting and share these loads. Settles (never rejects) once all are in.
 */
export function prefetchStartData(): Promise<void> {
  // Asked for now, not waited for: the start screen takes them when they come.
  readCountsAhead();
  const loads = [
    useSettingsStore.getState().ensureLoaded(),
    useProjectsStore.getState().ensureLoaded(),
    useTasksStore.getState().setFilter(DASHBOARD_FILTER),
  ].map((p) => p.catch(ignored('app', 'the screen reads its data itself')));
  return Promise.all(loads).then(() => undefined);
}

/** The task list each screen shows first, for the screens that ask the task store for one. */
const SCREEN_LISTS: Partial<Record<NavState['kind'], StoreTaskFilter>> = {
  today: TODAY_FILTER,
  upcoming: UPCOMING_FILTER,
  board: BOARD_FILTER,
};

/**
 * Asks for a screen's task list (or the habit grid) as soon as the screen is chosen; the screen's
 * own request shares it. Null for a screen without one; the promise settles once it is in.
 */
export function prefetchScreenData(nav: NavState): Promise<void> | null {
  if (nav.kind === 'notes') return useNotesStore.getState().readAhead(null, nav.openNoteId);
  if (nav.kind === 'habits') {
    const days = gridDays();
    return useHabitsStore.getState().readAhead(days[0], days[days.length - 1]);
  }
  const filter = SCREEN_LISTS[nav.kind] ?? null;
  return filter ? useTasksStore.getState().setFilter(filter) : null;
}
