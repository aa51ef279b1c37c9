import type { StoreTaskFilter } from '../../stores/tasksStore';

/**
 * The all-projects board's list: only open tasks are shown, so only open tasks are asked for;
 * the first ones at once, the rest a page at a time while the page is idle.
 */
export const BOARD_FILTER: StoreTaskFilter = { include_archived: false, pending: true, paged: true };
