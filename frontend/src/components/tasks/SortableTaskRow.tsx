import { useSortable } from '@dnd-kit/sortable';
import { sortableTransform } from '../board/sortableStyle';
import { memo, useCallback, useMemo, useRef } from 'react';
import { TaskRow, type KeyDragProps, type TaskRowProps } from './TaskRow';

type SortableTaskRowProps = Omit<TaskRowProps, 'dragHandleProps' | 'keyDrag'> & {
  /** The row's place in a virtual list, and the list's ref for measuring it. */
  index?: number;
  measureRef?: (el: HTMLDivElement | null) => void;
};

// A row does not change size while a drag is on: one size watcher per row at the start of every
// drag would cost more than it catches.
const ROWS_KEEP_THEIR_SIZE = { disabled: true };

/**
 * A task row that is a sortable drag item (its id is the task id): the pointer drags it by its
 * handle, the keyboard picks it up from its title. The drag's movement is set on a wrapper of the
 * row: a drop resets it on every row of the list, and the rows themselves then need not draw again.
 */
function SortableTaskRowView({ index, measureRef, ...props }: SortableTaskRowProps) {
  const { listeners, setNodeRef, setActivatorNodeRef, transform, transition, isDragging } = useSortable({
    id: props.task.id,
    resizeObserverConfig: ROWS_KEEP_THEIR_SIZE,
  });
  const transformText = sortableTransform(transform);
  // Plain values in, one style object out: the row below redraws only when they change.
  const style = useMemo(
    () => ({ transform: transformText, transition, opacity: isDragging ? 0.5 : undefined, zIndex: isDragging ? 1 : undefined }),
    [transformText, transition, isDragging],
  );
  // The drag library hands out new listeners whenever a drag starts or ends; the handle and the
  // title keep the same ones, which call the latest, so that a drop does not redraw every row.
  const latest = useRef(listeners);
  latest.current = listeners;
  const names = Object.keys(listeners ?? {}).join(',');
  const handle = useMemo(() => {
    const forward: Record<string, (e: unknown) => void> = {};
    for (const name of names.split(',').filter(Boolean)) if (name !== 'onKeyDown') forward[name] = (e) => latest.current?.[name]?.(e);
    return forward as TaskRowProps['dragHandleProps'];
  }, [names]);
  // The drag's instructions are the list's description, told once for all its rows.
  const keyDrag = useMemo<KeyDragProps>(
    () => ({ ref: setActivatorNodeRef, onKeyDown: (e) => latest.current?.onKeyDown?.(e) }),
    [setActivatorNodeRef],
  );
  const ref = useCallback(
    (el: HTMLDivElement | null) => {
      setNodeRef(el);
      measureRef?.(el);
    },
    [setNodeRef, measureRef],
  );
  return (
    <div ref={ref} style={style} data-index={index}>
      <TaskRow {...props} dragHandleProps={handle} keyDrag={keyDrag} />
    </div>
  );
}

export const SortableTaskRow = memo(SortableTaskRowView);
