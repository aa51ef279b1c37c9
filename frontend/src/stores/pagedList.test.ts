import { describe, expect, it, vi } from 'vitest';
import { PagedList, type ListCounts, type PagedListHost } from './pagedList';

interface Row {
  id: string;
  project_id: string;
}

const rowsOf = (project: string, n: number): Row[] => Array.from({ length: n }, (_, i) => ({ id: `${project}-${i}`, project_id: project }));

const FILTER = { paged: true };
const KEY = JSON.stringify(FILTER);
const SIZES = { first: 4, next: 5, rereads: 2 };

/** A store and a back end holding `all`, for one list; every wait passes at once. */
function setup(all: Row[], options: { failAt?: number; changeEachPage?: boolean } = {}) {
  const state = { filter: FILTER, rows: [] as readonly Row[], counts: null as ListCounts | null };
  const shownLengths: number[] = [];
  const shownIds: string[][] = [];
  const pages: number[] = [];
  let changes = 0;
  let wholeReads = 0;
  let counted = 0;
  const back = { rows: all };
  const countOf = () => {
    const by: Record<string, number> = {};
    for (const r of back.rows) by[r.project_id] = (by[r.project_id] ?? 0) + 1;
    return by;
  };
  const host: PagedListHost<Row, typeof FILTER> = {
    key: (f) => JSON.stringify(f),
    readPage: async (_f, offset, limit) => {
      pages.push(offset);
      // Someone else changes the list while each page is on its way.
      if (options.changeEachPage) changes += 1;
      if (offset === options.failAt) throw new Error('gone');
      return back.rows.slice(offset, offset + limit);
    },
    readFirstPerProject: async (_f, perProject) => {
      const n = new Map<string, number>();
      return back.rows.filter((r) => {
        const k = (n.get(r.project_id) ?? 0) + 1;
        n.set(r.project_id, k);
        return k <= perProject;
      });
    },
    countByProject: async () => {
      counted += 1;
      return countOf();
    },
    shown: () => state,
    put: ({ rows, counts }) => {
      if (rows) {
        state.rows = rows;
        shownLengths.push(rows.length);
        shownIds.push(rows.map((r) => r.id));
      }
      if (counts !== undefined) state.counts = counts;
    },
    changes: () => changes,
    readWhole: async () => {
      wholeReads += 1;
      state.rows = back.rows;
      shownLengths.push(back.rows.length);
    },
    // As the page's idle moment does, each wait lets the timers run.
    idle: () => new Promise((resolve) => setTimeout(resolve, 0)),
    calm: () => Promise.resolve(),
    reuse: (_prev, next) => [...next],
    same: (a, b) => a.id === b.id && a.project_id === b.project_id,
    letGo: () => undefined,
  };
  const paged = new PagedList<Row, typeof FILTER>(host, SIZES);
  /** Reads the first rows as the store would and shows them. */
  const open = async (perProject: number | null = null) => {
    const first = paged.askFirst(FILTER, perProject);
    const rows = await first.rows;
    const c = first.counted ? await first.counted : null;
    const change = paged.listed(FILTER, rows, { perProject, counted: c });
    state.rows = rows;
    shownLengths.push(rows.length);
    shownIds.push(rows.map((r) => r.id));
    if (change.counts !== undefined) state.counts = change.counts;
    paged.readRest();
  };
  return {
    paged,
    state,
    back,
    shownLengths,
    shownIds,
    pages,
    open,
    change: () => (changes += 1),
    wholeReads: () => wholeReads,
    counted: () => counted,
  };
}

describe('a list read a page at a time', () => {
  it('shows its first page, then what has come each time it has doubled, and once it is whole', async () => {
    const all = rowsOf('a', SIZES.first + 3 * SIZES.next + 2);
    const t = setup(all);
    const leave = t.paged.screens.show(KEY);
    await t.open();
    await vi.waitFor(() => expect(t.state.rows).toHaveLength(all.length));
    expect(t.pages).toEqual([0, 4, 9, 14, 19]);
    // 4, then 9 (≥ 8), 14 is not twice 9, 19 is (≥ 18), then 21 whole.
    expect(t.shownLengths).toEqual([4, 9, 19, 21]);
    expect(t.state.rows.map((r) => r.id)).toEqual(all.map((r) => r.id));
    leave();
  });

  it('a first page that holds the whole list reads nothing more', async () => {
    const t = setup(rowsOf('a', 3));
    t.paged.screens.show(KEY);
    await t.open();
    await Promise.resolve();
    expect(t.pages).toEqual([0]);
  });

  it('reads no page while no screen shows the list, and goes on once one does', async () => {
    const all = rowsOf('a', SIZES.first + SIZES.next + 1);
    const t = setup(all);
    const paused = vi.spyOn(t.paged.screens, 'woken');
    await t.open();
    await vi.waitFor(() => expect(paused).toHaveBeenCalledTimes(1));
    expect(t.pages).toEqual([0]);
    t.paged.screens.show(KEY);
    await vi.waitFor(() => expect(t.state.rows).toHaveLength(all.length));
  });

  it('after a change reads the list again from its first row and shows it once whole', async () => {
    const all = rowsOf('a', SIZES.first + 2 * SIZES.next + 1);
    const t = setup(all);
    t.paged.screens.show(KEY);
    await t.open();
    t.change();
    await vi.waitFor(() => expect(t.state.rows).toHaveLength(all.length));
    // The page read across the change is read again from the start: 0, 5, 10, 15 are the second reading.
    expect(t.pages).toEqual([0, 4, 0, 5, 10, 15]);
    expect(t.shownLengths).toEqual([4, all.length]);
    expect(t.wholeReads()).toBe(0);
  });

  it.each([
    // Each reading from the start is met by another change: after SIZES.rereads of them it is read whole.
    ['a list that keeps changing', { changeEachPage: true }, [0, 4, 0, 0]],
    ['a page that fails', { failAt: SIZES.first }, [0, 4]],
  ])('%s is read whole instead', async (_name, options, pages) => {
    const all = rowsOf('a', SIZES.first + 4 * SIZES.next);
    const t = setup(all, options);
    t.paged.screens.show(KEY);
    await t.open();
    await vi.waitFor(() => expect(t.wholeReads()).toBe(1));
    expect(t.pages).toEqual(pages);
    expect(t.state.rows).toHaveLength(all.length);
  });

  it('read a few per project: shows the pages read with the seeds not read yet, each project counted until whole', async () => {
    const all = [...rowsOf('a', 30), ...rowsOf('b', 2), ...rowsOf('c', 1)];
    const t = setup(all);
    t.paged.screens.show(KEY);
    await t.open(3);
    expect(t.state.rows.map((r) => r.id)).toEqual(['a-0', 'a-1', 'a-2', 'b-0', 'b-1', 'c-0']);
    expect(t.state.counts).toEqual({ for: KEY, byProject: { a: 30, b: 2, c: 1 } });
    await vi.waitFor(() => expect(t.state.counts).toBeNull());
    // 15 read (over twice the 6 first shown), with the seeds the pages have not brought yet after them.
    expect(t.shownIds.slice(1, 2)).toEqual([[...rowsOf('a', 15).map((r) => r.id), 'b-0', 'b-1', 'c-0']]);
    expect(t.state.rows.map((r) => r.id)).toEqual(all.map((r) => r.id));
    // A seed the pages brought keeps its place: never doubled.
    for (const ids of t.shownIds) expect(new Set(ids).size).toBe(ids.length);
  });

  it('counts the projects again after a change while a list read per project is not whole', async () => {
    const all = [...rowsOf('a', 30), ...rowsOf('b', 2)];
    const t = setup(all);
    // No screen shows it: the rest waits, the counts stand.
    await t.open(3);
    expect(t.counted()).toBe(1);
    t.back.rows = [...all, ...rowsOf('b', 3).map((r) => ({ ...r, id: `${r.id}-new` }))];
    t.change();
    t.paged.changed();
    await vi.waitFor(() => expect(t.state.counts).toEqual({ for: KEY, byProject: { a: 30, b: 5 } }));
    expect(t.counted()).toBe(2);
  });

  it('a list replaced meanwhile stops being read', async () => {
    const all = rowsOf('a', SIZES.first + SIZES.next + 1);
    const t = setup(all);
    const paused = vi.spyOn(t.paged.screens, 'woken');
    await t.open();
    await vi.waitFor(() => expect(paused).toHaveBeenCalledTimes(1));
    // Read whole meanwhile: the reader paused for the list in part ends once woken.
    t.paged.listed(FILTER, [...all], null);
    t.paged.readRest();
    t.paged.screens.show(KEY);
    await t.open();
    await vi.waitFor(() => expect(t.shownLengths.at(-1)).toBe(all.length));
    expect(t.pages).toEqual([0, 0, 4, 9]);
  });
});
