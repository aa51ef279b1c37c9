import type { StoreTaskFilter } from '../../stores/tasksStore';

/** Each column's first cards, read at once: more than a tall window's column shows. */
export const BOARD_FIRST_CARDS = 30;

/**
 * The all-projects board's list: only open tasks are shown, so only open tasks are asked for;
 * each column's first ones at once, then the whole list a page at a time while the page is idle.
 */
export const BOARD_FILTER: StoreTaskFilter = { include_archived: false, pending: true, paged: true, firstPerProject: BOARD_FIRST_CARDS };
