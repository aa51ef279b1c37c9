import { useRef } from 'react';
import type { ChildCountEntry } from '../../stores/tasksStore';

// Every reload brings a fresh copy of the whole list. Handing the previous objects on where
// nothing changed lets memoised rows, and the sortable list itself, skip the redraw.

export function reuseCounts(
  prev: Record<string, ChildCountEntry>,
  next: Record<string, ChildCountEntry>,
): Record<string, ChildCountEntry> {
  const keys = Object.keys(next);
  let same = keys.length === Object.keys(prev).length;
  const out: Record<string, ChildCountEntry> = {};
  for (const k of keys) {
    const old = prev[k];
    const n = next[k];
    out[k] = old && old.total === n.total && old.done === n.done ? old : n;
    if (out[k] !== old) same = false;
  }
  return same ? prev : out;
}

/** The value, with as much of the previous one as is still equal. */
export function useStable<T>(value: T, reuse: (prev: T, next: T) => T): T {
  // Compared with the last value handed in, not the last answer: a redraw for any other cause
  // must not walk a long list again.
  const ref = useRef({ input: value, output: value });
  if (ref.current.input !== value) ref.current = { input: value, output: reuse(ref.current.output, value) };
  return ref.current.output;
}
