import { useCallback, useMemo, useRef, type ReactNode } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';
import { useRovingList } from './rovingList';
import { useNewRowIndex } from './newRow';
import { useVirtualRows } from './virtualRows';

export interface RowListProps<T> {
  items: readonly T[];
  /** Height of a row before it is measured. */
  rowHeight: number;
  getKey: (item: T) => string;
  renderRow: (item: T, index: number) => ReactNode;
  className?: string;
  rowClassName?: string;
  testId?: string;
  /**
   * The list's name, as heard. A named list is one Tab stop whose rows (each marked data-row
   * by `renderRow`) the arrows move between.
   */
  label?: string;
}

/** A plain list of rows in the page's scroll area that mounts only the rows near the screen. */
export function RowList<T>({ items, rowHeight, getKey, renderRow, className, rowClassName, testId, label }: RowListProps<T>) {
  const listRef = useRef<HTMLDivElement | null>(null);
  // A new key reader on every draw would make the list work out every row's place again.
  const keyAt = useCallback((i: number) => getKey(items[i]), [items, getKey]);
  const revealRef = useRef<(index: number) => void>(() => undefined);
  const roving = useRovingList({ listRef, count: items.length, reveal: useCallback((i: number) => revealRef.current(i), []) });
  // A row just made is brought into view, wherever the list put it.
  const added = useNewRowIndex(items.length, keyAt, (i) => rows.virtualizer.scrollToIndex(i, { align: 'center' }));
  const keep = useMemo(() => [roving.focused ?? -1, added].filter((i) => i >= 0), [roving.focused, added]);
  // The first screenful is mounted in the first draw: found only after it, the scroller would
  // take a second draw, laid out again, before any row showed.
  const rows = useVirtualRows({ count: items.length, estimateSize: rowHeight, gap: 0, getKey: keyAt, listRef, keep, initialHeight: window.innerHeight });
  revealRef.current = (i) => rows.virtualizer.scrollToIndex(i, { align: 'auto' });
  const listProps = label === undefined ? {} : { role: 'list', 'aria-label': label, ...roving.listProps };
  return (
    <div ref={listRef} style={rows.padding} className={cn('flex flex-col', className)} data-testid={testId} {...listProps}>
      {rows.indexes.map((i) => (
        <div key={getKey(items[i])} ref={rows.measureRef} data-index={i} data-row-id={getKey(items[i])} className={rowClassName}>
          {renderRow(items[i], i)}
        </div>
      ))}
    </div>
  );
}
