import { useSortable } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { memo, useCallback, useMemo, type HTMLAttributes } from 'react';
import { TaskRow, type TaskRowProps } from './TaskRow';

type SortableTaskRowProps = Omit<TaskRowProps, 'dragHandleProps' | 'rowRef' | 'style' | 'rowAttributes'> & {
  /** The row's place in a virtual list, and the list's ref for measuring it. */
  index?: number;
  measureRef?: (el: HTMLDivElement | null) => void;
};

/** A task row that is a sortable drag item (its id is the task id), dragged by its handle. */
function SortableTaskRowView({ index, measureRef, ...props }: SortableTaskRowProps) {
  const { attributes, listeners, setNodeRef, setActivatorNodeRef, transform, transition, isDragging } = useSortable({
    id: props.task.id,
  });
  const transformText = CSS.Transform.toString(transform);
  // Plain values in, one style object out: the row below redraws only when they change.
  const style = useMemo(
    () => ({ transform: transformText, transition, opacity: isDragging ? 0.5 : undefined, zIndex: isDragging ? 1 : undefined }),
    [transformText, transition, isDragging],
  );
  const handle = useMemo(
    () => ({ ...listeners, ref: setActivatorNodeRef, tabIndex: 0 }) as TaskRowProps['dragHandleProps'],
    [listeners, setActivatorNodeRef],
  );
  const rowAttributes = useMemo(
    () => (index === undefined ? attributes : ({ ...attributes, 'data-index': index } as HTMLAttributes<HTMLElement>)),
    [attributes, index],
  );
  const ref = useCallback(
    (el: HTMLDivElement | null) => {
      setNodeRef(el);
      measureRef?.(el);
    },
    [setNodeRef, measureRef],
  );
  return <TaskRow {...props} rowRef={ref} style={style} rowAttributes={rowAttributes} dragHandleProps={handle} />;
}

export const SortableTaskRow = memo(SortableTaskRowView);
