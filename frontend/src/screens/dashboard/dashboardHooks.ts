import type { DragEndEvent } from '@dnd-kit/core';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { errorMessage } from '../../api/bridge';
import { api } from '../../api/client';
import { ignored } from '../../api/ignored';
import type { Project, Task } from '../../api/types';
import { useBoardDragging } from '../../components/board/boardDnd';
import { dragAnnouncements, PROJECT_DRAG_INSTRUCTIONS, quoted } from '../../components/ui/dragWords';
import { useNewRowIndex } from '../../components/ui/newRow';
import { useRovingList } from '../../components/ui/rovingList';
import { useVirtualRows } from '../../components/ui/virtualRows';
import { useProjectsStore } from '../../stores/projectsStore';
import { useOwnTasks, useTasksReadFailure, useTasksStore } from '../../stores/tasksStore';
import { moveItem } from '../today/reorder';
import { DASHBOARD_FILTER, pendingByProject, positionUpdates } from './dashboardModel';
import { COUNTED, takeCountsReadAhead } from './startCounts';

export const COLUMNS = 3;
/** A card row's height before it is measured (min-h-[220px]). */
const CARD_HEIGHT = 220;
const LOADED_FOR = JSON.stringify(DASHBOARD_FILTER);

/** What the cards show: the projects (or the archived ones), their next pending tasks and their counts. */
export function useDashboardData(archived: boolean) {
  const storeProjects = useProjectsStore((s) => s.projects);
  // Until the store holds this screen's list, another screen's list is not counted here.
  const { tasks, ours } = useOwnTasks(LOADED_FOR);
  const tasksFailure = useTasksReadFailure(LOADED_FOR);
  const projectsFailure = useProjectsStore((s) => s.readFailed);
  const [archivedFailure, setArchivedFailure] = useState<string | null>(null);
  const [archivedAsked, setArchivedAsked] = useState(0);
  const [archivedProjects, setArchivedProjects] = useState<Project[]>([]);
  // At start the counts were asked for beside the list: drawn at once when they are in.
  const [readAhead] = useState(takeCountsReadAhead);
  const countsAhead = useRef(readAhead);
  const [counts, setCounts] = useState<ReadonlyMap<string, number>>(() => readAhead?.counts ?? new Map());

  useEffect(() => {
    const projects = useProjectsStore.getState();
    projects.ensureLoaded().catch(ignored('dashboard', 'the dashboard waits for the projects to load'));
    useTasksStore.getState().setFilter(DASHBOARD_FILTER).catch(ignored('dashboard', 'the dashboard keeps the list it has'));
  }, []);

  // The counts follow the list: every change that reloads the cards' tasks counts again.
  useEffect(() => {
    if (!ours) return;
    // The counts read ahead are those of the list first shown; a change since reloads the list.
    const ahead = countsAhead.current;
    countsAhead.current = null;
    if (ahead?.counts) return;
    let live = true;
    (ahead ? ahead.asking.then((m) => [...m]) : api.countTasksByProject(COUNTED)).then(
      (rows) => live && setCounts(new Map(rows)),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [ours, tasks]);

  // The projects store holds only the projects that are not archived, so this screen asks for
  // them all itself, again whenever the store's list changes (an archive or a restore).
  useEffect(() => {
    if (!archived) return;
    let live = true;
    api.listProjects(true).then(
      (all) => {
        if (!live) return;
        setArchivedFailure(null);
        setArchivedProjects(all.filter((p) => p.archived === 1));
      },
      (e: unknown) => live && setArchivedFailure(errorMessage(e)),
    );
    return () => {
      live = false;
    };
  }, [archived, storeProjects, archivedAsked]);
  const failure = archived
    ? archivedFailure && { what: 'The archived projects', message: archivedFailure, retry: () => setArchivedAsked((n) => n + 1) }
    : projectsFailure !== null
      ? { what: 'Your projects', message: projectsFailure, retry: () => useProjectsStore.getState().load() }
      : tasksFailure !== null
        ? { what: "Your projects' tasks", message: tasksFailure, retry: () => useTasksStore.getState().reload() }
        : null;

  const projects = useMemo(
    () => (archived ? archivedProjects : storeProjects.filter((p) => p.archived !== 1)),
    [archived, archivedProjects, storeProjects],
  );
  const pending = useMemo(() => pendingByProject(tasks), [tasks]);
  const tasksById = useMemo(() => new Map(tasks.map((t) => [t.id, t])), [tasks]);

  const restore = useCallback((p: Project) => {
    useProjectsStore
      .getState()
      .update(p.id, { archived: false })
      .then(() => {
        setArchivedProjects((list) => list.filter((x) => x.id !== p.id));
        // The store left archived projects out when it loaded; bring the restored one in.
        return useProjectsStore.getState().load();
      })
      .catch(ignored('dashboard', 'the project stays archived'));
  }, []);

  return { projects, pending, tasksById, counts, failure, ours, painted: ours && storeProjects.length > 0, restore };
}

type Places = { projects: readonly Project[]; tasksById: ReadonlyMap<string, Task>; pending: ReadonlyMap<string, readonly Task[]> };

/**
 * Dragging a card to another place or a task onto another project's card; a drag by key is
 * told in words: the project's or task's name and where it goes. A drop ends over the card it
 * started from, whose click must not open the project.
 */
export function useDashboardDrag({ projects, tasksById, pending }: Places, listName: string, onOpenProject: (id: string) => void) {
  // The same sensors at every draw: new ones would draw every mounted card again at each change.
  const { dragging, setDragging, sensors, onDragStart, onDragCancel } = useBoardDragging();
  const lastDrop = useRef(0);
  const openRef = useRef(onOpenProject);
  openRef.current = onOpenProject;
  const open = useCallback((id: string) => {
    if (performance.now() - lastDrop.current > 250) openRef.current(id);
  }, []);

  const onDragEnd = useCallback(
    ({ active, over }: DragEndEvent) => {
      setDragging(null);
      lastDrop.current = performance.now();
      if (!over || active.id === over.id) return;
      const from = String(active.id);
      const to = String(over.id);
      if (!to.startsWith('proj:')) return;
      const targetProject = to.slice(5);
      if (from.startsWith('task:')) {
        const task = tasksById.get(from.slice(5));
        if (task && task.project_id !== targetProject) {
          useTasksStore.getState().update(task.id, { project_id: targetProject }).catch(ignored('dashboard', 'the task stays in its project'));
        }
        return;
      }
      if (from.startsWith('proj:')) {
        const a = projects.findIndex((p) => p.id === from.slice(5));
        const b = projects.findIndex((p) => p.id === targetProject);
        if (a < 0 || b < 0) return;
        const store = useProjectsStore.getState();
        const updates = positionUpdates(moveItem(projects, a, b));
        Promise.allSettled(updates.map(([id, position]) => store.update(id, { position }))).then(() =>
          useProjectsStore.getState().load().catch(ignored('dashboard', 'the projects stay as they were')),
        );
      }
    },
    [projects, tasksById],
  );

  const placesRef = useRef({ projects, tasksById, pending });
  placesRef.current = { projects, tasksById, pending };
  const accessibility = useMemo(() => {
    const projectAt = (id: string) => {
      const i = placesRef.current.projects.findIndex((p) => p.id === id);
      return i < 0 ? null : { position: i + 1, list: listName };
    };
    const projectName = (id: string) => placesRef.current.projects.find((p) => p.id === id)?.name;
    return {
      announcements: dragAnnouncements({
        nameOf: (id) => {
          if (id.startsWith('proj:')) {
            const name = projectName(id.slice(5));
            return name === undefined ? null : `the project ${quoted(name)}`;
          }
          const task = placesRef.current.tasksById.get(id.slice(5));
          return task ? quoted(task.title) : null;
        },
        placeOf: (id) => {
          if (id.startsWith('proj:')) return projectAt(id.slice(5));
          const task = placesRef.current.tasksById.get(id.slice(5));
          const name = task ? projectName(task.project_id) : undefined;
          if (!task || name === undefined) return null;
          const i = (placesRef.current.pending.get(task.project_id) ?? []).findIndex((t) => t.id === task.id);
          return i < 0 ? { list: name } : { position: i + 1, list: name };
        },
        dropPlaceOf: (active, over) => {
          if (!over.startsWith('proj:')) return null;
          if (active.startsWith('proj:')) return projectAt(over.slice(5));
          const name = projectName(over.slice(5));
          return name === undefined ? null : { list: name };
        },
      }),
      screenReaderInstructions: PROJECT_DRAG_INSTRUCTIONS,
    };
  }, [listName]);

  const draggedTask: Task | undefined = dragging?.startsWith('task:') ? tasksById.get(dragging.slice(5)) : undefined;
  return { dragging, draggedTask, sensors, open, onDragStart, onDragEnd, onDragCancel, accessibility };
}

/**
 * Cards come three to a row; only the rows near the screen are mounted, and the row of the
 * card being dragged stays. One Tab stop for the cards: the arrows go from card to card, Up
 * and Down by rows.
 */
export function useCardRows(projects: readonly Project[], tasksById: ReadonlyMap<string, Task>, dragging: string | null) {
  const gridRef = useRef<HTMLDivElement | null>(null);
  const rowCount = Math.ceil(projects.length / COLUMNS);
  const draggedCard = dragging?.startsWith('proj:') ? projects.findIndex((p) => `proj:${p.id}` === dragging) : -1;
  const draggedTaskRow = dragging?.startsWith('task:')
    ? projects.findIndex((p) => p.id === tasksById.get(dragging.slice(5))?.project_id)
    : -1;
  const revealRef = useRef<(row: number) => void>(() => undefined);
  const roving = useRovingList({
    listRef: gridRef,
    count: rowCount,
    reveal: useCallback((row: number) => revealRef.current(row), []),
    paused: dragging !== null,
    grid: true,
  });
  const focusedRow = roving.focused ?? -1;
  // A project just made is brought into view and its card marked.
  const cardKey = useCallback((i: number) => projects[i].id, [projects]);
  const scrollToNew = useRef<(row: number) => void>(() => undefined);
  const added = useNewRowIndex(projects.length, cardKey, (i) => scrollToNew.current(Math.floor(i / COLUMNS)));
  const keepRows = useMemo(
    () => [...[draggedCard, draggedTaskRow, added].filter((i) => i >= 0).map((i) => Math.floor(i / COLUMNS)), ...(focusedRow >= 0 ? [focusedRow] : [])],
    [draggedCard, draggedTaskRow, added, focusedRow],
  );
  const rowKey = useCallback((i: number) => projects[i * COLUMNS]?.id ?? String(i), [projects]);
  const grid = useVirtualRows({ count: rowCount, estimateSize: CARD_HEIGHT, gap: 16, getKey: rowKey, listRef: gridRef, keep: keepRows, overscan: 2 });
  revealRef.current = (row) => grid.virtualizer.scrollToIndex(row, { align: 'auto' });
  scrollToNew.current = (row) => grid.virtualizer.scrollToIndex(row, { align: 'center' });
  return { gridRef, listProps: roving.listProps, grid };
}
