import { useCallback, useRef, type ReactNode } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';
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
}

/** A plain list of rows in the page's scroll area that mounts only the rows near the screen. */
export function RowList<T>({ items, rowHeight, getKey, renderRow, className, rowClassName, testId }: RowListProps<T>) {
  const listRef = useRef<HTMLDivElement | null>(null);
  // A new key reader on every draw would make the list work out every row's place again.
  const keyAt = useCallback((i: number) => getKey(items[i]), [items, getKey]);
  // The first screenful is mounted in the first draw: found only after it, the scroller would
  // take a second draw, laid out again, before any row showed.
  const rows = useVirtualRows({ count: items.length, estimateSize: rowHeight, gap: 0, getKey: keyAt, listRef, initialHeight: window.innerHeight });
  return (
    <div ref={listRef} style={rows.padding} className={cn('flex flex-col', className)} data-testid={testId}>
      {rows.indexes.map((i) => (
        <div key={getKey(items[i])} ref={rows.measureRef} data-index={i} className={rowClassName}>
          {renderRow(items[i], i)}
        </div>
      ))}
    </div>
  );
}
