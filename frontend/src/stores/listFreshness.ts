import { OwnEvents } from './ownEvents';
import { ReadAhead, Tickets } from './listLoader';

/** How long the event of the page's own change may take to arrive. */
const OWN_EVENT_MS = 5000;
/** How long a list read ahead may wait for its screen. */
const AHEAD_MS = 30000;
/** How long a list just read counts as fresh for a screen asking for it again. */
const FRESH_MS = 2000;

/** A list read ahead, with the day and the count of changes it was asked for at. */
interface Ahead<T> {
  rows: T[];
  day: string;
  changes: number;
}

export interface FreshnessClock {
  now: () => number;
  /** The local day, as the lists filtered by day see it. */
  today: () => string;
}

/**
 * How fresh a store's lists are, over the list loader's rules (./listLoader.ts): lists and their
 * counts take tickets of their own; and a list read before a change is not reused: every change
 * the page learns of is counted, and a list read ahead (or one just loaded) serves a screen only
 * while the count is unchanged. It keeps records only; what follows from them is the store's.
 */
export class ListFreshness<T> {
  readonly lists = new Tickets();
  /** List reads asked for whose answer has not come. */
  listsRunning = 0;
  /** Changes seen by the page: a list read before one may be out of date. */
  changes = 0;
  readonly counts = new Tickets();
  /** The page's own changes whose event has not come yet. */
  readonly ownChanges: OwnEvents;
  /** The load of the filter (by key) under way, which a screen asking again shares. */
  filterLoading: { key: string; done: Promise<void> } | null = null;
  private readonly ahead: ReadAhead<Ahead<T>>;
  lastLoad: { key: string; at: number } | null = null;

  constructor(private readonly clock: FreshnessClock) {
    this.ownChanges = new OwnEvents(OWN_EVENT_MS, clock.now);
    this.ahead = new ReadAhead<Ahead<T>>(AHEAD_MS, clock.now);
  }

  /** Something changed: lists read before now are out of date. */
  changed(): void {
    this.changes += 1;
  }

  /** A list read starts; answers its ticket, for `listAnswered` and `newestList`. */
  askList(): number {
    this.listsRunning += 1;
    return this.lists.ask();
  }

  listAnswered(): void {
    this.listsRunning -= 1;
  }

  /** Whether the list asked for as `ticket` may be shown (and, if so, it is the newest shown). */
  newestList(ticket: number): boolean {
    return this.lists.admit(ticket);
  }

  /** The list shown is newer than every answer still on its way. */
  shownNow(): void {
    this.lists.supersede();
  }

  /**
   * A row was patched: answers read before the patch must not undo it, so they are dropped.
   * Answers whether a list read is still on its way (it is to be asked for again).
   */
  patched(): boolean {
    this.changes += 1;
    this.shownNow();
    return this.listsRunning > 0;
  }

  /** A change of the page's own is sent; its event is not someone else's. Answers its mark, for `ownChangeRefused`. */
  ownChangeSent(): number {
    this.changes += 1;
    return this.ownChanges.sent();
  }

  /** The change sent as `mark` was refused: no event will come for it. */
  ownChangeRefused(mark: number): void {
    this.ownChanges.refused(mark);
  }

  /** Whether an event that came is the one a change of this page is waiting for. */
  ownChangeEvent(): boolean {
    return this.ownChanges.heard();
  }

  /** Keeps a list read ahead, counted against the changes seen when it was asked for. */
  keepAhead(key: string, rows: T[], asked: { day: string; changes: number }): void {
    this.ahead.keep(key, { rows, ...asked });
  }

  /** What a read ahead asked now is counted against. */
  askedNow(): { day: string; changes: number } {
    return { day: this.clock.today(), changes: this.changes };
  }

  /** The list read ahead for `key`, when nothing can have changed it since. */
  takeAhead(key: string): T[] | null {
    const a = this.ahead.take(key);
    return a && a.changes === this.changes && a.day === this.clock.today() ? a.rows : null;
  }

  loaded(key: string): void {
    this.lastLoad = { key, at: this.clock.now() };
  }

  /** Whether the list for `key` came just now, so a screen asking again may take it as it is. */
  justLoaded(key: string): boolean {
    return this.lastLoad !== null && this.lastLoad.key === key && this.clock.now() - this.lastLoad.at < FRESH_MS;
  }

  askCounts(): number {
    return this.counts.ask();
  }

  /** Whether counts asked for as `ticket` are the newest answered yet (and may be shown). */
  newestCounts(ticket: number): boolean {
    return this.counts.admit(ticket);
  }

  /** Forgets every record: a page starting afresh, or the next test. */
  reset(): void {
    this.lists.reset();
    this.listsRunning = 0;
    this.changes = 0;
    this.counts.reset();
    this.ownChanges.reset();
    this.filterLoading = null;
    this.ahead.drop();
    this.lastLoad = null;
  }
}
