import { DndContext, DragOverlay, type DragEndEvent } from '@dnd-kit/core';
import { mergeClassNames as cn } from '../../api/classNames';
import { ASK_AI_CLEAR_SCROLLER } from '../../components/copilot/askAiClearance';
import { useCallback, useMemo, useRef, useState } from 'react';
import { api } from '../../api/client';
import type { Project, Task } from '../../api/types';
import { BoardCardOverlay } from '../../components/board/card/BoardCardOverlay';
import type { ColumnMove } from '../../components/board/card/columnMove';
import { DROP_ANIMATION, underPointerFirst, useBoardDragging } from '../../components/board/boardDnd';
import { BOARD_DRAG_INSTRUCTIONS, dragAnnouncements, quoted } from '../../components/ui/dragWords';
import { useListsTabStop } from '../../components/ui/rovingList';
import { useTasksStore, type ChildCountEntry } from '../../stores/tasksStore';
import { applyOrder } from '../today/reorder';
import { useStable } from '../today/stable';
import { startJolt } from '../today/jolt';
import { BoardColumn } from './BoardColumn';
import {
  BOARD_COLUMNS,
  columnDef,
  boardColumnOf,
  columnDay,
  dropTargetOf,
  moveCard,
  orderAfterDrop,
  reuseColumns,
  type Board,
  type BoardColumnKey,
  type BoardPort,
} from './boardModel';
import { ignored } from '../../api/ignored';

const port: BoardPort = {
  update: (id, patch) => useTasksStore.getState().update(id, patch),
  complete: (id) => useTasksStore.getState().complete(id),
  reorder: (id, index, day, refresh) => useTasksStore.getState().reorder(id, index, day, refresh),
  readTask: (id) => api.listTasks({ id }).then((rows) => rows[0]),
  known: () => useTasksStore.getState().tasks,
};

/** A drop waiting for the back end: the target column shows this order meanwhile. */
interface PendingDrop {
  id: string;
  column: BoardColumnKey;
  order: string[];
}

function withPending(board: Board, pending: PendingDrop | null, byId: Map<string, Task>): Board {
  if (!pending) return board;
  const moved = byId.get(pending.id);
  if (!moved) return board;
  const out = { ...board };
  // Columns without the card keep their arrays, and so are not drawn again.
  for (const c of BOARD_COLUMNS) if (board[c.key].some((t) => t.id === pending.id)) out[c.key] = board[c.key].filter((t) => t.id !== pending.id);
  out[pending.column] = applyOrder([...out[pending.column], moved], pending.order) as Task[];
  return out;
}

export interface ProjectBoardProps {
  project: Project;
  board: Board;
  tasks: readonly Task[];
  childCounts: Record<string, ChildCountEntry>;
  onOpen: (task: Task) => void;
}

/** The four columns side by side in one drag-and-drop area. */
export function ProjectBoard({ project, board, tasks, childCounts, onOpen }: ProjectBoardProps) {
  const { dragging, setDragging, sensors, onDragStart, onDragCancel } = useBoardDragging();
  const [pending, setPending] = useState<PendingDrop | null>(null);
  const byId = useMemo(() => new Map(tasks.map((t) => [t.id, t])), [tasks]);
  // A column showing the same cards as at the last draw keeps that array: the drop is drawn once,
  // at the drop, and not again when the store catches up.
  const shown = useStable(
    useMemo(() => withPending(board, pending, byId), [board, pending, byId]),
    reuseColumns,
  );
  const shownRef = useRef(shown);
  shownRef.current = shown;

  const onDragEnd = useCallback(({ active, over }: DragEndEvent) => {
    setDragging(null);
    if (!over || active.id === over.id) return;
    const known = useTasksStore.getState().tasks;
    const moved = known.find((t) => t.id === active.id);
    if (!moved) return;
    const now = new Date();
    const current = shownRef.current;
    const target = dropTargetOf(current, known, String(over.id), now);
    if (!target) return;
    const order = orderAfterDrop(current[target.column], moved, target.index);
    setPending({ id: moved.id, column: target.column, order: order.map((t) => t.id) });
    moveCard(moved, boardColumnOf(moved, now), target.column, order, target.index, port, now)
      .catch(ignored('board', 'the card goes back to its column'))
      .finally(() => setPending(null));
  }, []);

  // The card buttons move a card one column on, to the top of its new column.
  const moves = useMemo(() => {
    const make = (label: ColumnMove['label'], step: -1 | 1): ColumnMove => ({
      label,
      run: (task) => {
        const now = new Date();
        const from = boardColumnOf(task, now);
        const at = BOARD_COLUMNS.findIndex((c) => c.key === from) + step;
        const to = BOARD_COLUMNS[at]?.key;
        if (!to) return;
        const order = [task, ...shownRef.current[to].filter((t) => t.id !== task.id)];
        moveCard(task, from, to, order, 0, port, now).catch(ignored('board', 'the card goes back to its column'));
      },
    });
    return { prev: make('Move to previous', -1), next: make('Move to next', 1) };
  }, []);

  const adders = useMemo(() => {
    const make = (key: BoardColumnKey) => (title: string, minutes: number | null) =>
      useTasksStore.getState().create({
        project_id: project.id,
        title,
        estimated_minutes: minutes,
        scheduled_for_date: columnDay(key) ?? null,
      });
    return { backlog: make('backlog'), week: make('week'), today: make('today'), done: make('done') };
  }, [project.id]);

  const jolt = useCallback(() => {
    const first = shownRef.current.today[0];
    if (first) startJolt(first, 'count_up');
  }, []);

  const draggedTask = dragging ? byId.get(dragging) : undefined;
  const weekday = (new Date().getDay() + 6) % 7;

  // The board is one Tab stop; Left and Right go from column to column.
  const boardRef = useRef<HTMLDivElement | null>(null);
  const tabStop = useListsTabStop(boardRef);
  // A drag by key is told with the card's title and the column and place it goes to.
  const accessibility = useMemo(() => {
    const titleOf = (id: string) => useTasksStore.getState().tasks.find((t) => t.id === id)?.title;
    const placeIn = (column: BoardColumnKey, index: number) => ({ position: index + 1, list: columnDef(column).label });
    return {
      announcements: dragAnnouncements({
        nameOf: (id) => {
          const title = titleOf(id);
          return title === undefined ? null : quoted(title);
        },
        placeOf: (id) => {
          for (const c of BOARD_COLUMNS) {
            const i = shownRef.current[c.key].findIndex((t) => t.id === id);
            if (i >= 0) return placeIn(c.key, i);
          }
          return null;
        },
        dropPlaceOf: (_active, over) => {
          const target = dropTargetOf(shownRef.current, useTasksStore.getState().tasks, over);
          return target ? placeIn(target.column, target.index) : null;
        },
      }),
      screenReaderInstructions: BOARD_DRAG_INSTRUCTIONS,
    };
  }, []);

  return (
    <DndContext
      sensors={sensors}
      collisionDetection={underPointerFirst}
      onDragStart={onDragStart}
      onDragEnd={onDragEnd}
      onDragCancel={onDragCancel}
      accessibility={accessibility}
    >
      {/* How to use the cards is told once, by the board. */}
      <span id="board-how-to" hidden>
        {BOARD_DRAG_INSTRUCTIONS.draggable}
      </span>
      <div
        ref={boardRef}
        {...tabStop.props}
        role="group"
        aria-label={`${project.name} board`}
        aria-describedby="board-how-to"
        className={cn('flex h-full gap-3 overflow-x-auto pb-2', ASK_AI_CLEAR_SCROLLER)}
        data-testid="project-board"
        data-pending={pending ? 'true' : undefined}
      >
        {BOARD_COLUMNS.map((def) => (
          // Only the column the dragged card is in hears of it: the others are not drawn again
          // when a drag starts and ends.
          <BoardColumn
            key={def.key}
            def={def}
            cards={shown[def.key]}
            project={project}
            childCounts={childCounts}
            draggingId={dragging !== null && shown[def.key].some((t) => t.id === dragging) ? dragging : null}
            onOpen={onOpen}
            onAdd={adders[def.key]}
            movePrev={def.prev ? moves.prev : undefined}
            moveNext={def.next ? moves.next : undefined}
            onJolt={def.key === 'today' ? jolt : undefined}
            weekdayIndex={weekday}
            onSide={tabStop.sideStep}
          />
        ))}
      </div>
      <DragOverlay dropAnimation={DROP_ANIMATION}>
        {draggedTask ? <BoardCardOverlay task={draggedTask} project={project} /> : null}
      </DragOverlay>
    </DndContext>
  );
}
