import { useCallback, useLayoutEffect, useMemo, useRef, useState, type FocusEvent, type KeyboardEvent, type MouseEvent, type RefObject } from 'react';
import { rowMoveOf } from './rowKeys';

// A list is one Tab stop. Tabbing to it focuses the row focused there last (the first at first);
// Up, Down, Home and End move between rows, also to rows a virtual list has not mounted yet; Tab
// and Shift+Tab go through the focused row's own buttons and then leave the list. Rows are the
// elements marked data-row; a row's focus goes to its element marked data-row-focus, else to the
// row. A virtual list's rows sit inside elements carrying data-index; rows without one (sub-task
// rows, a column's header) belong with the indexed row before them. The rows' controls take
// tabIndex -1: nothing is set per row.

const CONTROLS = 'button, [href], input, select, textarea, [tabindex]';

export interface RovingListOptions {
  listRef: RefObject<HTMLElement | null>;
  /** Indexed rows in the whole list, mounted or not. */
  count: number;
  /** Brings row `index` into the mounted range; a plain list needs nothing. */
  reveal?: (index: number) => void;
  /** While true the arrows are left to others (a drag by key is on). */
  paused?: boolean;
  /** Left or Right on a row or on the empty list: answers whether it moved the focus elsewhere. */
  onSide?: (step: -1 | 1, from: HTMLElement) => boolean;
  /** Indexed rows hold several items side by side: Up and Down keep the column, Left and Right go item by item. */
  grid?: boolean;
  /** False when an enclosing element is the Tab stop and hands the focus on to this list. */
  tabStop?: boolean;
  /** The task id of indexed row `index`: a row that holds the focus and moves far in the list is followed there. */
  keyAt?: (index: number) => string;
}

export interface RovingList {
  /** The indexed row holding the focus, or null: a virtual list keeps it mounted. */
  focused: number | null;
  /** Spread on the list element. */
  listProps: {
    tabIndex: number | undefined;
    'data-roving-list': string;
    onFocus: (e: FocusEvent<HTMLElement>) => void;
    onBlur: (e: FocusEvent<HTMLElement>) => void;
    onKeyDown: (e: KeyboardEvent<HTMLElement>) => void;
    onMouseDown: (e: MouseEvent<HTMLElement>) => void;
  };
}

const visible = (el: HTMLElement) => !el.closest('[aria-hidden="true"], [hidden], [inert]') && !(el as HTMLButtonElement).disabled;

/** The element a row's focus goes to. */
export function focusTargetOf(row: HTMLElement): HTMLElement {
  if (row.hasAttribute('data-row-focus')) return row;
  return row.querySelector<HTMLElement>('[data-row-focus]') ?? row;
}

/** The row's focus target and controls, in the order Tab goes through them. */
function stopsOf(row: HTMLElement): HTMLElement[] {
  // A group of buttons in the row (a habit's days) is one stop: its current button.
  const inner = [...row.querySelectorAll<HTMLElement>(CONTROLS)].filter(
    (el) => visible(el) && (!el.closest('[data-roving-group]') || el.hasAttribute('data-current')),
  );
  return row.hasAttribute('tabindex') ? [row, ...inner] : inner;
}

function rowsOf(list: HTMLElement): HTMLElement[] {
  return [...list.querySelectorAll<HTMLElement>('[data-row]')].filter((r) => r.closest('[data-roving-list]') === list);
}

/** Each mounted row's index: its own, or that of the indexed row before it (-1 before the first). */
function groupsOf(list: HTMLElement, rows: readonly HTMLElement[]): number[] {
  let current = -1;
  return rows.map((r) => {
    const host = r.closest<HTMLElement>('[data-index]');
    if (host && list.contains(host) && host !== list) current = Number(host.dataset.index);
    return current;
  });
}

function rowsIn(host: HTMLElement): HTMLElement[] {
  return host.hasAttribute('data-row') ? [host] : [...host.querySelectorAll<HTMLElement>('[data-row]')];
}

// Row `index`; in a grid whose indexed rows hold several items, its item in column `col` (or its last).
function rowAt(list: HTMLElement, index: number, col = 0): HTMLElement | null {
  const host = [...list.querySelectorAll<HTMLElement>(`[data-index="${index}"]`)].find((h) => h.closest('[data-roving-list]') === list);
  if (!host) return null;
  const rows = rowsIn(host);
  return rows[Math.min(col, rows.length - 1)] ?? null;
}

/** Focuses row `index`, once the list has mounted it (a few frames at most). */
export function focusRowAt(list: HTMLElement, index: number, reveal?: (index: number) => void, col = 0): void {
  reveal?.(index);
  let tries = 0;
  const attempt = () => {
    const row = rowAt(list, index, col);
    if (row) focusTargetOf(row).focus();
    else if (++tries < 12) requestAnimationFrame(attempt);
  };
  attempt();
}

const isField = (el: Element) =>
  el instanceof HTMLTextAreaElement || (el as HTMLElement).isContentEditable || el.closest('[role=menu], [role=listbox], [contenteditable=true]') !== null;

export function useRovingList({ listRef, count, reveal, paused = false, onSide, grid = false, tabStop = true, keyAt }: RovingListOptions): RovingList {
  const [inside, setInside] = useState(false);
  const [focused, setFocused] = useState<number | null>(null);
  // The row focused last: its element, its index, and its place among the rows mounted then.
  const last = useRef<{ el: HTMLElement | null; index: number; at: number }>({ el: null, index: 0, at: 0 });
  // Where the focus is, as far as the list knows: on a row, in a layer a row opened (its menu), or
  // elsewhere. A row that goes away or is moved takes it along without a word (no blur comes).
  const holding = useRef<'row' | 'layer' | null>(null);
  const latest = useRef({ count, reveal, paused, onSide, grid, keyAt });
  latest.current = { count, reveal, paused, onSide, grid, keyAt };

  // A row that goes while it holds the focus (or its menu does) takes the focus along unseen: a
  // row moved within the list (pinned to the top, snoozed to a later day of the list, even one not
  // mounted) or to another list of the screen (a card to another column) gets it back; one that
  // left (deleted, moved to another day) hands it to the row now in its place, or the one before
  // when it was the last.
  useLayoutEffect(() => {
    const list = listRef.current;
    const { el, index, at } = last.current;
    if (!list || !holding.current || !el) return;
    const active = document.activeElement;
    if (active && active !== document.body) return;
    const from = holding.current;
    holding.current = null;
    // A layer that went while its row stayed was closed by a press elsewhere: the focus stays there.
    if (el.isConnected && from === 'layer') return;
    const id = el.dataset.taskId;
    const n = latest.current.count;
    const key = latest.current.keyAt;
    if (!el.isConnected && id !== undefined && key) {
      for (let i = 0; i < n; i++) {
        if (key(i) !== id) continue;
        focusRowAt(list, i, latest.current.reveal);
        return;
      }
    }
    const moved = el.isConnected ? el : [...document.querySelectorAll<HTMLElement>('[data-roving-list] [data-row][data-task-id]')].find((r) => r.dataset.taskId === id);
    if (moved) {
      focusTargetOf(moved).focus();
      return;
    }
    const rows = rowsOf(list);
    if (n > 0) focusRowAt(list, Math.min(index, n - 1), latest.current.reveal);
    else if (rows.length > 0) focusTargetOf(rows[Math.min(at, rows.length - 1)]).focus();
    else list.focus();
  });

  const enter = useCallback(() => {
    const list = listRef.current;
    if (!list) return;
    const { el, index } = last.current;
    if (el?.isConnected && list.contains(el)) {
      focusTargetOf(el).focus();
      return;
    }
    const rows = rowsOf(list);
    const n = latest.current.count;
    if (n > 0) focusRowAt(list, Math.min(Math.max(0, index), n - 1), latest.current.reveal);
    else if (rows[0]) focusTargetOf(rows[0]).focus();
  }, [listRef]);

  const onFocus = useCallback(
    (e: FocusEvent<HTMLElement>) => {
      const list = listRef.current;
      if (!list) return;
      setInside(true);
      if (e.target === list) {
        enter();
        return;
      }
      const target = e.target as Element;
      // Outside the list's own elements: in a menu or popover a row opened, in a layer of its own.
      if (!list.contains(target)) {
        holding.current = last.current.el === null ? null : 'layer';
        return;
      }
      const row = target.closest<HTMLElement>('[data-row]');
      if (!row || row.closest('[data-roving-list]') !== list) return;
      const rows = rowsOf(list);
      const at = rows.indexOf(row);
      const group = groupsOf(list, rows)[at] ?? -1;
      last.current = { el: row, index: Math.max(0, group), at: Math.max(0, at) };
      holding.current = 'row';
      const own = row.closest<HTMLElement>('[data-index]');
      setFocused(own && list.contains(own) ? Number(own.dataset.index) : null);
    },
    [listRef, enter],
  );

  const onBlur = useCallback(
    (e: FocusEvent<HTMLElement>) => {
      if (listRef.current?.contains(e.relatedTarget as Node | null)) return;
      // Taken elsewhere, or by a press on nothing; a row on its way out keeps its claim.
      if (e.relatedTarget !== null || (e.target as Node).isConnected) holding.current = null;
      setInside(false);
      setFocused(null);
    },
    [listRef],
  );

  const onKeyDown = useCallback(
    (e: KeyboardEvent<HTMLElement>) => {
      const list = listRef.current;
      const { count: n, reveal: show, paused: held, onSide: side, grid: inGrid } = latest.current;
      if (!list || held || e.defaultPrevented || e.altKey || e.ctrlKey || e.metaKey) return;
      const target = e.target as HTMLElement;
      if (target.closest('[data-roving-list]') !== list || isField(target)) return;
      const row = target.closest<HTMLElement>('[data-row]');
      // A form opened in the list (a card's adder) keeps its keys.
      if (!row && target !== list) return;
      const inInput = target instanceof HTMLInputElement || target instanceof HTMLSelectElement;

      if (e.key === 'Tab') {
        if (!row || inInput) return;
        const stops = stopsOf(row);
        const at = stops.indexOf(target);
        const next = stops[at + (e.shiftKey ? -1 : 1)];
        if (at >= 0 && next) {
          e.preventDefault();
          next.focus();
        }
        return;
      }
      if (e.shiftKey) return;
      const across = e.key === 'ArrowLeft' || e.key === 'ArrowRight';
      if (across && !inGrid) {
        if (inInput || !side) return;
        if (side(e.key === 'ArrowLeft' ? -1 : 1, row ?? list)) e.preventDefault();
        return;
      }
      if (inGrid && row && !inInput && (e.key === 'ArrowUp' || e.key === 'ArrowDown')) {
        const host = row.closest<HTMLElement>('[data-index]');
        const g = Number(host?.dataset.index);
        const to = g + (e.key === 'ArrowUp' ? -1 : 1);
        if (host && to >= 0 && to < n) {
          e.preventDefault();
          focusRowAt(list, to, show, rowsIn(host).indexOf(row));
        }
        return;
      }
      if (across && inInput) return;
      const move = across ? (e.key === 'ArrowLeft' ? 'previous' : 'next') : rowMoveOf(e.key);
      // A single-line field lets the arrows go; Home and End stay with its text.
      if (!move || (inInput && (move === 'first' || move === 'last'))) return;
      const rows = rowsOf(list);
      const groups = groupsOf(list, rows);
      const k = row ? rows.indexOf(row) : -1;
      const g = k >= 0 ? groups[k] : -1;
      const focusRow = (r: HTMLElement) => {
        e.preventDefault();
        focusTargetOf(r).focus();
      };
      const toIndex = (i: number) => {
        e.preventDefault();
        focusRowAt(list, i, show);
      };
      if (move === 'next') {
        if (k >= 0 && rows[k + 1] && (groups[k + 1] === g || groups[k + 1] === g + 1)) focusRow(rows[k + 1]);
        else if (k < 0 && rows[0]) focusRow(rows[0]);
        else if (g + 1 < n) toIndex(g + 1);
      } else if (move === 'previous') {
        if (k > 0 && (groups[k - 1] === g || groups[k - 1] === g - 1)) focusRow(rows[k - 1]);
        else if (g > 0) toIndex(g - 1);
      } else if (move === 'first') {
        // The first indexed row: a header above it is one Up further.
        if (n > 0) {
          if (g !== 0 || rowAt(list, 0) !== row) toIndex(0);
        } else if (rows[0]) focusRow(rows[0]);
      } else if (n > 0) {
        if (g !== n - 1) toIndex(n - 1);
      } else if (rows.length > 0) focusRow(rows[rows.length - 1]);
    },
    [listRef],
  );

  const listProps = useMemo(
    () => ({
      // The list takes the Tab stop while the focus is outside it, and hands it on to a row.
      tabIndex: tabStop && !inside ? 0 : -1,
      'data-roving-list': '',
      onFocus,
      onBlur,
      onKeyDown,
      onMouseDown: keepPointerFocus,
    }),
    [tabStop, inside, onFocus, onBlur, onKeyDown],
  );
  return { focused, listProps };
}

const CHOSEN = '[aria-pressed="true"], [aria-selected="true"], [aria-checked="true"], [aria-current="page"]';

/**
 * A row of chips or tabs as one Tab stop: the chosen one (else the one focused last, else the
 * first) takes it, and the arrow keys, Home and End move between them. Spread `props` on the
 * element holding the buttons. Inside a row of a roving list (`inRow`) the group takes no Tab stop
 * of its own: Tab through the row reaches its current button (marked data-current).
 */
export function useRovingGroup<T extends HTMLElement>({ inRow = false }: { inRow?: boolean } = {}) {
  const ref = useRef<T | null>(null);
  const focusedLast = useRef<HTMLElement | null>(null);
  const items = () => [...(ref.current?.querySelectorAll<HTMLElement>('button:not([disabled]), [role=tab]') ?? [])];
  const mark = (stop: HTMLElement | undefined) => {
    for (const b of items()) {
      b.tabIndex = b === stop && !inRow ? 0 : -1;
      b.toggleAttribute('data-current', b === stop);
    }
  };
  // After every draw: the chips may have changed, and with them which one is chosen.
  useLayoutEffect(() => {
    const all = items();
    const chosen = all.find((b) => b.matches(CHOSEN));
    const kept = focusedLast.current && all.includes(focusedLast.current) ? focusedLast.current : undefined;
    mark(chosen ?? kept ?? all[0]);
  });
  const props = useMemo(
    () => ({
      ref,
      'data-roving-group': '',
      onFocus: (e: FocusEvent<T>) => {
        const b = (e.target as HTMLElement).closest<HTMLElement>('button, [role=tab]');
        if (!b || !items().includes(b)) return;
        focusedLast.current = b;
        mark(b);
      },
      onKeyDown: (e: KeyboardEvent<T>) => {
        if (e.altKey || e.ctrlKey || e.metaKey || e.shiftKey) return;
        const all = items();
        const at = all.indexOf(e.target as HTMLElement);
        if (at < 0) return;
        // In a row, Up and Down belong to the list: they go to the next row.
        const next = e.key === 'ArrowRight' || (!inRow && e.key === 'ArrowDown');
        const previous = e.key === 'ArrowLeft' || (!inRow && e.key === 'ArrowUp');
        const to = next ? at + 1 : previous ? at - 1 : e.key === 'Home' ? 0 : e.key === 'End' ? all.length - 1 : null;
        if (to === null || !all[to]) return;
        e.preventDefault();
        all[to].focus();
      },
    }),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [],
  );
  return props;
}

// A click between rows does not focus the list: handed on, the focus would scroll to a row.
function keepPointerFocus(e: MouseEvent<HTMLElement>) {
  if (e.target === e.currentTarget) e.preventDefault();
}

/**
 * One Tab stop for several roving lists side by side (a board's columns, made with tabStop
 * false): tabbing to the element hands the focus to the list focused last, else to the first.
 * Left and Right on a row go to the neighbouring list (`sideStep`).
 */
export function useListsTabStop(ref: RefObject<HTMLElement | null>) {
  const [inside, setInside] = useState(false);
  const last = useRef<HTMLElement | null>(null);
  const listsOf = useCallback(() => [...(ref.current?.querySelectorAll<HTMLElement>('[data-roving-list]') ?? [])], [ref]);
  const onFocus = useCallback(
    (e: FocusEvent<HTMLElement>) => {
      setInside(true);
      if (e.target !== ref.current) {
        last.current = (e.target as HTMLElement).closest<HTMLElement>('[data-roving-list]') ?? last.current;
        return;
      }
      const kept = last.current?.isConnected && ref.current.contains(last.current) ? last.current : null;
      (kept ?? listsOf()[0])?.focus();
    },
    [ref, listsOf],
  );
  const onBlur = useCallback(
    (e: FocusEvent<HTMLElement>) => {
      if (!ref.current?.contains(e.relatedTarget as Node | null)) setInside(false);
    },
    [ref],
  );
  const sideStep = useCallback(
    (step: -1 | 1, from: HTMLElement) => {
      const lists = listsOf();
      const at = lists.findIndex((l) => l.contains(from));
      const to = lists[at + step];
      if (at < 0 || !to) return false;
      to.focus();
      return true;
    },
    [listsOf],
  );
  const props = useMemo(() => ({ tabIndex: inside ? -1 : 0, onFocus, onBlur, onMouseDown: keepPointerFocus }), [inside, onFocus, onBlur]);
  return { props, sideStep };
}
