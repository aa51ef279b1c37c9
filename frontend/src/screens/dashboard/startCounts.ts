import { api } from '../../api/client';

/** What the cards count: every pending task of each project. */
export const COUNTED = { pending: true };

type Counts = ReadonlyMap<string, number>;

let asking: Promise<Counts> | null = null;
let answered: Counts | null = null;

/**
 * Asks for the cards' pending counts while the window's code is still being read. The start
 * screen takes them: drawn at once when they are already in, else awaited instead of asked again.
 * The first draw never waits for them (with many tasks they take longer than the list).
 */
export function readCountsAhead(): void {
  answered = null;
  const ask = api.countTasksByProject(COUNTED).then((rows): Counts => {
    const counts = new Map(rows);
    if (asking === ask) answered = counts;
    return counts;
  });
  asking = ask;
  // Whoever takes them handles a failure; one never taken is asked again by the screen.
  ask.catch(() => undefined);
}

/** Tests only: forget counts read ahead and never taken. */
export function resetStartCountsForTests(): void {
  asking = null;
  answered = null;
}

/** The counts read ahead, once: already in (`counts`) or on their way (`asking`); null when none. */
export function takeCountsReadAhead(): { counts: Counts | null; asking: Promise<Counts> } | null {
  if (!asking) return null;
  const taken = { counts: answered, asking };
  asking = null;
  answered = null;
  return taken;
}
