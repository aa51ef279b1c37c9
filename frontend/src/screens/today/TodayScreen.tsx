import {
  closestCorners,
  DndContext,
  KeyboardSensor,
  PointerSensor,
  useDndMonitor,
  useSensor,
  useSensors,
  type DragEndEvent,
  type DragStartEvent,
} from '@dnd-kit/core';
import { SortableContext, sortableKeyboardCoordinates, verticalListSortingStrategy } from '@dnd-kit/sortable';
import * as Menu from '@radix-ui/react-dropdown-menu';
import { format } from 'date-fns';
import { ChevronDown, Clock, MoreHorizontal, Sparkles, X, Zap } from 'lucide-react';
import { Fragment, memo, useCallback, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { api } from '../../api/client';
import { errorMessage } from '../../api/bridge';
import { mergeClassNames as cn } from '../../api/classNames';
import type { Project, Task } from '../../api/types';
import { BulkActionBar } from '../../components/tasks/BulkActionBar';
import { PrioritizationReviewDialog } from '../../components/tasks/PrioritizationReviewDialog';
import { countHashtags, taskHashtags } from '../../components/tasks/hashtags';
import { SortableTaskRow } from '../../components/tasks/SortableTaskRow';
import { TaskDetailDialog } from '../../components/tasks/TaskDetailDialog';
import { AddSubtaskInput, ProjectChipPicker } from '../../components/tasks/TaskParts';
import { LightTaskRow, TaskRow } from '../../components/tasks/TaskRow';
import { TutorialButton } from '../../components/tutorial/TutorialButton';
import { Button } from '../../components/ui/Button';
import { dragAnnouncements, quoted, TASK_DRAG_INSTRUCTIONS } from '../../components/ui/dragWords';
import { useRovingGroup, useRovingList } from '../../components/ui/rovingList';
import { PICK_UP_KEYS } from '../../components/board/boardDnd';
import { ReadFailed } from '../../components/ui/ReadFailed';
import { SkeletonList } from '../../components/ui/Skeleton';
import { useNewRowIndex } from '../../components/ui/newRow';
import { usePaintedMark } from '../../lib/paintedMark';
import { useLightRows, useVirtualRows, type ListPlace } from '../../components/ui/virtualRows';
import { tomorrowLocal } from '../../lib/dates';
import { useChatStore } from '../../stores/chatStore';
import { useProjectsStore } from '../../stores/projectsStore';
import { useSettingsStore } from '../../stores/settingsStore';
import { pushToast } from '../../stores/toastStore';
import { useOwnTasks, useTasksReadFailure, useTasksStore, type ChildCountEntry, type StoreTaskFilter } from '../../stores/tasksStore';
import { TODAY_FILTER, UPCOMING_FILTER } from './filters';
import { InlineTaskAdder } from './InlineTaskAdder';
import { firstOpenTask, startJolt } from './jolt';
import { applyMove, commitDrop, planDrop, type PendingMove, type ReorderPort } from './reorder';
import { reuseCounts, useStable } from './stable';
import { SaveViewDialog, StaleTasks } from './TodayDialogs';
import { useTodayAi } from './useTodayAi';
import { ignored } from '../../api/ignored';

/** A saved view the screen opens with: its task filter and its project filter. */
export interface OpenedView {
  name: string;
  filter: StoreTaskFilter;
  projectFilter: string | null;
}

export interface TodayScreenProps {
  upcoming?: boolean;
  view?: OpenedView;
}

const NO_INDEXES: number[] = [];
/** A row's height before it is measured, and the list's gap (gap-1.5). */
const ROW_HEIGHT = 52;
const ROW_GAP = 6;
/**
 * Where the day lists were last laid out. Today, Upcoming and the saved views put the same header
 * above the same list, so a list shown again (or another of them) starts about where the last did.
 */
const DAY_LIST_PLACE: ListPlace = { margin: null, height: null };

const MENU_ITEM =
  'flex cursor-pointer select-none items-center gap-2 rounded-md px-2 py-1.5 text-sm text-text outline-none data-[highlighted]:bg-accent/15 data-[disabled]:pointer-events-none data-[disabled]:opacity-50';
const MENU_CONTENT = 'z-50 min-w-[180px] rounded-lg border border-line bg-bg-soft p-1 shadow-xl animate-fade-in';

const port: ReorderPort = {
  reorder: (id, index, day, refresh) => useTasksStore.getState().reorder(id, index, day, refresh),
  readTask: (id) => api.listTasks({ id }).then((rows) => rows[0]),
};

// The same objects at every draw: new ones give new sensors, and with them every row of the list
// hears of a change and is drawn again.
const POINTER_OPTIONS = { activationConstraint: { distance: 6 } };
const KEYBOARD_OPTIONS = { coordinateGetter: sortableKeyboardCoordinates, keyboardCodes: PICK_UP_KEYS };

/** The day plan: today's tasks across projects (or every day's, or a saved view's). */
export function TodayScreen({ upcoming = false, view }: TodayScreenProps) {
  const viewFilter = view?.filter;
  const wanted = viewFilter ?? (upcoming ? UPCOMING_FILTER : TODAY_FILTER);
  // The store may still hold the list another screen asked for; it is not shown here.
  const { tasks, ours } = useOwnTasks(JSON.stringify(wanted));
  const readFailure = useTasksReadFailure(JSON.stringify(wanted));
  const childCounts = useStable(useTasksStore((s) => s.childCounts), reuseCounts);
  const projects = useProjectsStore((s) => s.projects);
  const projectsById = useProjectsStore((s) => s.byId);
  const locked = useSettingsStore((s) => s.values['today.locked'] === 'true');

  const [opened, setOpened] = useState<Task | null>(null);
  const [projectFilter, setProjectFilter] = useState<string | null>(view?.projectFilter ?? null);
  const [tagFilter, setTagFilter] = useState<string | null>(null);
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(() => new Set());
  const [selected, setSelected] = useState<ReadonlySet<string>>(() => new Set());
  const [saveViewName, setSaveViewName] = useState<string | null>(null);
  const ai = useTodayAi();
  const { plan, planError, whatsNext } = ai;
  const [pendingMove, setPendingMove] = useState<PendingMove | null>(null);
  const isToday = !upcoming && !view;

  // Mounting: the list this screen shows and its sub-task counts; the main window keeps the
  // store listening to changes. Asked for before the first frame is painted, not after it.
  useLayoutEffect(() => {
    const projectsStore = useProjectsStore.getState();
    projectsStore.ensureLoaded().catch(ignored('today', 'tasks show without project names until they load'));
    useTasksStore.getState().setFilter(wanted).catch(ignored('today', 'the day keeps the list it has'));
  }, [wanted]);

  const tags = useMemo(() => countHashtags(tasks).slice(0, 12), [tasks]);
  const tagGroup = useRovingGroup<HTMLDivElement>();
  const tagsById = useMemo(() => {
    if (!tagFilter) return null;
    return new Map(tasks.map((t) => [t.id, taskHashtags(t)]));
  }, [tasks, tagFilter]);
  const projectsLoaded = useProjectsStore((s) => s.loaded);
  const visible = useMemo(() => {
    let list = tasks;
    // Upcoming leaves out the tasks of archived projects, which the project list does not hold.
    if (upcoming && projectsLoaded) list = list.filter((t) => t.project_id in projectsById);
    if (projectFilter) list = list.filter((t) => t.project_id === projectFilter);
    if (tagFilter && tagsById) list = list.filter((t) => tagsById.get(t.id)?.includes(tagFilter));
    return list;
  }, [tasks, projectFilter, tagFilter, tagsById, upcoming, projectsLoaded, projectsById]);
  const shown = useMemo(() => applyMove(visible, pendingMove), [visible, pendingMove]);

  usePaintedMark(view ? 'saved_view' : upcoming ? 'upcoming' : 'today', ours);

  // Row handlers are stable so that memoised rows skip redraws.
  const onToggleDone = useCallback((task: Task) => {
    const store = useTasksStore.getState();
    const parent = task.parent_task_id;
    const action = task.status === 'done' ? store.update(task.id, { status: 'todo' }) : store.complete(task.id);
    action
      .catch(ignored('today', 'the task keeps its state'))
      .finally(() => {
        if (parent) useTasksStore.getState().loadChildren(parent).catch(ignored('today', 'the sub-task list stays as it was'));
      });
  }, []);
  const onOpen = useCallback((task: Task) => setOpened(task), []);
  const onToggleSelect = useCallback((task: Task) => {
    setSelected((s) => {
      const next = new Set(s);
      if (!next.delete(task.id)) next.add(task.id);
      return next;
    });
  }, []);
  const onToggleExpand = useCallback((task: Task) => {
    setExpanded((s) => {
      const next = new Set(s);
      if (!next.delete(task.id)) next.add(task.id);
      return next;
    });
    useTasksStore.getState().loadChildren(task.id).catch(ignored('today', 'the sub-task list stays as it was'));
  }, []);
  const clearSelection = useCallback(() => setSelected(new Set()), []);

  const sensors = useSensors(useSensor(PointerSensor, POINTER_OPTIONS), useSensor(KeyboardSensor, KEYBOARD_OPTIONS));

  const shownRef = useRef(shown);
  shownRef.current = shown;
  const onDragEnd = useCallback(
    ({ active, over }: DragEndEvent) => {
      if (!over || active.id === over.id) return;
      const rows = shownRef.current;
      const plan = planDrop(rows, String(active.id), String(over.id));
      if (!plan?.anchor) return;
      const moved = rows.find((t) => t.id === active.id)!;
      setPendingMove(plan.move);
      const dayArg = isToday ? 'today' : moved.scheduled_for_date;
      commitDrop(moved, plan.anchor, useTasksStore.getState().tasks, dayArg, port)
        .catch((e) => pushToast('Reorder failed', errorMessage(e)))
        .finally(() => setPendingMove(null));
    },
    [isToday],
  );

  // What a keyboard drag says: the task's title and its place in the list, in words.
  const listName = view ? view.name : upcoming ? 'Upcoming' : 'Today';
  const listNameRef = useRef(listName);
  listNameRef.current = listName;
  const dragAccessibility = useMemo(() => {
    const placeOf = (id: string) => {
      const i = shownRef.current.findIndex((t) => t.id === id);
      return i < 0 ? null : { position: i + 1, list: listNameRef.current };
    };
    return {
      announcements: dragAnnouncements({
        nameOf: (id) => {
          const task = shownRef.current.find((t) => t.id === id);
          return task ? quoted(task.title) : null;
        },
        placeOf,
        dropPlaceOf: (_active, over) => placeOf(over),
      }),
      screenReaderInstructions: TASK_DRAG_INSTRUCTIONS,
    };
  }, []);

  const firstOpen = () => firstOpenTask(useTasksStore.getState().tasks);
  const jolt = (mode: 'count_up' | 'pomodoro') => {
    const task = firstOpen();
    if (task) startJolt(task, mode);
  };

  // Only the review dialog looks tasks up by id; a long list does not build the map for nothing.
  const tasksById = useMemo(() => (plan ? Object.fromEntries(tasks.map((t) => [t.id, t])) : {}), [tasks, plan]);

  const aiBusy = ai.busy;
  const pickTask = whatsNext ? tasks.find((t) => t.id === whatsNext.taskId) : undefined;
  const selectionActive = selected.size > 0;
  const now = new Date();
  const label = view ? 'Saved view' : upcoming ? 'Upcoming' : 'Today';
  const heading = view ? view.name : upcoming ? 'Upcoming' : format(now, 'EEEE, MMMM d');

  return (
    <div className="mx-auto flex w-full max-w-3xl flex-col gap-4 px-6 py-6" data-screen={upcoming ? 'upcoming' : 'today'}>
      {/* On a narrow page (large text) the buttons go under the heading rather than over it. */}
      <header className="flex flex-wrap items-start justify-between gap-x-4 gap-y-2">
        <div className="min-w-[12rem] flex-1">
          <div className="text-xs font-medium uppercase tracking-wide text-text-faint">{label}</div>
          <div className="flex items-center gap-1">
            <h1 className="truncate text-2xl font-semibold tracking-tight">{heading}</h1>
            {isToday && <TutorialButton tutorialKey="today" />}
          </div>
        </div>
        {isToday && (
          <div className="flex shrink-0 items-center gap-1.5">
            <StaleTasks tasks={tasks} whyStuck={ai.whyStuck} />
            <Menu.Root modal={false}>
              <Menu.Trigger asChild>
                <Button variant="secondary" size="sm" title="AI actions" disabled={tasks.length === 0 || aiBusy}>
                  <Sparkles className={cn('h-3.5 w-3.5', aiBusy && 'animate-pulse')} aria-hidden="true" />
                  AI
                  <ChevronDown className="h-3 w-3" aria-hidden="true" />
                </Button>
              </Menu.Trigger>
              <Menu.Portal>
                <Menu.Content align="end" sideOffset={4} className={MENU_CONTENT}>
                  <Menu.Item className={MENU_ITEM} onSelect={() => void ai.askWhatsNext()}>
                    What's next?
                  </Menu.Item>
                  <Menu.Item className={MENU_ITEM} onSelect={() => void ai.prioritize()}>
                    Prioritize today
                  </Menu.Item>
                </Menu.Content>
              </Menu.Portal>
            </Menu.Root>
            <Button variant="ghost" size="sm" title="Start a pomodoro on the first task" onClick={() => jolt('pomodoro')}>
              <Clock className="h-3.5 w-3.5" aria-hidden="true" />
              Pomodoro
            </Button>
            <Button variant="primary" size="sm" onClick={() => jolt('count_up')}>
              <Zap className="h-3.5 w-3.5 fill-current" aria-hidden="true" />
              Jolt
            </Button>
            <Menu.Root modal={false}>
              <Menu.Trigger asChild>
                <Button variant="ghost" size="sm" iconOnly title="More actions" aria-label="More actions">
                  <MoreHorizontal className="h-4 w-4" />
                </Button>
              </Menu.Trigger>
              <Menu.Portal>
                <Menu.Content align="end" sideOffset={4} className={MENU_CONTENT}>
                  <Menu.Item
                    className={MENU_ITEM}
                    onSelect={() => {
                      useSettingsStore
                        .getState()
                        .set('today.locked', locked ? 'false' : 'true')
                        .catch((e) => pushToast('Saving the plan lock failed', errorMessage(e)));
                    }}
                  >
                    {locked ? 'Unlock plan' : 'Lock plan'}
                  </Menu.Item>
                  <Menu.Item className={MENU_ITEM} onSelect={() => setSaveViewName('')}>
                    Save view…
                  </Menu.Item>
                </Menu.Content>
              </Menu.Portal>
            </Menu.Root>
          </div>
        )}
      </header>

      <div className="flex flex-col gap-2">
        <ProjectChipPicker value={projectFilter} onChange={setProjectFilter} />
        {tags.length > 0 && (
          <div {...tagGroup} role="group" aria-label="Filter by tag" className="flex flex-wrap items-center gap-1.5 text-xs">
            <span className="mr-1 text-text-faint">Tags</span>
            {tags.map(([tag, count]) => (
              <button
                key={tag}
                type="button"
                aria-pressed={tagFilter === tag}
                onClick={() => setTagFilter((t) => (t === tag ? null : tag))}
                className={cn(
                  'rounded-full px-2 py-0.5',
                  tagFilter === tag ? 'bg-accent text-on-accent' : 'bg-bg-soft text-text-dim hover:bg-bg-card hover:text-text',
                )}
              >
                #{tag} <span className="opacity-70">{count}</span>
              </button>
            ))}
            {tagFilter && (
              <button type="button" onClick={() => setTagFilter(null)} className="ml-1 text-text-faint hover:text-text">
                Clear
              </button>
            )}
          </div>
        )}
      </div>

      {pickTask && whatsNext && (
        <div className="flex items-start gap-3 rounded-xl border border-accent/30 bg-accent/10 p-3" data-testid="whats-next">
          <Sparkles className="mt-0.5 h-4 w-4 shrink-0 text-accent" aria-hidden="true" />
          <div className="min-w-0 flex-1">
            <div className="truncate text-sm font-medium">{pickTask.title}</div>
            {whatsNext.reason && <div className="mt-0.5 text-xs text-text-dim">{whatsNext.reason}</div>}
          </div>
          <Button size="sm" variant="primary" onClick={() => startJolt(pickTask, 'count_up')}>
            Start
          </Button>
          <Button size="sm" variant="ghost" iconOnly aria-label="Dismiss" onClick={ai.dismissWhatsNext}>
            <X className="h-4 w-4" />
          </Button>
        </div>
      )}

      {readFailure !== null ? (
        <ReadFailed
          what={view ? "This view's tasks" : upcoming ? 'The coming tasks' : "Today's tasks"}
          message={readFailure}
          onRetry={() => useTasksStore.getState().reload()}
        />
      ) : !ours ? (
        <SkeletonList rows={5} rowClassName="h-12" />
      ) : shown.length === 0 ? (
        <div className="flex flex-col items-center gap-2 rounded-2xl border border-dashed border-line px-6 py-10 text-center" data-testid="today-empty">
          <div className="text-base font-medium">{view ? 'No tasks match this view.' : upcoming ? 'Nothing coming up.' : 'Today looks open.'}</div>
          <div className="text-sm text-text-dim">Add a task below, or tell the AI what's on your plate.</div>
          <Button variant="secondary" size="sm" className="mt-2" onClick={() => useChatStore.getState().setOpen(true)}>
            <Sparkles className="h-3.5 w-3.5" aria-hidden="true" />
            Chat with AI
          </Button>
        </div>
      ) : (
        <DndContext
          sensors={sensors}
          collisionDetection={closestCorners}
          onDragEnd={onDragEnd}
          accessibility={dragAccessibility}
        >
          <TaskRows
            shown={shown}
            listName={listName}
            pending={pendingMove !== null}
            projectsById={projectsById}
            childCounts={childCounts}
            expanded={expanded}
            selected={selected}
            onToggleDone={onToggleDone}
            onOpen={onOpen}
            onToggleExpand={onToggleExpand}
            onToggleSelect={onToggleSelect}
          />
        </DndContext>
      )}

      <InlineTaskAdder defaultDay={locked ? tomorrowLocal() : 'today'} projects={projects} />
      {locked && <p className="-mt-2 text-xs text-text-faint">Plan locked - new tasks scheduled for tomorrow.</p>}

      <TaskDetailDialog task={opened} onClose={() => setOpened(null)} />
      <SaveViewDialog
        name={saveViewName}
        onNameChange={setSaveViewName}
        filterJson={() => JSON.stringify({ ...useTasksStore.getState().filter, projectFilter })}
      />
      {selectionActive && <BulkActionBar selected={selected} onClear={clearSelection} />}
      {plan && (
        <PrioritizationReviewDialog
          result={plan}
          tasksById={tasksById}
          projectsById={projectsById}
          onCancel={ai.cancelPlan}
          onApply={() => ai.applyPlan(plan.items)}
        />
      )}
      {planError !== null && (
        <div role="alert" className="fixed bottom-20 right-4 z-30 flex max-w-sm items-start gap-2 rounded-xl border border-prio-p1/40 bg-prio-p1/15 p-3 text-sm text-prio-p1 shadow-lg">
          <span className="min-w-0 flex-1">AI prioritize failed: {planError}</span>
          <button type="button" aria-label="Close" onClick={ai.dismissPlanError} className="shrink-0 hover:opacity-80">
            <X className="h-4 w-4" />
          </button>
        </div>
      )}
    </div>
  );
}

interface TaskRowsProps {
  shown: readonly Task[];
  /** The list's name, as heard. */
  listName: string;
  pending: boolean;
  projectsById: Record<string, Project>;
  childCounts: Record<string, ChildCountEntry>;
  expanded: ReadonlySet<string>;
  selected: ReadonlySet<string>;
  onToggleDone: (task: Task) => void;
  onOpen: (task: Task) => void;
  onToggleExpand: (task: Task) => void;
  onToggleSelect: (task: Task) => void;
}

/**
 * The list's rows. Only the rows near the screen are mounted (the dragged row and the focused
 * one stay), and scrolling redraws this part alone, not the screen around it.
 */
const TaskRows = memo(function TaskRows({
  shown,
  listName,
  pending,
  projectsById,
  childCounts,
  expanded,
  selected,
  onToggleDone,
  onOpen,
  onToggleExpand,
  onToggleSelect,
}: TaskRowsProps) {
  const listRef = useRef<HTMLDivElement | null>(null);
  // The row being dragged is known here alone: a pickup or a drop redraws the rows, not the
  // screen around them.
  const [dragging, setDragging] = useState<string | null>(null);
  const monitor = useMemo(
    () => ({
      onDragStart: ({ active }: DragStartEvent) => setDragging(String(active.id)),
      onDragEnd: () => setDragging(null),
      onDragCancel: () => setDragging(null),
    }),
    [],
  );
  useDndMonitor(monitor);
  // The row the keyboard goes to is mounted and drawn full at once: it takes the focus.
  const [keyTarget, setKeyTarget] = useState<number | null>(null);
  const revealRef = useRef<(index: number) => void>(() => undefined);
  const reveal = useCallback((i: number) => revealRef.current(i), []);
  const roving = useRovingList({ listRef, count: shown.length, reveal, paused: dragging !== null });
  const focused = roving.focused;
  const getKey = useCallback((i: number) => shown[i]?.id ?? String(i), [shown]);
  // A task just added is brought into view, wherever the list put it.
  const added = useNewRowIndex(shown.length, getKey, (i) => virtualizer.scrollToIndex(i, { align: 'center' }));
  // A list may hold many thousands of rows: nothing here walks it unless a row is held.
  const keep = useMemo(() => {
    const held = [dragging ? shown.findIndex((t) => t.id === dragging) : -1, focused ?? -1, keyTarget ?? -1, added];
    return held.some((i) => i >= 0) ? held.filter((i) => i >= 0 && i < shown.length) : NO_INDEXES;
  }, [shown, dragging, focused, keyTarget, added]);
  // Few rows beyond the screen: every mounted row redraws at each step of a drag, and scrolling
  // mounts the rows it reaches before the frame is painted.
  const rows = useVirtualRows({ count: shown.length, estimateSize: ROW_HEIGHT, gap: ROW_GAP, getKey, listRef, keep, overscan: 3, place: DAY_LIST_PLACE });
  const light = useLightRows(rows.keys, keyTarget === null ? null : (shown[keyTarget]?.id ?? null));
  const virtualizer = rows.virtualizer;
  revealRef.current = (i) => {
    setKeyTarget(i);
    virtualizer.scrollToIndex(i, { align: 'auto' });
  };
  const selectionActive = selected.size > 0;
  return (
    // Only mounted rows take part in sorting; a drop is mapped onto the whole list by id.
    <SortableContext items={rows.keys} strategy={verticalListSortingStrategy}>
      <div
        ref={listRef}
        role="list"
        aria-label={listName}
        className="flex flex-col gap-1.5"
        style={rows.padding}
        data-testid="task-list"
        data-count={shown.length}
        data-pending={pending ? 'true' : undefined}
        {...roving.listProps}
      >
        {rows.indexes.map((i) => [i, shown[i]] as const).map(([i, t]) => (
          <Fragment key={t.id}>
            {light.has(t.id) ? (
              <LightTaskRow
                index={i}
                measureRef={rows.measureRef}
                task={t}
                project={projectsById[t.project_id]}
                selectionMode={!selectionActive ? 'inactive' : selected.has(t.id) ? 'selected' : 'shown'}
              />
            ) : (
              <SortableTaskRow
                index={i}
                measureRef={rows.measureRef}
                task={t}
                project={projectsById[t.project_id]}
                onToggleDone={onToggleDone}
                onClick={onOpen}
                childCount={childCounts[t.id]}
                expanded={expanded.has(t.id)}
                onToggleExpand={onToggleExpand}
                selectionMode={!selectionActive ? 'inactive' : selected.has(t.id) ? 'selected' : 'shown'}
                onToggleSelect={onToggleSelect}
              />
            )}
            {expanded.has(t.id) && <SubtaskList parent={t} onToggleDone={onToggleDone} onOpen={onOpen} projectsById={projectsById} />}
          </Fragment>
        ))}
      </div>
    </SortableContext>
  );
});

function SubtaskList({
  parent,
  onToggleDone,
  onOpen,
  projectsById,
}: {
  parent: Task;
  onToggleDone: (task: Task) => void;
  onOpen: (task: Task) => void;
  projectsById: Record<string, Project>;
}) {
  const children = useTasksStore((s) => s.childrenByParent[parent.id]);
  return (
    <div role="list" aria-label={`Sub-tasks of ${parent.title}`} className="ml-8 flex flex-col gap-1.5" data-testid="subtask-list" data-row-part="">
      {(children ?? []).map((c) => (
        <TaskRow key={c.id} task={c} project={projectsById[c.project_id]} onToggleDone={onToggleDone} onClick={onOpen} />
      ))}
      <AddSubtaskInput parent={parent} />
    </div>
  );
}
