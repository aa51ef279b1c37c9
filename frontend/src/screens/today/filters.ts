import type { StoreTaskFilter } from '../../stores/tasksStore';

/** The lists of the day plan and of Upcoming (every day), as the task store is asked for them. */
export const TODAY_FILTER: StoreTaskFilter = { date: 'today' };
export const UPCOMING_FILTER: StoreTaskFilter = { date: null };
