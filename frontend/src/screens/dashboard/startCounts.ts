import { api } from '../../api/client';

/** What the cards count: every pending task of each project. */
export const COUNTED = { pending: true };

let readAhead: ReadonlyMap<string, number> | null = null;

/**
 * Asks for the cards' pending counts while the window's code is still being read, so the start
 * screen's first draw has them instead of drawing every card again once they come. Settles once
 * they are in.
 */
export function readCountsAhead(): Promise<void> {
  return api.countTasksByProject(COUNTED).then((rows) => {
    readAhead = new Map(rows);
  });
}

/** The counts read ahead, if they are in; once: later mounts ask for their own. */
export function takeCountsReadAhead(): ReadonlyMap<string, number> | null {
  const counts = readAhead;
  readAhead = null;
  return counts;
}
