import { GrowingList } from './listLoader';

/** How a list is read in slices, each after the last row of the one before. */
export interface SlicedRead<T, C> {
  /** Whether the list shows nothing yet: it is shown as it grows, from a first window on. */
  growing: boolean;
  firstWindow: number;
  slice: number;
  fetch: (limit: number, after: C | null) => Promise<T[]>;
  cursorOf: (last: T) => C;
  /** Whether the read is no longer wanted; looked at after every wait. */
  gone: () => boolean;
  /** The rows to show now; `whole` once they are the whole list. */
  show: (rows: T[], whole: boolean) => void;
  /** A read failed while still wanted (the failure is thrown on after it). */
  failed: (e: unknown) => void;
  /** Waited for before a later slice is added, and before asking for the second slice of a growing list or any later one. */
  waits: { beforeAdding: () => Promise<void>; afterFirstWindow: () => Promise<void>; betweenSlices: () => Promise<void> };
}

/**
 * Reads a list in slices. A growing list shows its first window at once, then again whenever
 * what has come has doubled, and once it is whole; a list already shown is replaced only once
 * the whole list has come, so it never shrinks meanwhile.
 */
export async function readInSlices<T, C>(r: SlicedRead<T, C>): Promise<void> {
  let limit = r.growing ? r.firstWindow : r.slice;
  let after: C | null = null;
  const rows = new GrowingList<T>();
  for (;;) {
    let answer: T[];
    try {
      answer = await r.fetch(limit, after);
    } catch (e) {
      if (!r.gone()) r.failed(e);
      throw e;
    }
    if (r.gone() || !Array.isArray(answer)) return;
    if (after !== null) {
      await r.waits.beforeAdding();
      if (r.gone()) return;
    }
    const whole = answer.length < limit;
    const shown = rows.add(answer, whole, r.growing);
    if (shown) r.show(shown, whole);
    if (whole) return;
    await (r.growing && after === null ? r.waits.afterFirstWindow() : r.waits.betweenSlices());
    if (r.gone()) return;
    after = r.cursorOf(answer[answer.length - 1]);
    limit = r.slice;
  }
}

/** Settles as the page draws its next frame (at once where nothing draws frames). */
export const nextFrame = (): Promise<void> =>
  new Promise<void>((resolve) => {
    if (typeof requestAnimationFrame !== 'function') return resolve();
    requestAnimationFrame(() => resolve());
  });
