import { create } from 'zustand';
import { playCompletionChime } from '../api/chime';
import { api } from '../api/client';
import {
  combineSubscriptions,
  onRecurringSpawned,
  onTaskCreated,
  onTaskDeleted,
  onTaskUpdated,
  onTasksReordered,
} from '../api/events';
import { notifyDesktop } from '../api/notify';
import type { Task, TaskCreate, TaskFilter, TaskPatch } from '../api/types';
import { useBurstStore } from './burstStore';
import { autoCheckinHabits } from './habitTaskLinks';

/** Screens may add members of their own; the back end ignores them. */
export type StoreTaskFilter = TaskFilter & Record<string, unknown>;

export interface ChildCountEntry {
  total: number;
  done: number;
}

interface TasksState {
  tasks: Task[];
  /** JSON text of the filter the list was loaded for. */
  loadedFor: string | null;
  filter: StoreTaskFilter;
  childrenByParent: Record<string, Task[]>;
  childCounts: Record<string, ChildCountEntry>;
  setFilter: (filter: StoreTaskFilter) => Promise<void>;
  reload: () => Promise<void>;
  create: (input: TaskCreate) => Promise<Task>;
  update: (id: string, patch: TaskPatch) => Promise<Task>;
  remove: (id: string) => Promise<void>;
  complete: (id: string) => Promise<void>;
  reorder: (id: string, newPosition: number, day?: string | null) => Promise<void>;
  loadChildren: (parentId: string) => Promise<void>;
  loadChildCounts: () => Promise<void>;
  subscribe: () => () => void;
}

let reloadsStarted = 0;
let reloadShown = 0;

// Every change reloads the whole list; nothing patches `tasks` locally.
export const useTasksStore = create<TasksState>((set, get) => ({
  tasks: [],
  loadedFor: null,
  filter: { date: 'today' },
  childrenByParent: {},
  childCounts: {},
  setFilter: async (filter) => {
    set({ filter });
    await get().reload();
  },
  reload: async () => {
    const filter = get().filter;
    const ticket = ++reloadsStarted;
    const tasks = await api.listTasks(filter);
    // Answers may arrive in any order: one for a filter that has since been replaced, or older
    // than the list already shown, would put a wrong or outdated list on screen.
    if (get().filter !== filter || ticket < reloadShown) return;
    reloadShown = ticket;
    set({ tasks, loadedFor: JSON.stringify(filter) });
    // The sub-task badges are decoration: the list stands without them.
    await get().loadChildCounts().catch(() => {});
  },
  // Once the change itself succeeded the action succeeds: a failed refresh afterwards must not
  // make the caller think the change was lost (and, say, create the task a second time).
  create: async (input) => {
    const task = await api.createTask(input);
    await refresh();
    return task;
  },
  update: async (id, patch) => {
    const task = await api.updateTask(id, patch);
    await refresh();
    return task;
  },
  remove: async (id) => {
    await api.deleteTask(id);
    await refresh();
  },
  complete: async (id) => {
    const known = get().tasks.find((t) => t.id === id);
    await api.completeTask(id);
    await refresh();
    playCompletionChime();
    useBurstStore.getState().burst();
    if (known) {
      void notifyDesktop('Task completed', known.title);
      void autoCheckinHabits(known.title);
    }
  },
  reorder: async (id, newPosition, day) => {
    await api.reorderTask(id, newPosition, day ?? null);
    await refresh();
  },
  loadChildren: async (parentId) => {
    const children = await api.listTaskChildren(parentId);
    set({ childrenByParent: { ...get().childrenByParent, [parentId]: children } });
  },
  loadChildCounts: async () => {
    const rows = await api.countChildren();
    const childCounts: Record<string, ChildCountEntry> = {};
    for (const [parent, total, done] of rows) childCounts[parent] = { total, done };
    set({ childCounts });
  },
  subscribe: () => {
    const reload = () => {
      get().reload().catch(() => {});
    };
    return combineSubscriptions([
      onTaskCreated(reload),
      onTaskUpdated(reload),
      onTaskDeleted(reload),
      onTasksReordered(reload),
      onRecurringSpawned(reload),
    ]);
  },
}));

export const tasksStore = useTasksStore;

function refresh(): Promise<void> {
  return useTasksStore.getState().reload().catch(() => {});
}
