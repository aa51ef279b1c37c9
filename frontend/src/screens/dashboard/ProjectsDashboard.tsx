import {
  closestCorners,
  DndContext,
  DragOverlay,
  type DragEndEvent,
  type DragStartEvent,
} from '@dnd-kit/core';
import { rectSortingStrategy, SortableContext } from '@dnd-kit/sortable';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { api } from '../../api/client';
import type { Project, Task } from '../../api/types';
import { useBoardSensors } from '../../components/board/boardDnd';
import { ProjectDialog } from '../../components/shell/ProjectDialog';
import { useProjectsStore } from '../../stores/projectsStore';
import { useSettingsStore } from '../../stores/settingsStore';
import { useOwnTasks, useTasksReadFailure, useTasksStore } from '../../stores/tasksStore';
import { usePaintedMark } from '../../lib/paintedMark';
import { ReadFailed } from '../../components/ui/ReadFailed';
import { errorMessage } from '../../api/bridge';
import { dragAnnouncements, PROJECT_DRAG_INSTRUCTIONS, quoted } from '../../components/ui/dragWords';
import { useRovingList } from '../../components/ui/rovingList';
import { useVirtualRows } from '../../components/ui/virtualRows';
import { moveItem } from '../today/reorder';
import { DASHBOARD_FILTER, greeting, pendingByProject, positionUpdates } from './dashboardModel';
import { ProjectCard } from './ProjectCard';
import { COUNTED, takeCountsReadAhead } from './startCounts';
import { ignored } from '../../api/ignored';

const COLUMNS = 3;
/** A card row's height before it is measured (min-h-[220px]). */
const CARD_HEIGHT = 220;
const LOADED_FOR = JSON.stringify(DASHBOARD_FILTER);

export interface ProjectsDashboardProps {
  archived?: boolean;
  onOpenProject: (projectId: string) => void;
}

/** The home screen: a greeting and the projects as cards with their next pending tasks. */
export function ProjectsDashboard({ archived = false, onOpenProject }: ProjectsDashboardProps) {
  const storeProjects = useProjectsStore((s) => s.projects);
  // Until the store holds this screen's list, another screen's list is not counted here.
  const { tasks, ours } = useOwnTasks(LOADED_FOR);
  const tasksFailure = useTasksReadFailure(LOADED_FOR);
  const projectsFailure = useProjectsStore((s) => s.readFailed);
  const [archivedFailure, setArchivedFailure] = useState<string | null>(null);
  const [archivedAsked, setArchivedAsked] = useState(0);
  const userName = useSettingsStore((s) => s.values['user.name']);
  const [archivedProjects, setArchivedProjects] = useState<Project[]>([]);
  const [optionsFor, setOptionsFor] = useState<Project | null>(null);
  const [dragging, setDragging] = useState<string | null>(null);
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
  const cardIds = useMemo(() => projects.map((p) => `proj:${p.id}`), [projects]);
  const tasksById = useMemo(() => new Map(tasks.map((t) => [t.id, t])), [tasks]);
  usePaintedMark(archived ? 'archived' : 'dashboard', ours && storeProjects.length > 0);

  // Cards come three to a row; only the rows near the screen are mounted, and the row of the
  // card being dragged stays.
  const gridRef = useRef<HTMLDivElement | null>(null);
  const rowCount = Math.ceil(projects.length / COLUMNS);
  const draggedCard = dragging?.startsWith('proj:') ? projects.findIndex((p) => `proj:${p.id}` === dragging) : -1;
  const draggedTaskRow = dragging?.startsWith('task:')
    ? projects.findIndex((p) => p.id === tasksById.get(dragging.slice(5))?.project_id)
    : -1;
  // One Tab stop for the cards: the arrows go from card to card, Up and Down by rows.
  const revealRef = useRef<(row: number) => void>(() => undefined);
  const roving = useRovingList({
    listRef: gridRef,
    count: rowCount,
    reveal: useCallback((row: number) => revealRef.current(row), []),
    paused: dragging !== null,
    grid: true,
  });
  const focusedRow = roving.focused ?? -1;
  const keepRows = useMemo(
    () => [...[draggedCard, draggedTaskRow].filter((i) => i >= 0).map((i) => Math.floor(i / COLUMNS)), ...(focusedRow >= 0 ? [focusedRow] : [])],
    [draggedCard, draggedTaskRow, focusedRow],
  );
  const rowKey = useCallback((i: number) => projects[i * COLUMNS]?.id ?? String(i), [projects]);
  const grid = useVirtualRows({ count: rowCount, estimateSize: CARD_HEIGHT, gap: 16, getKey: rowKey, listRef: gridRef, keep: keepRows, overscan: 2 });
  revealRef.current = (row) => grid.virtualizer.scrollToIndex(row, { align: 'auto' });

  // The same sensors at every draw: new ones would draw every mounted card again at each change.
  const sensors = useBoardSensors();

  // A drop ends over the card it started from, whose click must not open the project.
  const lastDrop = useRef(0);
  const openRef = useRef(onOpenProject);
  openRef.current = onOpenProject;
  const open = useCallback((id: string) => {
    if (performance.now() - lastDrop.current > 250) openRef.current(id);
  }, []);

  const onDragStart = useCallback(({ active }: DragStartEvent) => setDragging(String(active.id)), []);
  const onDragCancel = useCallback(() => setDragging(null), []);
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

  // A drag by key is told in words: the project's or task's name and where it goes.
  const placesRef = useRef({ projects, tasksById, pending });
  placesRef.current = { projects, tasksById, pending };
  const listName = archived ? 'Archived projects' : 'Your projects';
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
  const name = (userName ?? '').trim() || 'there';

  return (
    <div className="mx-auto flex w-full max-w-5xl flex-col gap-6 px-6 py-6" data-screen={archived ? 'archived' : 'dashboard'}>
      <header>
        <h1 className="text-2xl font-semibold tracking-tight">
          {greeting(new Date())}, {name}
        </h1>
        <p className="mt-1 text-sm text-text-dim">Stack a few wins today.</p>
      </header>
      <section className="flex flex-col gap-3">
        <div>
          <h2 className="text-base font-semibold">{archived ? 'Archived Projects' : 'Your Projects'}</h2>
          <p className="text-xs text-text-faint">{archived ? 'Projects you have archived' : 'Where your work lives'}</p>
        </div>
        {failure ? (
          <ReadFailed what={failure.what} message={failure.message} onRetry={failure.retry} />
        ) : archived && projects.length === 0 ? (
          <p className="text-sm text-text-faint">No archived projects.</p>
        ) : (
          <DndContext
            sensors={sensors}
            collisionDetection={closestCorners}
            onDragStart={onDragStart}
            onDragEnd={onDragEnd}
            onDragCancel={onDragCancel}
            accessibility={accessibility}
          >
            <SortableContext items={cardIds} strategy={rectSortingStrategy}>
              <div
                ref={gridRef}
                role="list"
                aria-label={listName}
                {...roving.listProps}
                className="flex flex-col gap-4"
                style={grid.padding}
                data-testid="project-grid"
              >
                {grid.indexes.map((row) => (
                  <div key={row} data-index={row} ref={grid.measureRef} className="grid grid-cols-3 gap-4">
                    {projects.slice(row * COLUMNS, row * COLUMNS + COLUMNS).map((p) => (
                      <ProjectCard
                        key={p.id}
                        project={p}
                        tasks={pending.get(p.id)}
                        pendingCount={counts.get(p.id) ?? 0}
                        onOpen={open}
                        onOptions={setOptionsFor}
                        archived={archived}
                        onRestore={restore}
                        draggable={!archived}
                      />
                    ))}
                  </div>
                ))}
              </div>
            </SortableContext>
            <DragOverlay dropAnimation={null}>
              {draggedTask ? (
                <div className="max-w-[240px] truncate rounded-lg bg-bg-card px-3 py-1.5 text-sm text-text shadow-xl ring-1 ring-accent/40">
                  {draggedTask.title}
                </div>
              ) : null}
            </DragOverlay>
          </DndContext>
        )}
      </section>
      <ProjectDialog project={optionsFor} onClose={() => setOptionsFor(null)} />
    </div>
  );
}
