import { DndContext, DragOverlay } from '@dnd-kit/core';
import { horizontalListSortingStrategy, SortableContext, useSortable } from '@dnd-kit/sortable';
import { sortableTransform } from '../../components/board/sortableStyle';
import { memo, useCallback, useRef, useState, type MutableRefObject, type ReactNode } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';
import type { Project, Task } from '../../api/types';
import { BoardCardOverlay } from '../../components/board/card/BoardCardOverlay';
import { BoardCardList } from '../../components/board/BoardCardList';
import { AddCardButton, CardAddForm, focusAddButtonSoon } from '../../components/board/CardAddForm';
import { DROP_ANIMATION } from '../../components/board/boardDnd';
import { BOARD_DRAG_INSTRUCTIONS } from '../../components/ui/dragWords';
import { TaskDetailDialog } from '../../components/tasks/TaskDetailDialog';
import { ASK_AI_CLEAR_PADDED } from '../../components/copilot/askAiClearance';
import { ColorDot } from '../../components/ui/ColorDot';
import { usePaintedMark } from '../../lib/paintedMark';
import { ReadFailed } from '../../components/ui/ReadFailed';
import { useRovingList, type RovingList } from '../../components/ui/rovingList';
import { useProjectsStore } from '../../stores/projectsStore';
import { useTasksStore, type ChildCountEntry } from '../../stores/tasksStore';
import { projectColumnId, projectOfColumnId } from './allProjectsModel';
import { collisions, useBoardColumns, useBoardDrag, useBoardStrip } from './boardHooks';

const NO_TASKS: Task[] = [];

/** Every open task of every project, one column per project. */
export function AllProjectsBoard() {
  const [opened, setOpened] = useState<Task | null>(null);
  const board = useBoardColumns();
  const { shownProjects, columns, childCounts, cardCounts, projectsFailure, tasksFailure } = board;
  const drag = useBoardDrag(board);
  const { dragging, draggedTask, sensors, onDragStart, onDragEnd, onDragCancel, accessibility } = drag;
  const { boardRef, shownColumns, tabStop } = useBoardStrip(shownProjects, board.columnIds, dragging, draggedTask);
  const onOpen = useCallback((task: Task) => setOpened(task), []);
  usePaintedMark('board', board.ours);
  const projectById = useProjectsStore((s) => s.byId);

  return (
    <div className="flex h-full min-h-[520px] flex-col gap-4 px-6 py-5" data-screen="board" data-fills-area="">
      <header>
        <div className="text-xs font-medium uppercase tracking-wide text-text-faint">Board</div>
        <h1 className="text-2xl font-semibold tracking-tight">All projects</h1>
      </header>
      {projectsFailure !== null ? (
        <ReadFailed what="The projects" message={projectsFailure} onRetry={() => useProjectsStore.getState().load()} />
      ) : tasksFailure !== null ? (
        <ReadFailed what="The projects' tasks" message={tasksFailure} onRetry={() => useTasksStore.getState().reload()} />
      ) : shownProjects.length === 0 ? (
        <p className="text-sm text-text-faint">No projects yet. Create one from the sidebar.</p>
      ) : (
        <DndContext
          sensors={sensors}
          collisionDetection={collisions}
          onDragStart={onDragStart}
          onDragEnd={onDragEnd}
          onDragCancel={onDragCancel}
          accessibility={accessibility}
        >
          <span id="board-how-to" hidden>
            {BOARD_DRAG_INSTRUCTIONS.draggable}
          </span>
          {/* Only mounted columns take part in sorting; a drop is mapped onto every column by id. */}
          <SortableContext items={shownColumns.keys} strategy={horizontalListSortingStrategy}>
            {/* The board is centred in the room the Ask AI button leaves: no column passes under it. */}
            <div className={cn('flex min-h-0 flex-1', ASK_AI_CLEAR_PADDED)}>
              <div
                ref={boardRef}
                {...tabStop.props}
                role="group"
                aria-label="All projects"
                aria-describedby="board-how-to"
                className="mx-auto flex min-h-0 w-full max-w-[1280px] flex-1 gap-4 overflow-x-auto pb-2"
                data-testid="all-projects-board"
                data-count={shownProjects.length}
              >
                {shownColumns.before > 0 && <div className="shrink-0" style={{ width: shownColumns.before }} aria-hidden="true" />}
                {/* Only the column holding the dragged card hears of the drag: the others stay as they are drawn. */}
                {shownColumns.indexes.map((i) => {
                  const p = shownProjects[i];
                  return (
                    <div key={p.id} ref={shownColumns.measureRef} data-index={i} className="flex h-full shrink-0">
                      <ProjectColumn
                        project={p}
                        cards={columns.get(p.id) ?? NO_TASKS}
                        total={cardCounts?.[p.id]}
                        childCounts={childCounts}
                        onOpen={onOpen}
                        draggingId={dragging !== null && (draggedTask?.project_id === p.id || projectOfColumnId(dragging) === p.id) ? dragging : null}
                        onSide={tabStop.sideStep}
                      />
                    </div>
                  );
                })}
                {shownColumns.after > 0 && <div className="shrink-0" style={{ width: shownColumns.after }} aria-hidden="true" />}
              </div>
            </div>
          </SortableContext>
          <DragOverlay dropAnimation={DROP_ANIMATION}>
            {draggedTask ? <BoardCardOverlay task={draggedTask} project={projectById[draggedTask.project_id]} /> : null}
          </DragOverlay>
        </DndContext>
      )}
      <TaskDetailDialog task={opened} onClose={() => setOpened(null)} />
    </div>
  );
}

const ProjectColumn = memo(function ProjectColumn({
  project,
  cards,
  total,
  childCounts,
  onOpen,
  draggingId,
  onSide,
}: {
  project: Project;
  cards: readonly Task[];
  /** How many cards the column holds once the list is whole, while it is not; else its cards are all. */
  total: number | undefined;
  childCounts: Record<string, ChildCountEntry>;
  onOpen: (task: Task) => void;
  /** The card or column being dragged, when it is in this column. */
  draggingId: string | null;
  onSide: (step: -1 | 1, from: HTMLElement) => boolean;
}) {
  const [formOpen, setFormOpen] = useState(false);
  // The column is a list of its own: its header, its adder and its cards; the board is the Tab stop.
  const sectionRef = useRef<HTMLElement | null>(null);
  const reveal = useRef<(index: number) => void>(() => undefined);
  const roving = useRovingList({
    listRef: sectionRef,
    count: cards.length,
    reveal: useCallback((i: number) => reveal.current(i), []),
    paused: draggingId !== null,
    onSide,
    tabStop: false,
  });

  return (
    <SortableColumn project={project} count={total ?? cards.length} sectionRef={sectionRef} sectionProps={roving.listProps}>
      <div className="flex min-h-0 flex-1 flex-col gap-2 overflow-y-auto rounded-2xl bg-bg-soft p-2 ring-soft" data-testid="column-cards">
        {formOpen ? (
          <CardAddForm
            titlePlaceholder="Task title"
            onSubmit={(title) => useTasksStore.getState().create({ project_id: project.id, title })}
            onClose={() => {
              setFormOpen(false);
              focusAddButtonSoon(sectionRef.current);
            }}
          />
        ) : (
          <AddCardButton upper onClick={() => setFormOpen(true)} />
        )}
        <BoardCardList
          cards={cards}
          project={project}
          childCounts={childCounts}
          onOpen={onOpen}
          draggingId={draggingId}
          showEmpty={!formOpen}
          label={project.name}
          expected={total}
          focusedIndex={roving.focused}
          revealRef={reveal}
        />
      </div>
    </SortableColumn>
  );
});

/**
 * A column's frame, dragged by its header. It alone hears of each step of a drag; its cards come
 * from the column as the same elements, so they are not drawn again with it.
 */
function SortableColumn({
  project,
  count,
  sectionRef,
  sectionProps,
  children,
}: {
  project: Project;
  count: number;
  sectionRef: MutableRefObject<HTMLElement | null>;
  sectionProps: RovingList['listProps'];
  children: ReactNode;
}) {
  const { attributes, listeners, setNodeRef, setActivatorNodeRef, transform, transition, isDragging } = useSortable({
    id: projectColumnId(project.id),
  });
  const ref = useCallback(
    (el: HTMLElement | null) => {
      setNodeRef(el);
      sectionRef.current = el;
    },
    [setNodeRef, sectionRef],
  );
  return (
    <section
      ref={ref}
      {...sectionProps}
      role="group"
      aria-label={project.name}
      style={{ transform: sortableTransform(transform), transition, opacity: isDragging ? 0.5 : undefined }}
      className="flex h-full w-72 shrink-0 flex-col gap-2"
      data-testid="project-column"
      data-project-id={project.id}
    >
      {/* The column's handle: Space picks the column up, to move it among the others. */}
      <header
        ref={setActivatorNodeRef}
        {...attributes}
        {...listeners}
        role="button"
        tabIndex={-1}
        aria-roledescription={undefined}
        // The drag's instructions are the board's description, not each column's and card's.
        aria-describedby={undefined}
        data-row=""
        className="flex cursor-grab items-center gap-2 px-1 active:cursor-grabbing"
        aria-label={`Move the ${project.name} column`}
      >
        <ColorDot color={project.color} size={10} />
        <span className="min-w-0 flex-1 truncate text-sm font-semibold" dir="auto">{project.name}</span>
        <span className="text-xs tabular-nums text-text-faint" data-testid="column-count">
          {count}
        </span>
      </header>
      {children}
    </section>
  );
}
