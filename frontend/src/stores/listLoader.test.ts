import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { coalesced, GrowingList, ReadAhead, RELOAD_BURST_MS, Tickets } from './listLoader';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('tickets', () => {
  it('an answer behind the one shown is dropped, whatever order they come in', () => {
    const t = new Tickets();
    const first = t.ask();
    const second = t.ask();
    expect(t.admit(second)).toBe(true);
    expect(t.behind(first)).toBe(true);
    expect(t.admit(first)).toBe(false);
    // The same answer read on in slices stays admitted.
    expect(t.admit(second)).toBe(true);
  });

  it('a list patched in place outranks every answer still on its way', () => {
    const t = new Tickets();
    const asked = t.ask();
    t.supersede();
    expect(t.admit(asked)).toBe(false);
    expect(t.admit(t.ask())).toBe(true);
    t.reset();
    expect(t.admit(t.ask())).toBe(true);
  });
});

describe('burst reloads', () => {
  /** A run that settles when the test says so. */
  function gatedRun() {
    const ends: Array<() => void> = [];
    const run = vi.fn(() => new Promise<void>((resolve) => ends.push(resolve)));
    return { run, end: () => ends.shift()?.() };
  }

  it('requests within the burst share one run, after the burst delay', async () => {
    const { run, end } = gatedRun();
    const c = coalesced(run, vi.fn());
    const a = c.request();
    const b = c.request();
    expect(a).toBe(b);
    await vi.advanceTimersByTimeAsync(RELOAD_BURST_MS - 1);
    expect(run).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(run).toHaveBeenCalledTimes(1);
    let settled = false;
    void a.then(() => (settled = true));
    end();
    await vi.advanceTimersByTimeAsync(0);
    expect(settled).toBe(true);
  });

  it('requests while a run runs give one more run after it, not one each', async () => {
    const { run, end } = gatedRun();
    const c = coalesced(run, vi.fn());
    void c.request();
    await vi.advanceTimersByTimeAsync(RELOAD_BURST_MS);
    const later = [c.request(), c.request(), c.request()];
    end();
    await vi.advanceTimersByTimeAsync(RELOAD_BURST_MS);
    expect(run).toHaveBeenCalledTimes(2);
    end();
    await Promise.all(later);
    await vi.advanceTimersByTimeAsync(RELOAD_BURST_MS * 3);
    expect(run).toHaveBeenCalledTimes(2);
  });

  it('a reset drops the run still waiting and the one asked for after a running run, and settles their requests', async () => {
    const { run, end } = gatedRun();
    const c = coalesced(run, vi.fn());
    const waited = c.request();
    c.reset();
    await vi.advanceTimersByTimeAsync(RELOAD_BURST_MS * 2);
    expect(run).not.toHaveBeenCalled();
    await expect(waited).resolves.toBeUndefined();
    // One running, one more asked after it: a reset now lets the running one end alone.
    void c.request();
    await vi.advanceTimersByTimeAsync(RELOAD_BURST_MS);
    expect(run).toHaveBeenCalledTimes(1);
    const after = c.request();
    c.reset();
    end();
    await after;
    await vi.advanceTimersByTimeAsync(RELOAD_BURST_MS * 2);
    expect(run).toHaveBeenCalledTimes(1);
    // And the next request starts afresh.
    void c.request();
    await vi.advanceTimersByTimeAsync(RELOAD_BURST_MS);
    expect(run).toHaveBeenCalledTimes(2);
  });

  it('a failed run is told to the store and its requests still settle', async () => {
    const onFailure = vi.fn();
    const c = coalesced(() => Promise.reject(new Error('down')), onFailure);
    const done = c.request();
    await vi.advanceTimersByTimeAsync(RELOAD_BURST_MS);
    await expect(done).resolves.toBeUndefined();
    expect(onFailure).toHaveBeenCalledWith(new Error('down'));
  });
});

describe('a read ahead', () => {
  it('serves its own key within its time limit, once', () => {
    const slot = new ReadAhead<string>(1000);
    slot.keep('today', 'rows');
    expect(slot.take('upcoming')).toBeNull();
    // Another key's ask leaves it in place.
    expect(slot.peek('today')).toBe('rows');
    vi.advanceTimersByTime(999);
    expect(slot.take('today')).toBe('rows');
    expect(slot.take('today')).toBeNull();
  });

  it('is out of date past its time limit', () => {
    const slot = new ReadAhead<string>(1000);
    slot.keep('today', 'rows');
    vi.advanceTimersByTime(1000);
    expect(slot.take('today')).toBeNull();
    expect(slot.held()).toBeNull();
  });

  it('kept before its answer, counts its time from the answer', () => {
    const slot = new ReadAhead<{ rows: string[] }>(1000);
    const entry = { rows: [] };
    slot.keep('may', entry, { arrived: false });
    vi.advanceTimersByTime(5000);
    expect(slot.peek('may')).toBe(entry);
    expect(slot.ready('may')).toBe(false);
    slot.arrived(entry);
    expect(slot.ready('may')).toBe(true);
    vi.advanceTimersByTime(1000);
    expect(slot.peek('may')).toBeNull();
  });

  it('no screen took in time is let go once; one taken or replaced is not', () => {
    const expired = vi.fn();
    const slot = new ReadAhead<string>(1000);
    slot.keep('a', 'first', { onExpire: expired });
    slot.keep('b', 'second', { onExpire: expired });
    vi.advanceTimersByTime(1000);
    expect(expired.mock.calls).toEqual([['second']]);
    slot.keep('c', 'third', { onExpire: expired });
    expect(slot.drop()).toBe('third');
    vi.advanceTimersByTime(5000);
    expect(expired).toHaveBeenCalledTimes(1);
  });
});

describe('a list read a page at a time', () => {
  const page = (from: number, n: number) => Array.from({ length: n }, (_, i) => from + i);

  it.each([
    // [growing, page sizes (the last one short: the list is whole), lengths shown]
    [true, [100, 100, 100, 100, 100, 7], [100, 200, 400, 507]],
    [true, [100, 500, 500, 500, 0], [100, 600, 1600, 1600]],
    [false, [100, 100, 100, 7], [307]],
    [true, [0], [0]],
  ])('growing %s, pages %j: shown at %j', (growing, sizes, expected) => {
    const list = new GrowingList<number>();
    const shown: number[] = [];
    let read = 0;
    sizes.forEach((n, i) => {
      const rows = list.add(page(read, n), i === sizes.length - 1, growing);
      read += n;
      if (rows) shown.push(rows.length);
    });
    expect(shown).toEqual(expected);
    expect(list.read).toEqual(page(0, read));
  });

  it('starting from rows already shown, shows again once they have doubled', () => {
    const first = page(0, 100);
    const list = new GrowingList(first, first.length);
    expect(list.add(page(100, 50), false)).toBeNull();
    expect(list.add(page(150, 50), false)).toHaveLength(200);
    // A whole list with nothing more keeps the rows shown as they are.
    const same = list.add([], true);
    expect(same).toBe(list.read);
  });
});
