import { DASHBOARD_FILTER } from '../screens/dashboard/dashboardModel';
import { readCountsAhead } from '../screens/dashboard/startCounts';
import { TODAY_FILTER, UPCOMING_FILTER } from '../screens/today/filters';
import { useProjectsStore } from '../stores/projectsStore';
import { useSettingsStore } from '../stores/settingsStore';
import { useTasksStore } from '../stores/tasksStore';
import type { NavState } from './nav';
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

/**
 * Asks for a day list as soon as its screen is chosen; the screen's own request shares it.
 * Null for a screen without one; the promise settles once the list is in the store.
 */
export function prefetchScreenData(nav: NavState): Promise<void> | null {
  const filter = nav.kind === 'today' ? TODAY_FILTER : nav.kind === 'upcoming' ? UPCOMING_FILTER : null;
  return filter ? useTasksStore.getState().setFilter(filter) : null;
}
