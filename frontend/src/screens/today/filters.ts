import type { StoreTaskFilter } from '../../stores/tasksStore';

/**
 * The lists of the day plan and of Upcoming, as the task store is asked for them. Upcoming holds
 * the open tasks of every day: finished ones are behind, not ahead. It may hold thousands, so its
 * first rows are shown before the rest is read.
 */
export const TODAY_FILTER: StoreTaskFilter = { date: 'today' };
export const UPCOMING_FILTER: StoreTaskFilter = { date: null, pending: true, paged: true };
