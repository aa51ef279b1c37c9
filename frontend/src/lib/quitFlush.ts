// What the user typed and the page has not sent yet (a note waiting for its autosave, an open
// task drawer, a save that failed) is sent when the app quits: the shell calls the hook below in
// every page and closes the database once the saves are answered (or after a short wait).

type Flusher = () => unknown;

const flushers = new Set<Flusher>();

/** Registers `flush`, which sends its pending edits and settles once they are saved; answers the undo. */
export function onQuitFlush(flush: Flusher): () => void {
  flushers.add(flush);
  return () => void flushers.delete(flush);
}

/** Runs every registered flusher and settles once all their saves have (whether or not they succeeded). */
export async function flushBeforeQuit(): Promise<void> {
  await Promise.allSettled([...flushers].map(async (flush) => flush()));
}

declare global {
  interface Window {
    /** Called by the shell as the app quits; see above. */
    __QUILLO_FLUSH__?: () => Promise<void>;
  }
}

export function installQuitFlush(): void {
  window.__QUILLO_FLUSH__ = flushBeforeQuit;
}
