import { useVirtualizer } from '@tanstack/react-virtual';
import { useRef, type ReactNode } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';

export interface VirtualRowsProps<T> {
  items: readonly T[];
  /** Height of one row in pixels (rows are measured once shown). */
  rowHeight: number;
  getKey: (item: T) => string;
  renderRow: (item: T, index: number) => ReactNode;
  /** Classes of the scrolling box. Its height must be bounded: a flex item with "min-h-0" grows
   * with its rows and scrolls once they fill the room it has. */
  className?: string;
  /** Classes of each row's wrapper (dividers and the like). */
  rowClassName?: string;
  testId?: string;
}

/** A list that mounts only the rows in view (and a few beyond), however long it grows. */
export function VirtualRows<T>({ items, rowHeight, getKey, renderRow, className, rowClassName, testId }: VirtualRowsProps<T>) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const virtualizer = useVirtualizer({
    count: items.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => rowHeight,
    getItemKey: (index) => getKey(items[index]),
    overscan: 8,
  });
  return (
    <div ref={scrollRef} className={cn('thin-scroll overflow-y-auto', className)} data-testid={testId}>
      <div className="relative w-full" style={{ height: virtualizer.getTotalSize() }}>
        {virtualizer.getVirtualItems().map((row) => (
          <div
            key={row.key}
            ref={virtualizer.measureElement}
            data-index={row.index}
            className={cn('absolute left-0 top-0 w-full', rowClassName)}
            style={{ transform: `translateY(${row.start}px)` }}
          >
            {renderRow(items[row.index], row.index)}
          </div>
        ))}
      </div>
    </div>
  );
}
