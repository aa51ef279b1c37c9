import { DASHBOARD_FILTER } from '../screens/dashboard/dashboardModel';
import { useProjectsStore } from '../stores/projectsStore';
import { useSettingsStore } from '../stores/settingsStore';
import { useTasksStore } from '../stores/tasksStore';

/**
 * Asks for what the start screen shows while the window's code is still being fetched, so its
 * first draw has the data instead of waiting a round of effects for it. The screen and the
 * window ask again on mounting and share these loads.
 */
export function prefetchStartData(): void {
  useSettingsStore.getState().ensureLoaded().catch(() => {});
  useProjectsStore.getState().ensureLoaded().catch(() => {});
  useTasksStore.getState().setFilter(DASHBOARD_FILTER).catch(() => {});
}
