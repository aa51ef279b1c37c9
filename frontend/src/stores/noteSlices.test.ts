import { describe, expect, it, vi } from 'vitest';
import { readInSlices, type SlicedRead } from './noteSlices';

/** A list of `count` numbers read after a cursor (the last number seen). */
function reading(count: number, overrides: Partial<SlicedRead<number, number>> = {}) {
  const all = Array.from({ length: count }, (_, i) => i);
  const asked: Array<[number, number | null]> = [];
  const shown: Array<[number, boolean]> = [];
  const waited: string[] = [];
  const read: SlicedRead<number, number> = {
    growing: true,
    firstWindow: 3,
    slice: 4,
    fetch: (limit, after) => {
      asked.push([limit, after]);
      const from = after === null ? 0 : after + 1;
      return Promise.resolve(all.slice(from, from + limit));
    },
    cursorOf: (last) => last,
    gone: () => false,
    show: (rows, whole) => shown.push([rows.length, whole]),
    failed: vi.fn(),
    waits: {
      beforeAdding: () => (waited.push('calm'), Promise.resolve()),
      afterFirstWindow: () => (waited.push('frame'), Promise.resolve()),
      betweenSlices: () => (waited.push('idle'), Promise.resolve()),
    },
    ...overrides,
  };
  return { read, asked, shown, waited };
}

describe('a list read in slices', () => {
  it('a growing list shows its first window, then each time it has doubled, then once whole', async () => {
    const r = reading(20);
    await readInSlices(r.read);
    expect(r.asked).toEqual([[3, null], [4, 2], [4, 6], [4, 10], [4, 14], [4, 18]]);
    expect(r.shown).toEqual([[3, false], [7, false], [15, false], [20, true]]);
    expect(r.waited).toEqual(['frame', 'calm', 'idle', 'calm', 'idle', 'calm', 'idle', 'calm', 'idle', 'calm']);
  });

  it('a list already shown is replaced only once whole; an exact last slice takes one empty read', async () => {
    const r = reading(8, { growing: false });
    await readInSlices(r.read);
    expect(r.asked).toEqual([[4, null], [4, 3], [4, 7]]);
    expect(r.shown).toEqual([[8, true]]);
  });

  it('stops once no longer wanted, and reports a failure only while wanted', async () => {
    let gone = false;
    const r = reading(20, { gone: () => gone, waits: { beforeAdding: async () => undefined, afterFirstWindow: async () => void (gone = true), betweenSlices: async () => undefined } });
    await readInSlices(r.read);
    expect(r.asked).toHaveLength(1);

    const failed = vi.fn();
    const boom = new Error('no list');
    await expect(readInSlices(reading(5, { failed, fetch: () => Promise.reject(boom) }).read)).rejects.toBe(boom);
    expect(failed).toHaveBeenCalledWith(boom);
    const quiet = vi.fn();
    await expect(readInSlices(reading(5, { failed: quiet, gone: () => true, fetch: () => Promise.reject(boom) }).read)).rejects.toBe(boom);
    expect(quiet).not.toHaveBeenCalled();
  });
});
