// How the stores keep a list fresh, in one place; each store keeps only its own patching rules.
// - An older answer never replaces a newer one: each read takes a ticket in the order it was
//   asked for, and an answer behind the one shown is dropped.
// - One burst of events gives one reload: requests within RELOAD_BURST_MS share one reload, and
//   at most one more follows a reload already running.
// - A list read ahead for a screen serves it only within a time limit (and while the store's
//   own check says nothing changed it meanwhile).
// - A list read a page at a time is shown again once what has come has doubled, and once it is
//   whole: each showing lays out the whole list afresh.

/** How long a burst of events may take before its one reload starts. */
export const RELOAD_BURST_MS = 30;

/** The order reads were asked for in, and the newest whose answer is shown. */
export class Tickets {
  private asked = 0;
  private shown = 0;

  /** A read starts: its ticket. */
  ask(): number {
    return ++this.asked;
  }

  /** Whether the answer to `ticket` is behind one already shown. */
  behind(ticket: number): boolean {
    return ticket < this.shown;
  }

  /** Whether the answer to `ticket` may be shown; if so it is the newest shown from now on. */
  admit(ticket: number): boolean {
    if (this.behind(ticket)) return false;
    this.shown = ticket;
    return true;
  }

  /** What is shown now is newer than every answer still on its way. */
  supersede(): void {
    this.shown = ++this.asked;
  }

  reset(): void {
    this.asked = 0;
    this.shown = 0;
  }
}

export interface Coalesced {
  /** Asks for a run; every request of one burst shares it. Settles once that run is over. */
  request: () => Promise<void>;
  /** Forgets a run waiting (it is not made; its requests settle) or running (none follows it); the next request starts afresh. */
  reset: () => void;
}

/** Coalesces requests: one waiting run, and at most one more if asked while it runs. */
export function coalesced(run: () => Promise<void>, onFailure: (e: unknown) => void): Coalesced {
  let waiting: Promise<void> | null = null;
  let running: Promise<void> | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let settleWaiting: () => void = () => undefined;
  // A reset ends whatever was asked before it: a run still waiting is not made, and a run that
  // was running asks for none after it.
  let generation = 0;
  const start = (): Promise<void> => {
    const asked = generation;
    waiting = new Promise<void>((resolve) => {
      settleWaiting = resolve;
      timer = setTimeout(() => {
        timer = undefined;
        waiting = null;
        running = run()
          .catch(onFailure)
          .finally(() => {
            if (asked === generation) running = null;
          });
        running.then(resolve);
      }, RELOAD_BURST_MS);
    });
    return waiting;
  };
  return {
    request: () => {
      if (waiting) return waiting;
      if (running) {
        const asked = generation;
        return running.then(() => (asked === generation ? (waiting ?? start()) : undefined));
      }
      return start();
    },
    reset: () => {
      generation += 1;
      if (timer !== undefined) clearTimeout(timer);
      timer = undefined;
      settleWaiting();
      waiting = null;
      running = null;
    },
  };
}

interface AheadEntry<T> {
  key: string;
  value: T;
  /** When its time limit started; null while it has not come yet. */
  at: number | null;
  timer: ReturnType<typeof setTimeout> | undefined;
}

/**
 * A read begun for a screen not shown yet, kept for `limitMs`: from when it is kept, or from
 * when it came for one kept before its answer. With `onExpire`, an entry no screen took by then
 * is let go actively (its listeners ended by the callback).
 */
export class ReadAhead<T> {
  private entry: AheadEntry<T> | null = null;

  constructor(
    private readonly limitMs: number,
    private readonly now: () => number = () => Date.now(),
  ) {}

  /** Keeps `value` for `key` in place of any other. `arrived` false: its time starts at `arrived()`. */
  keep(key: string, value: T, options: { arrived?: boolean; onExpire?: (value: T) => void } = {}): void {
    this.drop();
    const entry: AheadEntry<T> = { key, value, at: options.arrived === false ? null : this.now(), timer: undefined };
    const onExpire = options.onExpire;
    if (onExpire)
      entry.timer = setTimeout(() => {
        if (this.entry !== entry) return;
        this.entry = null;
        onExpire(value);
      }, this.limitMs);
    this.entry = entry;
  }

  /** The answer of the entry holding `value` came: its time limit starts now. */
  arrived(value: T): void {
    if (this.entry?.value === value) this.entry.at = this.now();
  }

  /** The value kept, whatever its key and time. */
  held(): T | null {
    return this.entry?.value ?? null;
  }

  /** The entry for `key` while within its time limit (or not come yet), left in place. */
  peek(key: string): T | null {
    const e = this.entry;
    if (!e || e.key !== key) return null;
    return e.at === null || this.now() - e.at < this.limitMs ? e.value : null;
  }

  /** Whether the entry for `key` has come and is within its time limit. */
  ready(key: string): boolean {
    return this.peek(key) !== null && this.entry?.at !== null;
  }

  /** Takes the entry for `key` out; its value when within its time limit. Another key's stays. */
  take(key: string): T | null {
    if (this.entry?.key !== key) return null;
    const value = this.peek(key);
    this.drop();
    return value;
  }

  /** Lets go of the entry; answers its value, if there was one. */
  drop(): T | null {
    const e = this.entry;
    if (!e) return null;
    clearTimeout(e.timer);
    this.entry = null;
    return e.value;
  }
}

/**
 * A list read a page at a time: the rows read so far and how many of them are shown. A page is
 * added, and what has come is shown again once it is whole or, while `growing`, has doubled.
 */
export class GrowingList<T> {
  constructor(
    public read: T[] = [],
    private shownCount = 0,
  ) {}

  /** Adds a page; answers the rows to show now, or null while the shown ones stay. */
  add(page: T[], whole: boolean, growing = true): T[] | null {
    this.read = this.read.length === 0 ? page : page.length === 0 ? this.read : this.read.concat(page);
    if (!whole && !(growing && this.read.length >= 2 * this.shownCount)) return null;
    this.shownCount = this.read.length;
    return this.read;
  }
}
