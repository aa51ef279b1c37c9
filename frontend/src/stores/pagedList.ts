import { coalesced, GrowingList, Tickets } from './listLoader';
import { ShownLists } from './shownLists';

/** The rows a paged list is first shown with: more than a tall window holds. */
export const FIRST_PAGE = 100;
/** The rows of each later page: few enough to be read and drawn within a frame or two. */
export const NEXT_PAGE = 500;
/** How many times a paged list is read again in pages after a change, before it is read whole. */
const PAGED_REREADS = 3;

export interface PagedRow {
  id: string;
  project_id: string;
}

/** How many rows each project has in the list of `for` (its key), while that list is not yet whole. */
export interface ListCounts {
  for: string;
  byProject: Record<string, number>;
}

/** Each project's count with its place in the order asked; null when it failed. */
type Counted = { ticket: number; byProject: Record<string, number> } | null;

/** A first read on its way: its rows and, for one read a few per project, each project's count. */
export interface FirstRead<T> {
  perProject: number | null;
  rows: Promise<T[]>;
  counted: Promise<Counted> | null;
}

/** What the counts beside the list become: `counts` when set, else they stay as they are. */
export type CountsChange = { counts?: ListCounts | null };

export interface PagedListHost<T, F> {
  key: (filter: F) => string;
  /** `limit` rows of the list of `filter`, from its `offset`th on. */
  readPage: (filter: F, offset: number, limit: number) => Promise<T[]>;
  /** The first `perProject` rows of each project in the list of `filter`. */
  readFirstPerProject: (filter: F, perProject: number) => Promise<T[]>;
  countByProject: (filter: F) => Promise<Record<string, number>>;
  /** What the store shows now. */
  shown: () => { filter: F; rows: readonly T[]; counts: ListCounts | null };
  /** Puts rows that came, or new counts, on screen. */
  put: (change: { rows?: T[] } & CountsChange) => void;
  /** Changes seen so far: rows read before one may have moved across pages. */
  changes: () => number;
  /** Reads the list whole, once reading it in pages was given up. */
  readWhole: () => Promise<void>;
  /** Waited for before each page is asked for (an idle moment), and before it is shown (no scroll under way). */
  idle: () => Promise<void>;
  calm: () => Promise<void>;
  /** `next` with the rows of `prev` it holds unchanged kept as they were. */
  reuse: (prev: readonly T[], next: readonly T[]) => T[];
  same: (a: T, b: T) => boolean;
  /** A failure let go: `why` says what happens instead. */
  letGo: (why: string, e: unknown) => void;
}

/**
 * A paged list shown in part, while the rest is being read: its filter, the rows shown and the
 * rows read so far (the shown ones first). A list first read a few per project (`seeds`, by id)
 * reads its pages from its first row: the rows shown are then the pages read so far and, after
 * them, the first ones of each project not read yet.
 */
interface Partial<T, F> {
  filter: F;
  rows: T[];
  list: GrowingList<T>;
  seeds: Map<string, T> | null;
}

/**
 * A long list read a page at a time: its first rows are shown at once (its first page, or each
 * project's first rows with each project's count), and the rest is read while the page is idle
 * and a screen shows the list. It holds the list shown in part, its seeds and its counts.
 */
export class PagedList<T extends PagedRow, F> {
  /** The lists screens show, by key: the rest of a list is read only while one shows it. */
  readonly screens = new ShownLists();
  private partial: Partial<T, F> | null = null;
  private readonly countTickets = new Tickets();
  private readonly recounts = coalesced(
    () => this.recount(),
    (e) => this.host.letGo('the counts stay as they were until the next change', e),
  );

  constructor(
    private readonly host: PagedListHost<T, F>,
    private readonly sizes = { first: FIRST_PAGE, next: NEXT_PAGE, rereads: PAGED_REREADS },
  ) {}

  /** Asks for the first rows of a list seen for the first time: `perProject` of each project, else its first page. */
  askFirst(filter: F, perProject: number | null): FirstRead<T> {
    if (perProject === null) return { perProject, rows: this.host.readPage(filter, 0, this.sizes.first), counted: null };
    return { perProject, rows: this.host.readFirstPerProject(filter, perProject), counted: this.askCounts(filter) };
  }

  /**
   * The list of `filter` is about to be shown as `rows`; `first` tells how, when it came from
   * `askFirst`. Answers the counts to show beside it; `readRest` then reads the rest, if any.
   */
  listed(filter: F, rows: T[], first: { perProject: number | null; counted: Counted } | null): CountsChange {
    const key = this.host.key(filter);
    const perProject = first?.perProject ?? null;
    const more = first === null ? false : perProject !== null ? seedsCut(rows, perProject) : rows.length === this.sizes.first;
    if (!more) this.partial = null;
    else if (perProject !== null) this.partial = { filter, rows, list: new GrowingList<T>([], rows.length), seeds: new Map(rows.map((t) => [t.id, t])) };
    else this.partial = { filter, rows, list: new GrowingList(rows, rows.length), seeds: null };
    // Without its counts (they failed) a list not yet whole counts the rows it holds.
    const counted = first?.counted;
    return more && counted && this.countTickets.admit(counted.ticket) ? { counts: { for: key, byProject: counted.byProject } } : this.wholeCounts(key);
  }

  /** Ends the readers paused for a list replaced, and reads the rest of the one listed, if it is not whole. */
  readRest(): void {
    this.screens.wake();
    if (this.partial) void this.readPages(this.partial);
  }

  /** Something changed: the counts shown beside a list not yet whole may have changed with it. */
  changed(): void {
    if (this.partial?.seeds) void this.recounts.request();
  }

  /** Forgets the list and every reader: a page starting afresh, or the next test. */
  reset(): void {
    this.partial = null;
    this.countTickets.reset();
    this.recounts.reset();
    this.screens.wake();
  }

  private wholeCounts(key: string): CountsChange {
    return this.host.shown().counts?.for === key ? { counts: null } : {};
  }

  private askCounts(filter: F): Promise<Counted> {
    const ticket = this.countTickets.ask();
    return this.host.countByProject(filter).then(
      (byProject) => ({ ticket, byProject }),
      (e: unknown) => {
        this.host.letGo('the columns count the rows they hold', e);
        return null;
      },
    );
  }

  /** Counts the projects' rows again for a list still being read whole, after a change. */
  private async recount(): Promise<void> {
    const shown = this.partial;
    if (!shown?.seeds) return;
    const answer = await this.askCounts(shown.filter);
    const key = this.host.key(shown.filter);
    // The list may have become whole meanwhile: its counts are then its rows.
    if (!answer || this.partial?.filter !== shown.filter || this.host.shown().counts?.for !== key) return;
    if (this.countTickets.admit(answer.ticket)) this.host.put({ counts: { for: key, byProject: answer.byProject } });
  }

  /**
   * Reads the rest a page at a time, each in an idle moment, and shows what has come whenever it
   * has doubled since it was last shown, and once it is whole: each showing lays out and draws
   * the whole list again, and at 20,000 tasks one per page left tens of MiB the page's collector
   * did not take back for minutes. A change to the list meanwhile may have moved rows across
   * pages: the list is then read again from its first row, still a page at a time (read whole,
   * its decoding and drawing would hold one frame far too long), and shown once it is whole; the
   * rows shown meanwhile are kept current by the changes themselves. No page is read while no
   * screen shows the list: the screen opened instead has the page's time to itself.
   */
  private async readPages(shown: Partial<T, F>): Promise<void> {
    const { filter } = shown;
    const key = this.host.key(filter);
    const next = this.sizes.next;
    let changes = this.host.changes();
    /** The list read again from its start, while it is not yet whole. */
    let again: T[] | null = null;
    let rereads = 0;
    for (;;) {
      if (this.partial !== shown) return;
      await this.host.idle();
      // Its screen was left: the next screen's first visit has the page to itself. The rows
      // already read stay, and the changes meanwhile are caught as below once it goes on.
      if (!this.screens.has(key)) {
        await this.screens.woken();
        continue;
      }
      let page: T[] | null;
      try {
        page = await this.host.readPage(filter, again ? again.length : shown.list.read.length, next);
      } catch (e) {
        this.host.letGo('the list is read whole instead', e);
        page = null;
      }
      // A scroll that started while the page was on its way has the frames first.
      await this.host.calm();
      const s = this.host.shown();
      if (this.partial !== shown || s.filter !== filter) return;
      const changed = this.host.changes() !== changes || (again === null && s.rows !== shown.rows);
      if (page === null || (changed && ++rereads > this.sizes.rereads)) {
        this.partial = null;
        await this.host.readWhole().catch((e: unknown) => this.host.letGo('the list shown stays as it is', e));
        return;
      }
      if (changed) {
        // The page just read may be out of date too.
        changes = this.host.changes();
        again = [];
        continue;
      }
      if (again) {
        again.push(...page);
        if (page.length < next) {
          this.partial = null;
          this.host.put({ rows: this.host.reuse(s.rows, again), ...this.wholeCounts(key) });
          return;
        }
        continue;
      }
      const whole = page.length < next;
      const read = shown.list.add(page, whole);
      if (whole) this.partial = null;
      const rows = read && shown.seeds ? withSeeds(read, shown.seeds, whole, this.host.same) : read;
      const counts = whole ? this.wholeCounts(key) : {};
      if (rows !== null && rows !== shown.rows) {
        shown.rows = rows;
        this.host.put({ rows, ...counts });
      } else if ('counts' in counts) this.host.put(counts);
    }
  }
}

/**
 * The pages read so far with the first rows of each project that they do not hold yet. The pages
 * are the list's start and the seeds in list order, so the rows stay in list order; a seed a page
 * brings again keeps its object, so its card is neither doubled nor drawn again.
 */
function withSeeds<T extends PagedRow>(read: readonly T[], seeds: Map<string, T>, whole: boolean, same: (a: T, b: T) => boolean): T[] {
  const seen = new Set<string>();
  const out = read.map((t) => {
    seen.add(t.id);
    const seed = seeds.get(t.id);
    return seed && same(seed, t) ? seed : t;
  });
  // Once the pages are the whole list, a seed they do not hold is no longer in it.
  if (!whole) for (const [id, t] of seeds) if (!seen.has(id)) out.push(t);
  return out;
}

/** Whether a list read a few per project may hold fewer rows than there are: some project filled its share. */
function seedsCut(rows: readonly PagedRow[], perProject: number): boolean {
  const n = new Map<string, number>();
  for (const t of rows) {
    const k = (n.get(t.project_id) ?? 0) + 1;
    if (k >= perProject) return true;
    n.set(t.project_id, k);
  }
  return false;
}
