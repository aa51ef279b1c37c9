import { useLayoutEffect, useMemo, useRef } from 'react';
import { create } from 'zustand';
import { focusTargetOf } from './rovingList';

// A row the user has just made (a task, a rule) may land far down a long list, out of sight. The
// list that holds it brings it into view and it is marked for a moment: a style rule that names
// its id, so rows need not be drawn again to show it, and a row mounted again meanwhile (as a long
// list scrolls) shows it too.

/** How long the mark shows once the row is in view (the animation's length in index.css). */
export const NEW_ROW_MARK_MS = 2000;
/** A row no list has shown by then is forgotten. */
const UNSHOWN_MS = 5000;
const STYLE_ID = 'new-row-mark';

interface NewRowState {
  id: string | null;
}

export const useNewRowStore = create<NewRowState>(() => ({ id: null }));

let forget: ReturnType<typeof setTimeout> | undefined;

function setMarkStyle(id: string | null): void {
  let style = document.getElementById(STYLE_ID);
  if (id === null) {
    style?.remove();
    return;
  }
  if (!style) {
    style = document.createElement('style');
    style.id = STYLE_ID;
    document.head.appendChild(style);
  }
  // A quoted attribute value: quotes, backslashes and line breaks are written as escapes.
  const key = id.replace(/["\\\n\r\f]/g, (c) => `\\${c.charCodeAt(0).toString(16)} `);
  style.textContent = `[data-row-id="${key}"], [data-row][data-task-id="${key}"] { animation: new-row ${NEW_ROW_MARK_MS}ms ease-out; }`;
}

function clearAfter(id: string, ms: number): void {
  clearTimeout(forget);
  forget = setTimeout(() => {
    if (useNewRowStore.getState().id !== id) return;
    useNewRowStore.setState({ id: null });
    setMarkStyle(null);
  }, ms);
}

/** Marks the row of `id` (a task's or a list item's key) as just made. */
export function markNewRow(id: string): void {
  useNewRowStore.setState({ id });
  setMarkStyle(id);
  clearAfter(id, UNSHOWN_MS);
}

/** The row of `id` as a list shows it (a list item, a task's row or card: what the mark names), else null. */
export function newRowElement(id: string): HTMLElement | null {
  for (const el of document.querySelectorAll<HTMLElement>('[data-row-id], [data-row][data-task-id]')) {
    if (el.dataset.rowId === id || (el.dataset.rowId === undefined && el.dataset.taskId === id)) return el;
  }
  return null;
}

/** The focus target of the row of `id` once a list shows it (for focusWhenShown), else null. */
export const newRowTarget = (id: string) => (): HTMLElement | null => {
  const row = [...document.querySelectorAll<HTMLElement>('[data-row-id]')].find((r) => r.dataset.rowId === id);
  return row ? focusTargetOf(row.querySelector<HTMLElement>('[data-row]') ?? row) : null;
};

/**
 * For a virtual list of `count` rows keyed by `keyAt`: the index of the row just made (-1 when
 * the list does not hold it), to keep mounted; the first time the list holds it, `scrollTo` is
 * called with it.
 */
export function useNewRowIndex(count: number, keyAt: (index: number) => string, scrollTo: (index: number) => void): number {
  const id = useNewRowStore((s) => s.id);
  // A list may hold many thousands of rows: it is walked only while a row is new.
  const index = useMemo(() => {
    if (id === null) return -1;
    for (let i = 0; i < count; i++) if (keyAt(i) === id) return i;
    return -1;
  }, [id, count, keyAt]);
  const scroll = useRef(scrollTo);
  scroll.current = scrollTo;
  const shown = useRef<string | null>(null);
  useLayoutEffect(() => {
    if (id === null || index < 0 || shown.current === id) return;
    shown.current = id;
    scroll.current(index);
    clearAfter(id, NEW_ROW_MARK_MS);
  }, [id, index]);
  return index;
}

export function resetNewRowForTests(): void {
  clearTimeout(forget);
  useNewRowStore.setState({ id: null });
  setMarkStyle(null);
}
