import { act, cleanup, render, renderHook, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useRef } from 'react';
import { flush } from '../../test/fakeBridge';
import { rowMoveOf, targetRow } from './rowKeys';
import { useLightRows, useVirtualRows, withKept, type ListPlace } from './virtualRows';

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;
afterEach(cleanup);

function List({ count, keep, onKeys, place }: { count: number; keep?: number[]; onKeys?: (keys: string[]) => void; place?: ListPlace }) {
  const listRef = useRef<HTMLDivElement | null>(null);
  const rows = useVirtualRows({ count, estimateSize: 50, gap: 4, getKey: (i) => `r${i}`, listRef, keep, place });
  onKeys?.(rows.keys);
  return (
    <div ref={listRef} data-testid="list" style={rows.padding}>
      {rows.indexes.map((i) => (
        <div key={i} data-index={i} ref={rows.measureRef}>
          row {i}
        </div>
      ))}
    </div>
  );
}

const mounted = () => [...screen.getByTestId('list').children].map((e) => Number((e as HTMLElement).dataset.index));

describe('virtual rows', () => {
  it('mount about a screenful and stand in for the rest with padding', async () => {
    render(<List count={1000} />);
    await act(flush);
    const shown = mounted();
    expect(shown[0]).toBe(0);
    expect(shown.length).toBeGreaterThan(10);
    expect(shown.length).toBeLessThan(40);
    const list = screen.getByTestId('list');
    // Each row below the mounted ones, with the gap before it.
    expect(parseFloat(list.style.paddingBottom)).toBe((1000 - shown.length) * 54);
  });

  it('mount every row of a short list', async () => {
    render(<List count={5} />);
    await act(flush);
    expect(mounted()).toEqual([0, 1, 2, 3, 4]);
    expect(screen.getByTestId('list').style.paddingBottom).toBe('0px');
  });

  it('keep a row mounted far from the screen (the one dragged or focused)', async () => {
    render(<List count={1000} keep={[700]} />);
    await act(flush);
    expect(mounted()).toContain(700);
    expect(mounted().at(-1)).toBe(700);
  });

  it('give a row held far from the screen the room of the rows between, so that the list keeps its whole height', async () => {
    const { rerender } = render(<List count={1000} keep={[700]} />);
    await act(flush);
    const list = screen.getByTestId('list');
    const rows = [...list.children] as HTMLElement[];
    const held = rows.find((r) => r.dataset.index === '700') as HTMLElement;
    const before = Number((held.previousElementSibling as HTMLElement).dataset.index);
    expect(parseFloat(held.style.marginTop)).toBe((700 - before - 1) * 54);
    // Padding, rows, gaps and that room together: as high as the thousand rows.
    const room = rows.reduce((sum, r) => sum + (parseFloat(r.style.marginTop) || 0), 0);
    const height = parseFloat(list.style.paddingTop || '0') + rows.length * 50 + (rows.length - 1) * 4 + room + parseFloat(list.style.paddingBottom);
    expect(height).toBe(1000 * 50 + 999 * 4);
    // And the list holds that height itself, before any row takes its room: a layout read while
    // the rows are drawn must not find it shorter (the scroller would be pulled back to that).
    expect(parseFloat(list.style.minHeight)).toBe(1000 * 50 + 999 * 4);
    // Let go, the row leaves and the rows near the screen stand as before.
    rerender(<List count={1000} />);
    await act(flush);
    expect(mounted()).not.toContain(700);
    expect([...list.children].filter((r) => (r as HTMLElement).style.marginTop !== '')).toEqual([]);
  });

  it('name the mounted rows for a sortable list, as the same array while they stay', async () => {
    const seen: string[][] = [];
    const onKeys = (keys: string[]) => seen.push(keys);
    const { rerender } = render(<List count={1000} keep={[700]} onKeys={onKeys} />);
    await act(flush);
    rerender(<List count={1000} keep={[700]} onKeys={onKeys} />);
    const keys = seen.at(-1)!;
    expect(keys).toEqual(mounted().map((i) => `r${i}`));
    expect(keys).toContain('r700');
    expect(seen.at(-2)).toBe(keys);
  });

  it('mount the rows of the first screenful in the first draw where the list was laid out before', async () => {
    const high = vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(600);
    try {
      const place: ListPlace = { margin: null, height: null };
      const firstDraw = (): string[] => {
        const seen: string[][] = [];
        render(<List count={1000} place={place} onKeys={(keys) => seen.push(keys)} />);
        return seen[0];
      };
      // Never laid out: the rows come once the list's place is known, and the place is kept.
      expect(firstDraw()).toEqual([]);
      await act(flush);
      expect(place).toEqual({ margin: 0, height: 600 });
      const settled = mounted();
      cleanup();
      // Drawn again: the same rows in the first draw as once settled.
      expect(firstDraw()).toEqual(settled.map((i) => `r${i}`));
      await act(flush);
      expect(mounted()).toEqual(settled);
      cleanup();
      // A list that started lower down shows fewer of its rows on screen.
      place.margin = 270;
      const lower = firstDraw();
      expect(lower[0]).toBe('r0');
      expect(lower.length).toBe(settled.length - 5);
    } finally {
      high.mockRestore();
    }
  });

  it('mount the rows a scroller grown larger shows, with the content above the list laid out anew', async () => {
    // A window as narrow as the compact column: the header above the list wraps onto many lines.
    let layout = { scrollerHeight: 300, listTop: 1500 };
    const observers: ResizeObserverCallback[] = [];
    vi.stubGlobal(
      'ResizeObserver',
      class {
        constructor(cb: ResizeObserverCallback) {
          observers.push(cb);
        }
        observe() {}
        unobserve() {}
        disconnect() {}
      },
    );
    const high = vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (this: HTMLElement) {
      return this.dataset.testid === 'scroller' ? layout.scrollerHeight : 0;
    });
    const rect = vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      const top = this.dataset.testid === 'list' ? layout.listTop : 0;
      return { top, bottom: top, left: 0, right: 0, width: 0, height: 0, x: 0, y: top, toJSON: () => ({}) };
    });
    try {
      render(
        <div data-testid="scroller" style={{ overflowY: 'auto' }}>
          <List count={1000} />
        </div>,
      );
      await act(flush);
      const narrow = mounted();
      // The window grows back: the header takes two lines, and the scroller is told its new size.
      layout = { scrollerHeight: 800, listTop: 300 };
      await act(async () => {
        for (const cb of observers) cb([], {} as ResizeObserver);
        await flush();
      });
      const wide = mounted();
      expect(wide[0]).toBe(0);
      // (800 - 300) / 54 rows on screen, besides those mounted beyond it.
      expect(wide.length).toBeGreaterThan(narrow.length + 8);
    } finally {
      high.mockRestore();
      rect.mockRestore();
      vi.unstubAllGlobals();
    }
  });

  it.each([
    ['ArrowDown', 3, 4],
    ['ArrowUp', 3, 2],
    ['Home', 3, 0],
    ['End', 3, 9],
    ['ArrowUp', 0, null],
    ['ArrowDown', 9, null],
    ['End', 9, null],
  ] as const)('%s from row %i leads to %s of ten', (key, from, to) => {
    expect(targetRow(rowMoveOf(key)!, from, 10)).toBe(to);
  });

  it('other keys move nothing', () => {
    expect(rowMoveOf('Enter')).toBeNull();
    expect(targetRow('next', 0, 0)).toBeNull();
  });
});

describe('held rows', () => {
  const range = { startIndex: 2, endIndex: 4, overscan: 0, count: 400 };
  it.each([
    ['', [2, 3, 4]],
    ['309', [2, 3, 4, 309]],
    // Focused and just made: one row, mounted once.
    ['309,309', [2, 3, 4, 309]],
    ['309,0,309,3', [0, 2, 3, 4, 309]],
    ['-1,400', [2, 3, 4]],
  ])('held %j: %j', (keep, indexes) => {
    expect(withKept(range, keep)).toEqual(indexes);
  });
});

describe('light rows', () => {
  const keysOf = (from: number, n: number) => Array.from({ length: n }, (_, i) => `k${from + i}`);

  it('draw rows that come on screen many at a time light, and fill them in a few per frame once calm', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame'] });
    try {
      const { result, rerender } = renderHook(({ keys, full }: { keys: string[]; full?: string }) => useLightRows(keys, full), {
        initialProps: { keys: keysOf(0, 16) } as { keys: string[]; full?: string },
      });
      // A list's first rows, and a few new ones at a time, are drawn full.
      expect(result.current.size).toBe(0);
      rerender({ keys: keysOf(3, 16) });
      expect(result.current.size).toBe(0);
      // A jump: every new row is light; the rows still on screen stay as they were.
      rerender({ keys: keysOf(12, 16) });
      expect([...result.current]).toEqual(keysOf(19, 9));
      rerender({ keys: keysOf(500, 16) });
      expect(result.current.size).toBe(16);
      // Still moving fast: nothing is filled in.
      act(() => vi.advanceTimersByTime(60));
      rerender({ keys: keysOf(1000, 16) });
      expect([...result.current]).toEqual(keysOf(1000, 16));
      // Calm: four rows per frame, in order.
      act(() => vi.advanceTimersByTime(150));
      expect([...result.current]).toEqual(keysOf(1004, 12));
      for (let i = 0; i < 10; i++) act(() => vi.advanceTimersByTime(20));
      expect(result.current.size).toBe(0);
      // The row the keyboard jumps to is full at once.
      rerender({ keys: keysOf(2000, 16), full: 'k2015' });
      expect(result.current.size).toBe(15);
      expect(result.current.has('k2015')).toBe(false);
    } finally {
      vi.useRealTimers();
    }
  });
});
