import type { StoreTaskFilter } from '../../stores/tasksStore';

/**
 * Each column's first cards, read at once: more than a column 1,600 px tall shows (cards of 76 px
 * and their gaps). At thirty projects that is 600 rows; the rest come a page at a time.
 */
export const BOARD_FIRST_CARDS = 20;

/**
 * The all-projects board's list: only open tasks are shown, so only open tasks are asked for;
 * each column's first ones at once, then the whole list a page at a time while the page is idle.
 */
export const BOARD_FILTER: StoreTaskFilter = { include_archived: false, pending: true, paged: true, firstPerProject: BOARD_FIRST_CARDS };
