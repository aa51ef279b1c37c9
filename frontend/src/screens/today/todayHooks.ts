import type { DragEndEvent } from '@dnd-kit/core';
import { useCallback, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { errorMessage } from '../../api/bridge';
import { api } from '../../api/client';
import { ignored } from '../../api/ignored';
import type { Task } from '../../api/types';
import { useListSensors } from '../../components/board/boardDnd';
import { countHashtags, taskHashtags } from '../../components/tasks/hashtags';
import { dragAnnouncements, quoted, TASK_DRAG_INSTRUCTIONS } from '../../components/ui/dragWords';
import { useProjectsStore } from '../../stores/projectsStore';
import { pushToast } from '../../stores/toastStore';
import { useOwnTasks, useTasksReadFailure, useTasksStore, type StoreTaskFilter } from '../../stores/tasksStore';
import { applyMove, commitDrop, landingPosition, planDrop, type PendingMove, type ReorderPort } from './reorder';
import { reuseCounts, useStable } from './stable';

/**
 * The list a day screen shows and its sub-task counts; the main window keeps the store listening
 * to changes. Asked for before the first frame is painted, not after it.
 */
export function useDayList(wanted: StoreTaskFilter) {
  // The store may still hold the list another screen asked for; it is not shown here.
  const { tasks, ours } = useOwnTasks(JSON.stringify(wanted));
  const readFailure = useTasksReadFailure(JSON.stringify(wanted));
  const childCounts = useStable(useTasksStore((s) => s.childCounts), reuseCounts);
  useLayoutEffect(() => {
    const projectsStore = useProjectsStore.getState();
    projectsStore.ensureLoaded().catch(ignored('today', 'tasks show without project names until they load'));
    useTasksStore.getState().setFilter(wanted).catch(ignored('today', 'the day keeps the list it has'));
  }, [wanted]);
  return { tasks, ours, readFailure, childCounts };
}

/** The project and tag chips over the list, and the tasks they let through. */
export function useDayFilters(tasks: readonly Task[], upcoming: boolean, initialProject: string | null) {
  const projectsById = useProjectsStore((s) => s.byId);
  const projectsLoaded = useProjectsStore((s) => s.loaded);
  const [projectFilter, setProjectFilter] = useState<string | null>(initialProject);
  const [tagFilter, setTagFilter] = useState<string | null>(null);
  const tags = useMemo(() => countHashtags(tasks).slice(0, 12), [tasks]);
  const tagsById = useMemo(() => {
    if (!tagFilter) return null;
    return new Map(tasks.map((t) => [t.id, taskHashtags(t)]));
  }, [tasks, tagFilter]);
  const visible = useMemo(() => {
    let list = tasks;
    // Upcoming leaves out the tasks of archived projects, which the project list does not hold.
    if (upcoming && projectsLoaded) list = list.filter((t) => t.project_id in projectsById);
    if (projectFilter) list = list.filter((t) => t.project_id === projectFilter);
    if (tagFilter && tagsById) list = list.filter((t) => tagsById.get(t.id)?.includes(tagFilter));
    return list;
  }, [tasks, projectFilter, tagFilter, tagsById, upcoming, projectsLoaded, projectsById]);
  return { projectFilter, setProjectFilter, tagFilter, setTagFilter, tags, visible };
}

const toggled = (set: ReadonlySet<string>, id: string) => {
  const next = new Set(set);
  if (!next.delete(id)) next.add(id);
  return next;
};

/** What a row does: done, open, select, expand. The handlers are stable so that memoised rows skip redraws. */
export function useRowActions() {
  const [opened, setOpened] = useState<Task | null>(null);
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(() => new Set());
  const [selected, setSelected] = useState<ReadonlySet<string>>(() => new Set());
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
  const onToggleSelect = useCallback((task: Task) => setSelected((s) => toggled(s, task.id)), []);
  const onToggleExpand = useCallback((task: Task) => {
    setExpanded((s) => toggled(s, task.id));
    useTasksStore.getState().loadChildren(task.id).catch(ignored('today', 'the sub-task list stays as it was'));
  }, []);
  const clearSelection = useCallback(() => setSelected(new Set()), []);
  const closeOpened = useCallback(() => setOpened(null), []);
  return { opened, closeOpened, expanded, selected, onToggleDone, onOpen, onToggleSelect, onToggleExpand, clearSelection };
}

const port: ReorderPort = {
  reorder: (id, index, day, refresh) => useTasksStore.getState().reorder(id, index, day, refresh),
  readTask: (id) => api.listTasks({ id }).then((rows) => rows[0]),
};

/**
 * Dragging a row to another place: the list shows the move at once and until the store has it,
 * and a keyboard drag says the task's title and its place in the list, in words.
 */
export function useDayDrag(visible: readonly Task[], isToday: boolean, listName: string) {
  const [pendingMove, setPendingMove] = useState<PendingMove | null>(null);
  const shown = useMemo(() => applyMove(visible, pendingMove), [visible, pendingMove]);
  const sensors = useListSensors();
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
  const listNameRef = useRef(listName);
  listNameRef.current = listName;
  const accessibility = useMemo(() => {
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
        // Said where the row lands, which the list's groups may put short of the row it is over.
        dropPlaceOf: (active, over) => {
          const position = landingPosition(shownRef.current, active, over);
          return position === null ? placeOf(active) : { position, list: listNameRef.current };
        },
      }),
      screenReaderInstructions: TASK_DRAG_INSTRUCTIONS,
    };
  }, []);
  return { shown, pending: pendingMove !== null, sensors, onDragEnd, accessibility };
}
