import { ReadAhead } from './listLoader';

/** A read begun for a screen not drawn yet, with the listeners it started. */
export interface HandedRead {
  unsubscribe: () => void;
  /** Called once a screen took the read, or it was let go. */
  settle: () => void;
}

/** Settles (never rejects) once `ready` holds for the store's state, or once `read` settled. */
export function readyWhen<S>(subscribe: (listener: (state: S) => void) => () => void, ready: (state: S) => boolean, read: Promise<unknown>): Promise<void> {
  return new Promise<void>((resolve) => {
    const stop = subscribe((s) => {
      if (ready(s)) done();
    });
    const done = () => {
      stop();
      resolve();
    };
    void read.then(done, done);
  });
}

/**
 * Hands a read begun ahead to the screen it was begun for: kept for `limitMs`, then let go with
 * its listeners ended; once taken, held for the screen's first showing.
 */
export class Handoff<T extends HandedRead> {
  private readonly ahead: ReadAhead<T>;
  private taken: T | null = null;

  constructor(limitMs: number) {
    this.ahead = new ReadAhead<T>(limitMs);
  }

  /** The read kept for a screen not drawn yet. */
  waiting(): T | null {
    return this.ahead.held();
  }

  /** Keeps `read` for `key`; `expired` runs once its listeners ended, when no screen took it in time. */
  begin(key: string, read: T, expired: () => void): void {
    this.ahead.keep(key, read, {
      onExpire: () => {
        read.unsubscribe();
        read.settle();
        expired();
      },
    });
  }

  /** The screen being drawn takes the read kept, when `fits` it; its listeners are the screen's from now on. */
  take(fits: (read: T) => boolean): T | null {
    const read = this.ahead.held();
    if (!read || !fits(read)) return null;
    this.ahead.drop();
    this.taken = read;
    read.settle();
    return read;
  }

  /** The read a screen took, once: its first showing uses it (or not). */
  claim(): T | null {
    const read = this.taken;
    this.taken = null;
    return read;
  }

  /** Lets go of a read no screen took (its listeners ended) and of one taken and not shown. */
  drop(): void {
    const read = this.ahead.drop();
    if (read) {
      read.unsubscribe();
      read.settle();
    }
    this.taken = null;
  }
}
