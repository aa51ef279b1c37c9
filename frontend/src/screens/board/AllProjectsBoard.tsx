import { closestCenter, DndContext, DragOverlay, type CollisionDetection, type DragEndEvent, type DragStartEvent } from '@dnd-kit/core';
import { horizontalListSortingStrategy, SortableContext, useSortable } from '@dnd-kit/sortable';
import { sortableTransform } from '../../components/board/sortableStyle';
import { memo, useCallback, useEffect, useMemo, useRef, useState, type MutableRefObject, type ReactNode } from 'react';
import { api } from '../../api/client';
import { mergeClassNames as cn } from '../../api/classNames';
import type { Project, Task } from '../../api/types';
import { BoardCardOverlay } from '../../components/board/BoardCard';
import { BoardCardList } from '../../components/board/BoardCardList';
import { AddCardButton, CardAddForm, focusAddButtonSoon } from '../../components/board/CardAddForm';
import { DROP_ANIMATION, useBoardSensors } from '../../components/board/boardDnd';
import { TaskDetailDialog } from '../../components/tasks/TaskDetailDialog';
import { ASK_AI_CLEAR_PADDED } from '../../components/copilot/askAiClearance';
import { ColorDot } from '../../components/ui/ColorDot';
import { usePaintedMark } from '../../lib/paintedMark';
import { ReadFailed } from '../../components/ui/ReadFailed';
import { BOARD_DRAG_INSTRUCTIONS, dragAnnouncements, quoted } from '../../components/ui/dragWords';
import { useListsTabStop, useRovingList, type RovingList } from '../../components/ui/rovingList';
import { useVirtualColumns } from '../../components/ui/virtualRows';
import { useProjectsStore } from '../../stores/projectsStore';
import { useOwnTasks, useTasksReadFailure, useTasksStore, type ChildCountEntry } from '../../stores/tasksStore';
import { positionUpdates } from '../dashboard/dashboardModel';
import { moveItem } from '../today/reorder';
import { orderAfterDrop } from '../project/boardModel';
import { reuseCounts, useStable } from '../today/stable';
import { BOARD_FILTER } from './filters';
import { cardDropTarget, moveToProject, nextColumns, showColumns, type BuiltColumns, type PendingCardDrop, projectColumnId, projectOfColumnId, type AllProjectsPort } from './allProjectsModel';
import { ignored } from '../../api/ignored';
import { afterPaint } from '../../lib/pageCalm';

// Columns virtualise their cards.
const FILTER = BOARD_FILTER;
const LOADED_FOR = JSON.stringify(FILTER);
const NO_TASKS: Task[] = [];
const NO_INDEXES: number[] = [];
/** A column's width (w-72) before it is measured, and the gap between columns (gap-4). */
const COLUMN_WIDTH = 288;
const COLUMN_GAP = 16;

const port: AllProjectsPort = {
  update: (id, patch) => useTasksStore.getState().update(id, patch),
  reorder: (id, index, day) => useTasksStore.getState().reorder(id, index, day),
  readTask: (id) => api.listTasks({ id }).then((rows) => rows[0]),
  known: () => useTasksStore.getState().tasks,
};

// A dragged column only meets columns; a dragged card meets cards and columns.
const collisions: CollisionDetection = (args) => {
  if (projectOfColumnId(String(args.active.id)) === null) return closestCenter(args);
  return closestCenter({ ...args, droppableContainers: args.droppableContainers.filter((c) => projectOfColumnId(String(c.id)) !== null) });
};

/** Every open task of every project, one column per project. */
export function AllProjectsBoard() {
  const projects = useProjectsStore((s) => s.projects);
  const { tasks, ours } = useOwnTasks(LOADED_FOR);
  const tasksFailure = useTasksReadFailure(LOADED_FOR);
  const projectsFailure = useProjectsStore((s) => s.readFailed);
  const childCounts = useStable(useTasksStore((s) => s.childCounts), reuseCounts);
  const [opened, setOpened] = useState<Task | null>(null);
  const [dragging, setDragging] = useState<string | null>(null);

  useEffect(() => {
    const store = useProjectsStore.getState();
    store.ensureLoaded().catch(ignored('board', 'the board shows no columns until the projects load'));
    useTasksStore.getState().setFilter(FILTER).catch(ignored('board', 'the board keeps the list it has'));
  }, []);

  const shownProjects = useMemo(() => projects.filter((p) => p.archived !== 1), [projects]);
  // A column whose cards did not change keeps its array, so it is not drawn again.
  const lastColumns = useRef<BuiltColumns | null>(null);
  const stored = useMemo(() => (lastColumns.current = nextColumns(lastColumns.current, shownProjects, tasks)).columns, [shownProjects, tasks]);
  // A dropped card shows at its place at once; the columns shown keep their arrays once the store catches up.
  const [pending, setPending] = useState<PendingCardDrop | null>(null);
  const lastShown = useRef(new Map<string, Task[]>());
  const columns = useMemo(() => (lastShown.current = showColumns(lastShown.current, stored, pending)), [stored, pending]);
  const columnsRef = useRef(columns);
  columnsRef.current = columns;
  const projectsRef = useRef(shownProjects);
  projectsRef.current = shownProjects;
  const columnIds = useMemo(() => shownProjects.map((p) => projectColumnId(p.id)), [shownProjects]);
  const onOpen = useCallback((task: Task) => setOpened(task), []);
  usePaintedMark('board', ours);

  const sensors = useBoardSensors();

  const onDragStart = useCallback(({ active }: DragStartEvent) => setDragging(String(active.id)), []);
  const onDragCancel = useCallback(() => setDragging(null), []);
  const onDragEnd = useCallback(({ active, over }: DragEndEvent) => {
    setDragging(null);
    if (!over || active.id === over.id) return;
    const from = String(active.id);
    const to = String(over.id);
    const draggedProject = projectOfColumnId(from);
    if (draggedProject !== null) {
      const list = projectsRef.current;
      const a = list.findIndex((p) => p.id === draggedProject);
      const b = list.findIndex((p) => p.id === projectOfColumnId(to));
      if (a < 0 || b < 0) return;
      const store = useProjectsStore.getState();
      Promise.allSettled(positionUpdates(moveItem(list, a, b)).map(([id, position]) => store.update(id, { position }))).then(() =>
        useProjectsStore.getState().load().catch(ignored('board', 'the columns stay as they were')),
      );
      return;
    }
    const known = useTasksStore.getState().tasks;
    const task = known.find((t) => t.id === from);
    if (!task) return;
    const shown = columnsRef.current;
    const target = cardDropTarget(shown, known, to);
    if (!target) return;
    const order = orderAfterDrop(shown.get(target.projectId) ?? [], task, target.index);
    setPending({ id: task.id, from: task.project_id, projectId: target.projectId, order: order.map((t) => t.id) });
    // The card shows at its place at once; the move is sent once that is painted. Sent at once,
    // its answer, patched into the list of every open task and drawn, came in the drop's own frame.
    afterPaint()
      .then(() => moveToProject(task, target, shown, port))
      .catch(ignored('board', 'the card goes back to its column'))
      .finally(() => setPending((p) => (p?.id === task.id ? null : p)));
  }, []);

  // Looked up only while a card is dragged: a map of every task, built at each change, cost more.
  const draggedTask = useMemo(() => (dragging ? tasks.find((t) => t.id === dragging) : undefined), [dragging, tasks]);
  // Only the columns near the view are mounted: every mounted card redraws at each step of a
  // drag. The dragged column, and the one the dragged card comes from, stay.
  const boardRef = useRef<HTMLDivElement | null>(null);
  const keepColumns = useMemo(() => {
    if (!dragging) return NO_INDEXES;
    const projectId = projectOfColumnId(dragging) ?? draggedTask?.project_id;
    const i = shownProjects.findIndex((p) => p.id === projectId);
    return i >= 0 ? [i] : NO_INDEXES;
  }, [dragging, draggedTask, shownProjects]);
  const getColumnKey = useCallback((i: number) => columnIds[i] ?? String(i), [columnIds]);
  const shownColumns = useVirtualColumns({
    count: shownProjects.length,
    estimateSize: COLUMN_WIDTH,
    gap: COLUMN_GAP,
    getKey: getColumnKey,
    scrollRef: boardRef,
    keep: keepColumns,
  });
  const projectById = useProjectsStore((s) => s.byId);
  const tabStop = useListsTabStop(boardRef);
  // A drag by key is told in words: the card's title and the project and place it goes to, or
  // the column's project and its place among the columns.
  const accessibility = useMemo(() => {
    const nameOf = (id: string) => {
      const project = projectOfColumnId(id);
      if (project !== null) {
        const p = projectsRef.current.find((x) => x.id === project);
        return p ? `the column ${quoted(p.name)}` : null;
      }
      const task = useTasksStore.getState().tasks.find((t) => t.id === id);
      return task ? quoted(task.title) : null;
    };
    const columnPlace = (projectId: string) => {
      const i = projectsRef.current.findIndex((p) => p.id === projectId);
      return i < 0 ? null : { position: i + 1, list: 'the board' };
    };
    const cardPlace = (projectId: string, index: number) => {
      const p = projectsRef.current.find((x) => x.id === projectId);
      return p ? { position: index + 1, list: p.name } : null;
    };
    return {
      announcements: dragAnnouncements({
        nameOf,
        placeOf: (id) => {
          const project = projectOfColumnId(id);
          if (project !== null) return columnPlace(project);
          for (const [projectId, cards] of columnsRef.current) {
            const i = cards.findIndex((t) => t.id === id);
            if (i >= 0) return cardPlace(projectId, i);
          }
          return null;
        },
        dropPlaceOf: (active, over) => {
          if (projectOfColumnId(active) !== null) {
            const target = projectOfColumnId(over);
            return target === null ? null : columnPlace(target);
          }
          const target = cardDropTarget(columnsRef.current, useTasksStore.getState().tasks, over);
          return target ? cardPlace(target.projectId, target.index) : null;
        },
      }),
      screenReaderInstructions: BOARD_DRAG_INSTRUCTIONS,
    };
  }, []);

  return (
    <div className="flex h-full min-h-[520px] flex-col gap-4 px-6 py-5" data-screen="board">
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
          {/* Only mounted columns take part in sorting; a drop is mapped onto every column by id. */}
          <SortableContext items={shownColumns.keys} strategy={horizontalListSortingStrategy}>
            {/* The board is centred in the room the Ask AI button leaves: no column passes under it. */}
            <div className={cn('flex min-h-0 flex-1', ASK_AI_CLEAR_PADDED)}>
              <div
                ref={boardRef}
                {...tabStop.props}
                role="group"
                aria-label="All projects"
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
  childCounts,
  onOpen,
  draggingId,
  onSide,
}: {
  project: Project;
  cards: readonly Task[];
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
    <SortableColumn project={project} count={cards.length} sectionRef={sectionRef} sectionProps={roving.listProps}>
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
