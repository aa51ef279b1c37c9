import { defaultRangeExtractor, observeElementRect, useVirtualizer, type Range, type Virtualizer } from '@tanstack/react-virtual';
import { useCallback, useLayoutEffect, useReducer, useRef, useState, type RefObject } from 'react';
import { sameOrNext } from '../../lib/sameOrNext';

// Long lists mount only the rows near the screen. The rows stay in normal flow inside their
// list (drag and drop transforms them freely); padding above and below stands in for the rows
// that are not mounted, and the page's own scroll area scrolls them.

/** The nearest ancestor that scrolls vertically; the document's scroller when none does. */
export function scrollParentOf(el: HTMLElement | null): HTMLElement | null {
  for (let p = el?.parentElement ?? null; p; p = p.parentElement) {
    const overflow = getComputedStyle(p).overflowY;
    if (overflow === 'auto' || overflow === 'scroll') return p;
  }
  return (document.scrollingElement as HTMLElement | null) ?? document.documentElement;
}

// An area that has not been laid out yet (or a test document without layout) counts as one
// window high, so that the first screenful is mounted at once.
const observeRect: typeof observeElementRect = (instance, cb) =>
  observeElementRect(instance, (rect) => cb(rect.height > 0 ? rect : { width: rect.width, height: window.innerHeight }));

/**
 * A row's height with whatever belongs to it up to the next row (an opened sub-task list, marked
 * data-row-part) and the gaps between them. A row without layout keeps its estimate.
 */
function measureWithParts(el: Element, gap: number, estimate: number): number {
  let height = el.getBoundingClientRect().height;
  if (height <= 0) return estimate;
  for (let next = el.nextElementSibling; next && !next.hasAttribute('data-index'); next = next.nextElementSibling) {
    if (next.hasAttribute('data-row-part')) height += gap + next.getBoundingClientRect().height;
  }
  return height;
}

export interface VirtualRowsOptions {
  count: number;
  /** Height of a row before it was measured, without the gap. */
  estimateSize: number;
  /** Space between rows, as the list's CSS gap. */
  gap: number;
  /**
   * The same function for as long as the keys stay the same (useCallback over the rows): a new
   * one makes the list place every row again, on every scrolled frame of a long list.
   */
  getKey: (index: number) => string;
  /** The element the rows are children of. */
  listRef: RefObject<HTMLElement | null>;
  /** Rows that stay mounted wherever they are (the one being dragged, the one holding focus). */
  keep?: readonly number[];
  overscan?: number;
  /**
   * How high the list's scroller is taken to be until it is known. Without it, a list's first
   * draw mounts no rows and the rows come in a second draw, once the scroller is found.
   */
  initialHeight?: number;
  /**
   * Where the list was laid out the last time, kept by the caller across mounts: a list drawn
   * again takes its scroller's height and its own top from it, and mounts the rows of its first
   * screenful in its first draw. Without it the first draw cannot know where the list starts,
   * and the page is laid out once without rows and again with them. Updated on every draw.
   */
  place?: ListPlace;
}

/** Where a list starts in its scroller and how high the scroller is, as last laid out. */
export interface ListPlace {
  margin: number | null;
  height: number | null;
}

export interface VirtualRows {
  virtualizer: Virtualizer<HTMLElement, Element>;
  /** Indexes of the rows to mount, in order. */
  indexes: number[];
  /**
   * Keys of the mounted rows, in order: the items of a sortable list, which needs only the rows
   * that can be dragged or dropped onto. The same array while the mounted rows stay the same.
   */
  keys: string[];
  /** Style for the list: padding for the rows above and below that are not mounted, and its whole height. */
  padding: { paddingTop: number; paddingBottom: number; minHeight: number };
  /** Ref for each mounted row; the row also needs data-index. */
  measureRef: (el: Element | null) => void;
}

const NONE: readonly number[] = [];

/**
 * The indexes near the view and those held wherever they are (`keepKey`, joined by commas), in
 * order. One held for more than one reason (focused and just made) is mounted once: a second
 * copy under the same key left stray rows in the list.
 */
export function withKept(range: Range, keepKey: string): number[] {
  const indexes = defaultRangeExtractor(range);
  const extra = keepKey === '' ? [] : keepKey.split(',').map(Number);
  const add = extra.filter((i, at) => i >= 0 && i < range.count && !indexes.includes(i) && extra.indexOf(i) === at);
  return add.length === 0 ? indexes : [...indexes, ...add].sort((a, b) => a - b);
}

export function useVirtualRows({ count, estimateSize, gap, getKey, listRef, keep = NONE, overscan = 8, initialHeight = 0, place }: VirtualRowsOptions): VirtualRows {
  const [scrollEl, setScrollEl] = useState<HTMLElement | null>(null);
  const [margin, setMargin] = useState(() => place?.margin ?? 0);
  const [firstHeight] = useState(() => place?.height ?? initialHeight);
  // Where the list starts inside the scrolled content: headers above it may change height.
  const placeList = (list: HTMLElement, el: HTMLElement) => {
    const top = list.getBoundingClientRect().top - el.getBoundingClientRect().top + el.scrollTop;
    setMargin((m) => (Math.abs(top - m) > 0.5 ? top : m));
    if (place && el.clientHeight > 0) {
      place.margin = top;
      place.height = el.clientHeight;
    }
  };
  useLayoutEffect(() => {
    const list = listRef.current;
    // Until the list is drawn (a screen shows a stand-in while its data is on its way) its
    // scroller is unknown: a guess would mount rows only to draw them again once it is known.
    if (!list) return;
    const el = scrollParentOf(list);
    if (el !== scrollEl) setScrollEl(el);
    if (el) placeList(list, el);
  });
  // A scroller that changes size (the window back from its compact column) lays the content above
  // the list out anew: the list's start is measured again then, not only when the rows are drawn
  // (which, with the rows still taken to start where they did, might not happen at all).
  const placeRef = useRef(placeList);
  placeRef.current = placeList;
  useLayoutEffect(() => {
    if (!scrollEl || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => {
      const list = listRef.current;
      if (list) placeRef.current(list, scrollEl);
    });
    observer.observe(scrollEl);
    return () => observer.disconnect();
  }, [scrollEl, listRef]);
  const keepKey = keep.join(',');
  const rangeExtractor = useCallback((range: Range) => withKept(range, keepKey), [keepKey]);
  const virtualizer = useVirtualizer<HTMLElement, Element>({
    count,
    getScrollElement: () => scrollEl,
    estimateSize: () => estimateSize,
    gap,
    overscan,
    scrollMargin: margin,
    getItemKey: getKey,
    rangeExtractor,
    observeElementRect: observeRect,
    measureElement: (el) => measureWithParts(el, gap, estimateSize),
    initialRect: { width: 0, height: firstHeight },
  });
  const items = virtualizer.getVirtualItems();
  const total = virtualizer.getTotalSize();
  const first = items[0];
  const last = items[items.length - 1];
  // The list's whole height is set with its rows too. A row held far from the view gets the room
  // of the rows between it and the next only once it is drawn (below): a layout read in between
  // (a row's measure) saw the list a screenful high, and the scroller, pulled back to that, held
  // the list where it was.
  const padding = {
    paddingTop: first ? Math.max(0, first.start - margin) : 0,
    paddingBottom: last ? Math.max(0, total - (last.end - margin)) : 0,
    minHeight: total,
  };
  // A row held far from the view (focused, dragged, just made) stands in flow next to the rows
  // near the view: the room of the rows between them goes above the row after the jump. Without
  // it the list was shorter than the rows it stands for, and the scroller, holding its position
  // to the shorter list, stuck where it was (a task's row focused by its check box, and the list
  // no longer scrolled past a screenful from it).
  useLayoutEffect(() => {
    const list = listRef.current;
    if (!list) return;
    const spaced = new Set<HTMLElement>();
    for (let k = 1; k < items.length; k++) {
      if (items[k].index === items[k - 1].index + 1) continue;
      const row = list.querySelector<HTMLElement>(`:scope > [data-index="${items[k].index}"]`);
      if (!row) continue;
      row.style.marginTop = `${Math.max(0, items[k].start - items[k - 1].end - gap)}px`;
      row.dataset.heldGap = '';
      spaced.add(row);
    }
    for (const row of list.querySelectorAll<HTMLElement>(':scope > [data-held-gap]')) {
      if (spaced.has(row)) continue;
      row.style.marginTop = '';
      delete row.dataset.heldGap;
    }
  });
  const keysRef = useRef<string[]>(NO_KEYS);
  keysRef.current = sameOrNext(keysRef.current, items.map((i) => String(i.key)));
  return { virtualizer, indexes: items.map((i) => i.index), keys: keysRef.current, padding, measureRef: virtualizer.measureElement };
}

const NO_KEYS: string[] = [];


/** More rows than this coming on screen in one draw is a fling or a jump. */
const FAST_ROWS = 8;
/** Rows given their full form per frame once the list moves slowly again. */
const FULL_PER_FRAME = 4;
/** How long a list must stay calm after a fling before its rows are filled in. */
const CALM_MS = 120;

/**
 * Which mounted rows to draw in a light form. A screenful of full rows mounted in one frame
 * (a fling, a jump to the end) takes longer than a frame may, so rows that come on screen many
 * at a time are first drawn light, and given their full form a few per frame once the list is
 * calm. Rows already drawn full stay full, and so does `full` (the row the keyboard goes to).
 */
export function useLightRows(keys: readonly string[], full: string | null = null): ReadonlySet<string> {
  const drawn = useRef<{ keys: ReadonlySet<string>; light: ReadonlySet<string> }>({ keys: new Set(), light: new Set() });
  const [, fill] = useReducer((n: number) => n + 1, 0);
  const before = drawn.current;
  let fresh = 0;
  for (const k of keys) if (!before.keys.has(k)) fresh += 1;
  // A list's first rows are drawn full: that is its first sight, not a fling.
  const fast = before.keys.size > 0 && fresh > FAST_ROWS;
  const light = new Set<string>();
  let filled = 0;
  for (const k of keys) {
    if (k === full || (before.keys.has(k) ? !before.light.has(k) : !fast)) continue;
    if (!fast && before.light.has(k) && filled < FULL_PER_FRAME) filled += 1;
    else light.add(k);
  }
  useLayoutEffect(() => {
    drawn.current = { keys: new Set(keys), light };
    if (light.size === 0) return;
    let frame = 0;
    const timer = window.setTimeout(() => (frame = requestAnimationFrame(fill)), fast ? CALM_MS : 0);
    return () => {
      clearTimeout(timer);
      cancelAnimationFrame(frame);
    };
  });
  return light;
}

// An area without layout yet counts as one window wide, as rows count one window high.
const observeWidth: typeof observeElementRect = (instance, cb) =>
  observeElementRect(instance, (rect) => cb(rect.width > 0 ? rect : { width: window.innerWidth, height: rect.height }));

export interface VirtualColumnsOptions {
  count: number;
  /** Width of a column before it was measured, without the gap. */
  estimateSize: number;
  /** Space between columns, as the row's CSS gap. */
  gap: number;
  getKey: (index: number) => string;
  /** The element that scrolls sideways; the columns are its children. */
  scrollRef: RefObject<HTMLElement | null>;
  /** Columns that stay mounted wherever they are (the one dragged, the one a dragged card is in). */
  keep?: readonly number[];
  overscan?: number;
}

export interface VirtualColumns {
  /** Indexes of the columns to mount, in order. */
  indexes: number[];
  /** Keys of the mounted columns: the items of a sortable row of columns. */
  keys: string[];
  /** Widths of the space before the first and after the last mounted column, gaps left out. */
  before: number;
  after: number;
  /** Ref for each mounted column's outer element; it also needs data-index. */
  measureRef: (el: Element | null) => void;
}

/** A wide row of columns of which only those near the view are mounted, as useVirtualRows does for rows. */
export function useVirtualColumns({ count, estimateSize, gap, getKey, scrollRef, keep = NONE, overscan = 1 }: VirtualColumnsOptions): VirtualColumns {
  const keepKey = keep.join(',');
  const rangeExtractor = useCallback((range: Range) => withKept(range, keepKey), [keepKey]);
  const virtualizer = useVirtualizer<HTMLElement, Element>({
    horizontal: true,
    count,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => estimateSize,
    gap,
    overscan,
    getItemKey: getKey,
    rangeExtractor,
    observeElementRect: observeWidth,
    measureElement: (el) => {
      const width = el.getBoundingClientRect().width;
      return width > 0 ? width : estimateSize;
    },
  });
  const items = virtualizer.getVirtualItems();
  const total = virtualizer.getTotalSize();
  const first = items[0];
  const last = items[items.length - 1];
  const keysRef = useRef<string[]>(NO_KEYS);
  keysRef.current = sameOrNext(keysRef.current, items.map((i) => String(i.key)));
  return {
    indexes: items.map((i) => i.index),
    keys: keysRef.current,
    before: first ? Math.max(0, first.start - gap) : 0,
    after: last ? Math.max(0, total - last.end - gap) : 0,
    measureRef: virtualizer.measureElement,
  };
}
