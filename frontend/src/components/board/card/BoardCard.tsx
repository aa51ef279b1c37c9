import { useSortable } from '@dnd-kit/sortable';
import { memo, useCallback, type CSSProperties, type KeyboardEvent } from 'react';
import { mergeClassNames as cn } from '../../../api/classNames';
import type { Project, Task } from '../../../api/types';
import { sameTask } from '../../../stores/taskListPatch';
import type { ChildCountEntry } from '../../../stores/tasksStore';
import { useArmedHover } from '../../tasks/armedHover';
import { sortableTransform } from '../sortableStyle';
import { CardBody } from './CardBody';
import type { ColumnMove } from './columnMove';

// A task as a card on a board: drag it anywhere, edit its estimate in place, open its sub-tasks,
// and act on it from the tools that show on hover. The project board and the all-projects board
// share it; only the project board passes column moves.

export interface BoardCardProps {
  task: Task;
  project: Project | undefined;
  childCount: ChildCountEntry | undefined;
  onOpen: (task: Task) => void;
  /** Cards of a Done column: faded, title struck through. */
  inDone?: boolean;
  movePrev?: ColumnMove;
  moveNext?: ColumnMove;
  /** The card's place in a virtual column, for measuring it. */
  index?: number;
  measureRef?: (el: Element | null) => void;
}

const SIZE_UNWATCHED = { disabled: true };

function BoardCardView({ task, project, childCount, onOpen, inDone = false, movePrev, moveNext, index, measureRef }: BoardCardProps) {
  // A card keeps its size while a drag goes on: no watch on its size each time a drag starts.
  const { listeners, setNodeRef, setActivatorNodeRef, transform, transition, isDragging } = useSortable({
    id: task.id,
    resizeObserverConfig: SIZE_UNWATCHED,
  });
  // Tools and menus mount once the pointer first reaches the card.
  const { armed, handlers: hover } = useArmedHover(task.id);

  const ref = useCallback(
    (el: HTMLDivElement | null) => {
      setNodeRef(el);
      // Only the card itself picks up by key, not a field or button inside it.
      setActivatorNodeRef(el);
      measureRef?.(el);
    },
    [setNodeRef, setActivatorNodeRef, measureRef],
  );
  const style: CSSProperties = {
    transform: sortableTransform(transform),
    transition,
    opacity: isDragging ? 0.15 : inDone ? 0.6 : undefined,
  };

  return (
    <div
      ref={ref}
      data-index={index}
      style={style}
      {...listeners}
      // A card of its column's list, named by its title; its buttons are heard on their own.
      role="listitem"
      tabIndex={-1}
      aria-label={task.title}
      aria-describedby={`${task.id}-card-priority`}
      data-row=""
      data-row-focus=""
      data-testid="board-card"
      data-task-id={task.id}
      data-title={task.title}
      {...hover}
      onClick={() => onOpen(task)}
      onKeyDown={(e: KeyboardEvent<HTMLDivElement>) => {
        listeners?.onKeyDown?.(e);
        if (e.key === 'Enter' && e.target === e.currentTarget && !e.defaultPrevented) onOpen(task);
      }}
      className={cn(
        'group relative cursor-pointer overflow-hidden rounded-xl bg-bg-card py-2.5 pl-3.5 pr-2.5 text-left ring-soft transition-shadow',
        'hover:-translate-y-0.5 hover:shadow-lg focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-accent/50',
      )}
    >
      <CardBody
        task={task}
        project={project}
        childCount={childCount}
        onOpen={onOpen}
        inDone={inDone}
        movePrev={movePrev}
        moveNext={moveNext}
        armed={armed}
      />
    </div>
  );
}

const sameCount = (a?: ChildCountEntry, b?: ChildCountEntry) =>
  a === b || (!!a && !!b && a.total === b.total && a.done === b.done);

// A reload brings new task objects; a card draws again only when what it shows changed.
export const BoardCard = memo(
  BoardCardView,
  (a, b) =>
    sameTask(a.task, b.task) &&
    sameCount(a.childCount, b.childCount) &&
    a.project === b.project &&
    a.onOpen === b.onOpen &&
    a.inDone === b.inDone &&
    a.movePrev === b.movePrev &&
    a.moveNext === b.moveNext &&
    a.index === b.index &&
    a.measureRef === b.measureRef,
);
