import { useRef } from 'react';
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
import { markListArrived } from '../components/ui/paintedMark';
import { localDay } from '../lib/dates';
import { useBurstStore } from './burstStore';
import { autoCheckinHabits } from './habitTaskLinks';
import { dropTask, patchChildren, patchList, replaceDay, reuseTasks } from './taskListPatch';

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
  /**
   * Reads the list of a screen likely to open next, leaving the shown list as it is: that
   * screen then shows it at once, unless a task changed meanwhile.
   */
  readAhead: (filter: StoreTaskFilter) => Promise<void>;
  /** Loads the list for the current filter now. */
  reload: () => Promise<void>;
  /** Asks for a reload; every request of one burst shares a single reload. */
  requestReload: () => Promise<void>;
  create: (input: TaskCreate) => Promise<Task>;
  update: (id: string, patch: TaskPatch) => Promise<Task>;
  remove: (id: string) => Promise<void>;
  complete: (id: string) => Promise<void>;
  /** With `refresh` false the list is left as it is (another step follows). */
  reorder: (id: string, newPosition: number, day?: string | null, refresh?: boolean) => Promise<void>;
  loadChildren: (parentId: string) => Promise<void>;
  loadChildCounts: () => Promise<void>;
  /** Puts a created or changed task into the lists it belongs to. */
  applyTask: (task: Task) => void;
  /** Takes a deleted task out of every list. */
  applyDeleted: (id: string) => void;
  /** Listens to the task events; the listeners are shared by every subscriber. */
  subscribe: () => () => void;
}

/** How long a burst of events may take before its one reload starts. */
export const RELOAD_BURST_MS = 30;

let reloadsStarted = 0;
let reloadShown = 0;
let reloadsRunning = 0;

/**
 * After a row was patched, an answer read before the patch must not undo it: such answers are
 * dropped, and a list still on its way is asked for again.
 */
function patched(): void {
  taskChanges += 1;
  reloadShown = ++reloadsStarted;
  if (reloadsRunning > 0) void requestListReload();
}

/** Coalesces requests: one waiting reload, and at most one more if asked while it runs. */
function coalesced(run: () => Promise<void>): () => Promise<void> {
  let waiting: Promise<void> | null = null;
  let running: Promise<void> | null = null;
  const start = (): Promise<void> => {
    waiting = new Promise<void>((resolve) => {
      setTimeout(() => {
        waiting = null;
        running = run()
          .catch(() => {})
          .finally(() => {
            running = null;
          });
        running.then(resolve);
      }, RELOAD_BURST_MS);
    });
    return waiting;
  };
  return () => {
    if (waiting) return waiting;
    if (running) return running.then(() => waiting ?? start());
    return start();
  };
}

const requestListReload = coalesced(() => useTasksStore.getState().reload());
const requestCountsReload = coalesced(() => useTasksStore.getState().loadChildCounts());

const ISO_DAY = /^\d{4}-\d{2}-\d{2}$/;

/** How long the event of the page's own reorder may take to arrive. */
const OWN_EVENT_MS = 5000;
let ownReorders: number[] = [];

/**
 * Sends a reorder of the page's own. It refreshes its list itself (or a later step does): its
 * event is not read as someone else's, unless the call was refused.
 */
async function sendOwnReorder(id: string, newPosition: number, day: string | null): Promise<void> {
  taskChanges += 1;
  const until = Date.now() + OWN_EVENT_MS;
  ownReorders.push(until);
  try {
    await api.reorderTask(id, newPosition, day);
  } catch (e) {
    const at = ownReorders.indexOf(until);
    if (at >= 0) ownReorders.splice(at, 1);
    throw e;
  }
}

/** Whether a "tasks:reordered" event is the one a reorder of this page is waiting for. */
function ownReorderEvent(): boolean {
  const now = Date.now();
  ownReorders = ownReorders.filter((until) => until >= now);
  return ownReorders.shift() !== undefined;
}

let filterLoading: { key: string; done: Promise<void> } | null = null;

/** Task changes seen by the page: a list read before one may be out of date. */
let taskChanges = 0;
/** A list read ahead of its screen, with the day and the changes seen when it was asked for. */
let ahead: { key: string; tasks: Task[]; day: string; changes: number; at: number } | null = null;
/** How long a list read ahead may wait for its screen. */
const AHEAD_MS = 30000;
/** When a list shown from a read ahead is read again, once its screen is drawn. */
const AHEAD_CHECK_MS = 1000;

/** The list read ahead for `key`, when nothing can have changed it since. */
function takeAhead(key: string): Task[] | null {
  const a = ahead;
  if (!a || a.key !== key) return null;
  ahead = null;
  return a.changes === taskChanges && a.day === localDay() && Date.now() - a.at < AHEAD_MS ? a.tasks : null;
}
/** How long a list just read counts as fresh for a screen asking for it again. */
const FRESH_MS = 2000;
let lastLoad: { key: string; at: number } | null = null;

function countsOf(rows: Array<[string, number, number]>): Record<string, ChildCountEntry> {
  const childCounts: Record<string, ChildCountEntry> = {};
  for (const [parent, total, done] of rows) childCounts[parent] = { total, done };
  return childCounts;
}

let countsAsked = 0;
let countsShown = 0;

/** Sub-task counts with their place in the order they were asked for; null when they failed. */
function askChildCounts(): Promise<{ ticket: number; counts: Record<string, ChildCountEntry> } | null> {
  const ticket = ++countsAsked;
  return api.countChildren().then(
    (rows) => ({ ticket, counts: countsOf(rows) }),
    () => null,
  );
}

/** Whether counts asked for as `ticket` are the newest answered yet (and may be shown). */
function newestCounts(ticket: number): boolean {
  if (ticket < countsShown) return false;
  countsShown = ticket;
  return true;
}

/** Shows counts that came on their own, unless newer ones are already shown. */
function showCounts(answer: Awaited<ReturnType<typeof askChildCounts>>): void {
  if (answer && newestCounts(answer.ticket)) useTasksStore.setState({ childCounts: answer.counts });
}

const LATE = Symbol('late');
/** Settles on the next task: whatever came with the list has been delivered by then. */
const nextTask = () => new Promise<typeof LATE>((resolve) => setTimeout(() => resolve(LATE), 0));

let listeners: (() => void) | null = null;
let subscribers = 0;

// Events and answers patch the rows they carry; only what the page cannot place itself (an
// order change, a list limited per project, an event without its task) reloads.
export const useTasksStore = create<TasksState>((set, get) => ({
  tasks: [],
  loadedFor: null,
  filter: { date: 'today' },
  childrenByParent: {},
  childCounts: {},
  setFilter: (filter) => {
    const key = JSON.stringify(filter);
    // The same list asked for again while it is on its way, or just after it came (at start-up
    // and then by the screen that shows it), shares that load instead of reading it again; the
    // events keep a loaded list current.
    if (JSON.stringify(get().filter) === key) {
      if (filterLoading && filterLoading.key === key) return filterLoading.done;
      if (lastLoad && lastLoad.key === key && get().loadedFor === key && Date.now() - lastLoad.at < FRESH_MS) return Promise.resolve();
    }
    const early = takeAhead(key);
    if (early) {
      // Answers asked for before this one must not replace it.
      reloadShown = ++reloadsStarted;
      lastLoad = { key, at: Date.now() };
      set({ filter, tasks: early, loadedFor: key });
      markListArrived();
      // Anything the events could not tell (a project archived meanwhile) is caught by one more read.
      setTimeout(() => {
        if (get().filter === filter) get().reload().catch(() => {});
      }, AHEAD_CHECK_MS);
      return Promise.resolve();
    }
    set({ filter });
    const done = get().reload();
    const loading = { key, done };
    filterLoading = loading;
    const clear = () => {
      if (filterLoading === loading) filterLoading = null;
    };
    done.then(clear, clear);
    return done;
  },
  readAhead: async (filter) => {
    const key = JSON.stringify(filter);
    const asked = { day: localDay(), changes: taskChanges };
    try {
      const tasks = await api.listTasks(filter);
      ahead = { key, tasks, ...asked, at: Date.now() };
    } catch {
      // The screen reads its list itself.
    }
  },
  reload: async () => {
    const filter = get().filter;
    const ticket = ++reloadsStarted;
    reloadsRunning += 1;
    let tasks: Task[];
    // The sub-task badges are asked for beside the list and mostly come in with it, so the list
    // is drawn once. They are decoration: the list does not wait for late ones, which follow.
    const list = api.listTasks(filter);
    const counts = askChildCounts();
    let early: Awaited<typeof counts> | typeof LATE;
    try {
      tasks = await list;
      markListArrived();
      early = await Promise.race([counts, nextTask()]);
    } finally {
      reloadsRunning -= 1;
    }
    if (early === LATE) void counts.then(showCounts);
    // Answers may arrive in any order: one for a filter that has since been replaced, or older
    // than the list already shown, would put a wrong or outdated list on screen.
    if (get().filter !== filter || ticket < reloadShown) return;
    const childCounts = early !== LATE && early && newestCounts(early.ticket) ? early.counts : null;
    reloadShown = ticket;
    const loadedFor = JSON.stringify(filter);
    lastLoad = { key: loadedFor, at: Date.now() };
    // Unchanged rows keep their objects: screens compare them by identity, and a list read
    // again unchanged draws nothing.
    const s = get();
    if (s.loadedFor === loadedFor) tasks = reuseTasks(s.tasks, tasks) as Task[];
    set(childCounts ? { tasks, loadedFor, childCounts } : { tasks, loadedFor });
  },
  requestReload: () => {
    taskChanges += 1;
    return requestListReload();
  },
  // Once the change itself succeeded the action succeeds: the answer is put into the list
  // straight away, and the event that follows changes nothing more.
  create: async (input) => {
    const task = await api.createTask(input);
    get().applyTask(task);
    return task;
  },
  update: async (id, patch) => {
    const task = await api.updateTask(id, patch);
    get().applyTask(task);
    return task;
  },
  remove: async (id) => {
    await api.deleteTask(id);
    get().applyDeleted(id);
  },
  complete: async (id) => {
    const known = get().tasks.find((t) => t.id === id);
    const done = await api.completeTask(id);
    if (done && typeof done === 'object') get().applyTask(done);
    playCompletionChime();
    useBurstStore.getState().burst();
    if (known) {
      void notifyDesktop('Task completed', known.title);
      void autoCheckinHabits(known.title);
    }
  },
  // A reorder renumbers a whole day. A list of every day reads just that day again and merges
  // it in (a long list read whole costs far more); any other list is read again, once for the
  // call and its event.
  reorder: async (id, newPosition, day, refresh = true) => {
    const filter = get().filter;
    if (!refresh) return sendOwnReorder(id, newPosition, day ?? null);
    const dayOnly = typeof day === 'string' && ISO_DAY.test(day) && filter.date == null && filter.limit_per_project == null;
    if (!dayOnly) {
      await api.reorderTask(id, newPosition, day ?? null);
      await get().requestReload();
      return;
    }
    await sendOwnReorder(id, newPosition, day);
    let rows: Task[];
    try {
      rows = await api.listTasks({ ...filter, date: day });
    } catch {
      await get().requestReload();
      return;
    }
    const s = get();
    // A list replaced meanwhile, or one still loading, is left to its own answer.
    if (s.filter !== filter || s.loadedFor !== JSON.stringify(filter)) return;
    set({ tasks: replaceDay(s.tasks, day, rows, id) });
    patched();
  },
  loadChildren: async (parentId) => {
    const children = await api.listTaskChildren(parentId);
    set({ childrenByParent: { ...get().childrenByParent, [parentId]: children } });
  },
  loadChildCounts: async () => showCounts(await askChildCounts()),
  applyTask: (task) => {
    taskChanges += 1;
    const s = get();
    const before = s.childrenByParent;
    const wasChild = Object.values(before).some((rows) => rows.some((t) => t.id === task.id));
    const childrenByParent = patchChildren(before, task);
    // A list still loading for another filter is left to its reload.
    const current = s.loadedFor === JSON.stringify(s.filter);
    const list = current ? patchList(s.tasks, task, s.filter, localDay()) : s.tasks;
    if (list === null) void get().requestReload();
    const changes: Partial<TasksState> = {};
    if (list !== null && list !== s.tasks) changes.tasks = list as Task[];
    if (childrenByParent !== before) changes.childrenByParent = childrenByParent;
    if (changes.tasks || changes.childrenByParent) set(changes);
    if (changes.tasks) patched();
    if (task.parent_task_id !== null || wasChild) void requestCountsReload();
  },
  applyDeleted: (id) => {
    taskChanges += 1;
    const s = get();
    const dropped = dropTask(s.tasks, s.childrenByParent, id);
    const changes: Partial<TasksState> = {};
    if (dropped.list !== s.tasks) changes.tasks = dropped.list as Task[];
    if (dropped.children !== s.childrenByParent) changes.childrenByParent = dropped.children;
    if (id in s.childCounts) {
      const childCounts = { ...s.childCounts };
      delete childCounts[id];
      changes.childCounts = childCounts;
    }
    if (Object.keys(changes).length > 0) set(changes);
    if (changes.tasks) patched();
    if (s.filter.limit_per_project != null) void get().requestReload();
    if (dropped.wasChild) void requestCountsReload();
  },
  subscribe: () => {
    subscribers += 1;
    if (!listeners) {
      const store = () => useTasksStore.getState();
      listeners = combineSubscriptions([
        // Some senders announce a creation without the task (several made at once).
        onTaskCreated((task) => (task && typeof task === 'object' ? store().applyTask(task) : void store().requestReload())),
        onTaskUpdated((task) => (task && typeof task === 'object' ? store().applyTask(task) : void store().requestReload())),
        onTaskDeleted((id) => (typeof id === 'string' ? store().applyDeleted(id) : void store().requestReload())),
        onTasksReordered(() => void (ownReorderEvent() || store().requestReload())),
        // The spawner's new tasks: ids from a requested run, nothing from the nightly one.
        onRecurringSpawned(() => void store().requestReload()),
      ]);
    }
    let ended = false;
    return () => {
      if (ended) return;
      ended = true;
      subscribers -= 1;
      if (subscribers === 0 && listeners) {
        listeners();
        listeners = null;
      }
    };
  },
}));

export const tasksStore = useTasksStore;

const NO_TASKS: Task[] = [];

/**
 * The list a screen asked for (`key` is its filter as JSON text) and whether the store holds it.
 * Once another screen's list comes in, the screen being left keeps its own last list until it
 * is gone: it neither blanks for a frame nor draws again for a list it does not show.
 */
export function useOwnTasks(key: string): { tasks: Task[]; ours: boolean } {
  const current = useTasksStore((s) => (s.loadedFor === key ? s.tasks : null));
  const last = useRef<{ key: string; tasks: Task[] } | null>(null);
  if (current) last.current = { key, tasks: current };
  const kept = last.current?.key === key ? last.current.tasks : null;
  return { tasks: kept ?? NO_TASKS, ours: kept !== null };
}
