import { ArrowLeft, BarChart3, CalendarDays, GanttChartSquare, KanbanSquare, List, NotebookPen, type LucideIcon } from 'lucide-react';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { api } from '../../api/client';
import { mergeClassNames as cn } from '../../api/classNames';
import type { Project, Task } from '../../api/types';
import { TaskDetailDialog } from '../../components/tasks/TaskDetailDialog';
import { LightTaskRow, TaskRow } from '../../components/tasks/TaskRow';
import { usePaintedMark } from '../../lib/paintedMark';
import { ReadFailed } from '../../components/ui/ReadFailed';
import { useRovingGroup, useRovingList } from '../../components/ui/rovingList';
import { useLightRows, useVirtualRows } from '../../components/ui/virtualRows';
import { useNewRowIndex } from '../../components/ui/newRow';
import { useProjectsStore } from '../../stores/projectsStore';
import { useOwnTasks, useTasksReadFailure, useTasksStore, type ChildCountEntry } from '../../stores/tasksStore';
import { NotesScreen } from '../notes/NotesScreen';
import { ProjectMetricsPanel } from '../reports/ProjectMetricsPanel';
import { reuseCounts, useStable } from '../today/stable';
import { buildBoard, listTabOrder, pendingSummary, reuseColumns } from './boardModel';
import { ProjectBoard } from './ProjectBoard';
import { ProjectCalendarView } from './ProjectCalendarView';
import { ProjectGanttView } from './ProjectGanttView';
import { ProjectSwitcher } from './ProjectSwitcher';
import { ignored } from '../../api/ignored';

export type ProjectTab = 'board' | 'list' | 'gantt' | 'calendar' | 'notes' | 'metrics';

const TABS: { key: ProjectTab; label: string; icon: LucideIcon }[] = [
  { key: 'board', label: 'Board', icon: KanbanSquare },
  { key: 'list', label: 'List', icon: List },
  { key: 'gantt', label: 'Gantt', icon: GanttChartSquare },
  { key: 'calendar', label: 'Calendar', icon: CalendarDays },
  { key: 'notes', label: 'Notes', icon: NotebookPen },
  { key: 'metrics', label: 'Metrics', icon: BarChart3 },
];

const ROW_HEIGHT = 52;

export interface ProjectScreenProps {
  projectId: string;
  onBack: () => void;
  initialNoteId?: string;
  initialTab?: ProjectTab;
}

/**
 * The project as the store knows it. An archived project is not in the store's list, so it is
 * asked for once the store has loaded without it; null when it does not exist at all.
 */
function useProject(id: string): Project | null | undefined {
  const fromStore = useProjectsStore((s) => s.byId[id]);
  const loaded = useProjectsStore((s) => s.loaded);
  const [other, setOther] = useState<Project | null | undefined>(undefined);
  useEffect(() => {
    setOther(undefined);
    if (!loaded || fromStore) return;
    let live = true;
    api.listProjects(true).then(
      (all) => live && setOther(all.find((p) => p.id === id) ?? null),
      () => live && setOther(null),
    );
    return () => {
      live = false;
    };
  }, [id, loaded, fromStore]);
  return fromStore ?? other;
}

/** One project: its board, list, timeline, calendar, notes and metrics. */
export function ProjectScreen({ projectId, onBack, initialNoteId, initialTab = 'board' }: ProjectScreenProps) {
  const project = useProject(projectId);
  const [tab, setTab] = useState<ProjectTab>(initialNoteId ? 'notes' : initialTab);
  // The tabs are one Tab stop; the arrows go from tab to tab, Enter or Space opens one.
  const tabs = useRovingGroup<HTMLElement>();
  // The tab the screen opens on appears without a fade; those switched to fade in.
  const [switched, setSwitched] = useState(false);
  const [opened, setOpened] = useState<Task | null>(null);

  const filter = useMemo(() => ({ project_id: projectId, include_archived: false }), [projectId]);
  const filterKey = JSON.stringify(filter);
  const { tasks, ours } = useOwnTasks(filterKey);
  const readFailure = useTasksReadFailure(filterKey);
  const childCounts = useStable(useTasksStore((s) => s.childCounts), reuseCounts);

  // Asked for before the first frame is drawn, not after it: the list is on its way a frame sooner.
  useLayoutEffect(() => {
    const projects = useProjectsStore.getState();
    projects.ensureLoaded().catch(ignored('projects', 'the screen waits for the projects to load'));
    // A failed read is shown in place of the tabs made of the project's tasks.
    useTasksStore.getState().setFilter(filter).catch(ignored('projects', 'the project says its tasks could not be read'));
  }, [filter]);
  useEffect(() => {
    if (initialNoteId) setTab('notes');
  }, [initialNoteId]);

  // The clock is read when the list changes; a board left open past midnight moves on with it.
  const board = useStable(
    useMemo(() => buildBoard(tasks, new Date()), [tasks]),
    reuseColumns,
  );
  const onOpen = useCallback((task: Task) => setOpened(task), []);
  usePaintedMark('project', ours && !!project);

  // The tabs made of the project's tasks wait for its list: drawn before, they would show empty
  // columns and "No tasks" for a moment, and their first layout would hold back asking for it.
  const failed = readFailure !== null;
  const waiting = !ours && !failed;
  const shown = !waiting && !failed;

  if (project === undefined) return <div className="p-6 text-sm text-text-faint" data-screen="project">Loading…</div>;
  if (project === null) return <div className="p-6 text-sm text-text-faint" data-screen="project">Project not found.</div>;

  return (
    <div className="flex h-full min-h-[560px] w-full flex-col gap-4 px-6 py-5" data-screen="project" data-fills-area="" data-project-id={project.id}>
      <header className="flex flex-wrap items-center gap-3">
        {/* The screen's heading; its name shows in the project switcher beside it. */}
        <h1 className="sr-only" dir="auto">{project.name}</h1>
        <button
          type="button"
          onClick={onBack}
          className="flex h-8 items-center gap-1.5 rounded-lg px-2 text-sm text-text-dim hover:bg-bg-soft hover:text-text"
        >
          <ArrowLeft className="h-4 w-4" aria-hidden="true" />
          Back
        </button>
        <ProjectSwitcher project={project} />
        <span className="ml-auto text-sm text-text-dim" data-testid="project-summary">
          {failed ? null : pendingSummary(board)}
        </span>
      </header>

      <nav {...tabs} className="flex gap-1 border-b border-line" role="tablist" aria-label="Project views">
        {TABS.map(({ key, label, icon: Icon }) => (
          <button
            key={key}
            type="button"
            role="tab"
            id={`project-tab-${key}`}
            aria-selected={tab === key}
            aria-controls="project-tab-panel"
            onClick={() => {
              setTab(key);
              setSwitched(true);
            }}
            className={cn(
              '-mb-px flex h-9 items-center gap-1.5 border-b-2 px-3 text-sm transition-colors',
              tab === key ? 'border-accent text-text' : 'border-transparent text-text-dim hover:text-text',
            )}
          >
            <Icon className="h-4 w-4" aria-hidden="true" />
            {label}
          </button>
        ))}
      </nav>

      {/* The new tab is shown at once and fades in; waiting for the old one to fade out first
          would hold every switch back by that long. */}
      <div
        key={tab}
        id="project-tab-panel"
        role="tabpanel"
        aria-labelledby={`project-tab-${tab}`}
        className={cn('flex min-h-0 flex-1 flex-col', switched && 'animate-fade-in')}
        data-tab={tab}
        aria-busy={waiting || undefined}
      >
        {tab !== 'notes' && failed && (
          <ReadFailed what="This project's tasks" message={readFailure} onRetry={() => useTasksStore.getState().reload()} />
        )}
        {tab === 'board' && shown && <ProjectBoard project={project} board={board} tasks={tasks} childCounts={childCounts} onOpen={onOpen} />}
        {tab === 'list' && shown && <ProjectTaskList tasks={tasks} project={project} childCounts={childCounts} onOpen={onOpen} />}
        {tab === 'gantt' && shown && <ProjectGanttView tasks={tasks} project={project} onPick={onOpen} />}
        {tab === 'calendar' && shown && <ProjectCalendarView tasks={tasks} project={project} onPick={onOpen} />}
        {tab === 'notes' && (
          <div className="flex min-h-[480px] flex-1 overflow-hidden rounded-xl ring-soft" data-testid="project-notes">
            <NotesScreen projectId={project.id} initialNoteId={initialNoteId} />
          </div>
        )}
        {tab === 'metrics' && shown && <ProjectMetricsPanel projectId={project.id} tasks={tasks} />}
      </div>

      <TaskDetailDialog task={opened} onClose={() => setOpened(null)} />
    </div>
  );
}

function ProjectTaskList({
  tasks,
  project,
  childCounts,
  onOpen,
}: {
  tasks: readonly Task[];
  project: Project;
  childCounts: Record<string, ChildCountEntry>;
  onOpen: (task: Task) => void;
}) {
  const rows = useMemo(() => listTabOrder(tasks), [tasks]);
  const listRef = useRef<HTMLDivElement | null>(null);
  const getKey = useCallback((i: number) => rows[i]?.id ?? String(i), [rows]);
  // As in the day plan: few rows beyond the view, and rows a fling brings in many at a time are
  // drawn light first and filled in once the list is calm.
  // One Tab stop: the arrows go from row to row.
  const revealRef = useRef<(index: number) => void>(() => undefined);
  const [keyTarget, setKeyTarget] = useState<number | null>(null);
  const roving = useRovingList({ listRef, count: rows.length, reveal: useCallback((i: number) => revealRef.current(i), []), keyAt: getKey });
  const added = useNewRowIndex(rows.length, getKey, (i) => virtual.virtualizer.scrollToIndex(i, { align: 'center' }));
  const keep = useMemo(
    () => [roving.focused ?? -1, keyTarget ?? -1, added].filter((i) => i >= 0 && i < rows.length),
    [roving.focused, keyTarget, added, rows.length],
  );
  const virtual = useVirtualRows({ count: rows.length, estimateSize: ROW_HEIGHT, gap: 6, getKey, listRef, keep, overscan: 3 });
  revealRef.current = (i) => {
    setKeyTarget(i);
    virtual.virtualizer.scrollToIndex(i, { align: 'auto' });
  };
  const light = useLightRows(virtual.keys, keyTarget === null ? null : (rows[keyTarget]?.id ?? null));
  const onToggleDone = useCallback((task: Task) => {
    const store = useTasksStore.getState();
    // Completing records when it was done, which the reports count.
    const action = task.status === 'done' ? store.update(task.id, { status: 'todo' }) : store.complete(task.id);
    action.catch(ignored('projects', 'the task keeps its state'));
  }, []);

  if (tasks.length === 0) return <p className="py-6 text-sm text-text-faint">No tasks in this project.</p>;
  return (
    <div ref={listRef} role="list" aria-label={`Tasks of ${project.name}`} {...roving.listProps} className="flex flex-col gap-1.5" style={virtual.padding} data-testid="task-list" data-count={rows.length}>
      {virtual.indexes.map((i) => {
        const t = rows[i];
        if (light.has(t.id)) return <LightTaskRow key={t.id} index={i} measureRef={virtual.measureRef} task={t} project={project} />;
        return (
          <div key={t.id} data-index={i} ref={virtual.measureRef}>
            <TaskRow task={t} project={project} onToggleDone={onToggleDone} onClick={onOpen} childCount={childCounts[t.id]} />
          </div>
        );
      })}
    </div>
  );
}
