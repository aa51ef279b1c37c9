import { closestCenter, type CollisionDetection, type DragEndEvent } from '@dnd-kit/core';
import { useCallback, useEffect, useMemo, useRef, useState, type Dispatch, type MutableRefObject, type SetStateAction } from 'react';
import { api } from '../../api/client';
import { ignored } from '../../api/ignored';
import type { Project, Task } from '../../api/types';
import { underPointerFirst, useBoardDragging } from '../../components/board/boardDnd';
import { BOARD_DRAG_INSTRUCTIONS, dragAnnouncements, quoted } from '../../components/ui/dragWords';
import { useListsTabStop } from '../../components/ui/rovingList';
import { useVirtualColumns } from '../../components/ui/virtualRows';
import { afterPaint } from '../../lib/pageCalm';
import { useProjectsStore } from '../../stores/projectsStore';
import { useOwnTasks, useTasksReadFailure, useTasksStore } from '../../stores/tasksStore';
import { positionUpdates } from '../dashboard/dashboardModel';
import { orderAfterDrop } from '../project/boardModel';
import { moveItem } from '../today/reorder';
import { reuseCounts, useStable } from '../today/stable';
import {
  cardDropTarget,
  moveToProject,
  nextColumns,
  projectColumnId,
  projectOfColumnId,
  showColumns,
  type AllProjectsPort,
  type BuiltColumns,
  type PendingCardDrop,
} from './allProjectsModel';
import { BOARD_FILTER } from './filters';

// Columns virtualise their cards.
const FILTER = BOARD_FILTER;
const LOADED_FOR = JSON.stringify(FILTER);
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
export const collisions: CollisionDetection = (args) => {
  if (projectOfColumnId(String(args.active.id)) === null) return underPointerFirst(args);
  return closestCenter({ ...args, droppableContainers: args.droppableContainers.filter((c) => projectOfColumnId(String(c.id)) !== null) });
};

/** The board's columns: every open task of every project that is not archived, a dropped card shown at its place at once. */
export function useBoardColumns() {
  const projects = useProjectsStore((s) => s.projects);
  const { tasks, ours } = useOwnTasks(LOADED_FOR);
  const tasksFailure = useTasksReadFailure(LOADED_FOR);
  const projectsFailure = useProjectsStore((s) => s.readFailed);
  const childCounts = useStable(useTasksStore((s) => s.childCounts), reuseCounts);
  // While the list is being read, each column's count comes from the back end: it does not tick up as pages come.
  const cardCounts = useTasksStore((s) => (s.listCounts?.for === LOADED_FOR ? s.listCounts.byProject : null));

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
  return { tasks, ours, tasksFailure, projectsFailure, childCounts, cardCounts, shownProjects, columns, columnIds, columnsRef, projectsRef, setPending };
}

interface BoardPlaces {
  tasks: readonly Task[];
  columnsRef: MutableRefObject<Map<string, Task[]>>;
  projectsRef: MutableRefObject<Project[]>;
  setPending: Dispatch<SetStateAction<PendingCardDrop | null>>;
}

/**
 * A column dragged to another place or a card to another column or place. A drag by key is
 * told in words: the card's title and the project and place it goes to, or the column's
 * project and its place among the columns.
 */
export function useBoardDrag({ tasks, columnsRef, projectsRef, setPending }: BoardPlaces) {
  const { dragging, setDragging, sensors, onDragStart, onDragCancel } = useBoardDragging();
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
  return { dragging, draggedTask, sensors, onDragStart, onDragEnd, onDragCancel, accessibility };
}

/**
 * Only the columns near the view are mounted: every mounted card redraws at each step of a
 * drag. The dragged column, and the one the dragged card comes from, stay.
 */
export function useBoardStrip(shownProjects: readonly Project[], columnIds: readonly string[], dragging: string | null, draggedTask: Task | undefined) {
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
  const tabStop = useListsTabStop(boardRef);
  return { boardRef, shownColumns, tabStop };
}
