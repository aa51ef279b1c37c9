import { useLayoutEffect, useRef } from 'react';
import { create } from 'zustand';
import { playCompletionChime } from './chime';
import { errorMessage } from '../api/bridge';
import { api } from '../api/client';
import {
  combineSubscriptions,
  onRecurringSpawned,
  onTaskCreated,
  onTaskDeleted,
  onTaskUpdated,
  onTasksReordered,
} from '../api/events';
import { ignored, ignoreFailure } from '../api/ignored';
import { notifyDesktop } from '../api/notify';
import type { Task, TaskCreate, TaskFilter, TaskPatch } from '../api/types';
import { markListArrived } from '../lib/paintedMark';
import { localDay } from '../lib/dates';
import { afterPaint, calmMoment, idleMoment } from '../lib/pageCalm';
import { useBurstStore } from './burstStore';
import { pushToast, useToastStore } from './toastStore';
import { autoCheckinHabits } from './habitTaskLinks';
import { ListFreshness } from './listFreshness';
import { coalesced } from './listLoader';
import { PagedList, type FirstRead } from './pagedList';
import { ReadLater } from './readLater';
import { sharedListeners } from './sharedListeners';
import { replaceDay, reuseTasks, sameTask, taskApplied, taskDropped, type HeldPatch } from './taskListPatch';

/**
 * Screens may add members of their own; the back end ignores them. `paged`: a long list whose
 * first rows are shown before the rest is read, a page at a time while the page is idle.
 * `firstPerProject` (with `paged`): the rows first shown are each project's first ones, this
 * many of each, and each project's count comes with them (`listCounts`) until the list is whole.
 */
export type StoreTaskFilter = TaskFilter & { paged?: boolean; firstPerProject?: number } & Record<string, unknown>;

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
  /** The last read of the list for `for` (a filter's JSON text) failed, saying `message`. */
  readFailed: { for: string; message: string } | null;
  /**
   * How many rows of the list for `for` each project has, while that list, read first a few per
   * project, is not yet whole; null otherwise (the rows held are then all there are).
   */
  listCounts: { for: string; byProject: Record<string, number> } | null;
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
  /**
   * A screen shows the list of `filter` until the answer is called (it is left): the rest of a
   * paged list is read only while a screen shows it.
   */
  show: (filter: StoreTaskFilter) => () => void;
}

export { RELOAD_BURST_MS } from './listLoader';
export { FIRST_PAGE, NEXT_PAGE } from './pagedList';
export { SCROLL_CALM_MS } from '../lib/pageCalm';

/** When a list shown from a read ahead is read again, once its screen is drawn. */
const AHEAD_CHECK_MS = 1000;

/** What the back end is asked for: the filter without the store's own members. */
function backEndFilter(filter: StoreTaskFilter): TaskFilter {
  const { paged: _paged, firstPerProject: _first, ...rest } = filter;
  return rest;
}

const keptAsItWas = ignored('tasks', 'the list stays as it was until the next change');
const listReload = coalesced(() => useTasksStore.getState().reload(), keptAsItWas);
const countsReload = coalesced(() => useTasksStore.getState().loadChildCounts(), keptAsItWas);

/**
 * How fresh the store's lists are (./listFreshness.ts): lists and sub-task counts take tickets of
 * their own, and a list read before a change is not reused.
 */
export const taskListFreshness = new ListFreshness<Task>({ now: () => Date.now(), today: localDay });
const fresh = taskListFreshness;

/** The long lists read a page at a time (`paged`), with each project's count beside them. */
const paged: PagedList<Task, StoreTaskFilter> = new PagedList({
  key: (filter) => JSON.stringify(filter),
  readPage: (filter, offset, limit) => api.listTasksPage(backEndFilter(filter), offset, limit),
  readFirstPerProject: (filter, perProject) => api.listTasks({ ...backEndFilter(filter), limit_per_project: perProject }),
  countByProject: (filter) => api.countTasksByProject(backEndFilter(filter)).then((rows) => Object.fromEntries(rows)),
  shown: () => {
    const s = useTasksStore.getState();
    return { filter: s.filter, rows: s.tasks, counts: s.listCounts };
  },
  put: ({ rows, counts }) =>
    useTasksStore.setState({ ...(rows ? { tasks: rows } : null), ...(counts !== undefined ? { listCounts: counts } : null) }),
  changes: () => fresh.changes,
  readWhole: () => useTasksStore.getState().reload(),
  idle: idleMoment,
  calm: calmMoment,
  reuse: (prev, next) => reuseTasks(prev, next) as Task[],
  same: sameTask,
  letGo: (why, e) => ignoreFailure('tasks', why, e),
});

/** A task changed: lists read before now are out of date, and so may be the counts beside one not yet whole. */
function changed(): void {
  fresh.changed();
  paged.changed();
}

/** A row was patched: an answer read before must not undo it, and a list still on its way is asked for again. */
function patched(): void {
  if (fresh.patched()) void listReload.request();
}

/** Forgets every record kept beside the store's state: a page starting afresh, or the next test. */
export function resetTasksStoreForTests(): void {
  fresh.reset();
  paged.reset();
  readBehind.cancel();
  listReload.reset();
  countsReload.reset();
  completingHere.clear();
}

const ISO_DAY = /^\d{4}-\d{2}-\d{2}$/;

/**
 * Sends a reorder of the page's own. It refreshes its list itself (or a later step does): its
 * event is not read as someone else's, unless the call was refused.
 */
async function sendOwnReorder(id: string, newPosition: number, day: string | null): Promise<void> {
  const mark = fresh.ownChangeSent();
  try {
    await api.reorderTask(id, newPosition, day);
  } catch (e) {
    fresh.ownChangeRefused(mark);
    throw e;
  }
}

function countsOf(rows: Array<[string, number, number]>): Record<string, ChildCountEntry> {
  const childCounts: Record<string, ChildCountEntry> = {};
  for (const [parent, total, done] of rows) childCounts[parent] = { total, done };
  return childCounts;
}

/** Sub-task counts with their place in the order they were asked for; null when they failed. */
function askChildCounts(): Promise<{ ticket: number; counts: Record<string, ChildCountEntry> } | null> {
  const ticket = fresh.askCounts();
  return api.countChildren().then(
    (rows) => ({ ticket, counts: countsOf(rows) }),
    (e: unknown) => {
      ignoreFailure('tasks', 'the sub-task badges stay as they were', e);
      return null;
    },
  );
}

/** Shows counts that came on their own, unless newer ones are already shown. */
function showCounts(answer: Awaited<ReturnType<typeof askChildCounts>>): void {
  if (answer && fresh.newestCounts(answer.ticket)) useTasksStore.setState({ childCounts: answer.counts });
}

const LATE = Symbol('late');
/** Settles on the next task: whatever came with the list has been delivered by then. */
const nextTask = () => new Promise<typeof LATE>((resolve) => setTimeout(() => resolve(LATE), 0));

/**
 * Anything the events could not tell (a project archived meanwhile) is caught by one more read of
 * a list shown without reading it (read ahead, or kept in the page), a moment later. Asks for the
 * same list meanwhile (the navigation and the screen's mount) share that read.
 */
const readBehind = new ReadLater<StoreTaskFilter>(AHEAD_CHECK_MS, (filter) => {
  const s = useTasksStore.getState();
  if (s.filter === filter) s.reload().catch(ignored('tasks', 'the list shown stays as it is'));
});

/**
 * Tasks this page is completing: shown done at the click, their answer not yet drawn. The back
 * end's event for one carries the row the answer brings too (its completion time the back end's
 * own), and drawn before the click's frame it would hold that frame back.
 */
const completingHere = new Map<string, object>();

/** A completion the user made here: the chime, the burst, the desktop notice and a toast to undo it. */
function tellCompleted(id: string, known: Task | undefined, done: Task | null): void {
  playCompletionChime();
  useBurstStore.getState().burst();
  if (known) {
    void notifyDesktop('Task completed', known.title);
    void autoCheckinHabits(known.title);
  }
  // Undone as a done task is reopened by hand: its status is set back (its completion time stays).
  const before = known && known.status !== 'done' ? known.status : 'todo';
  const title = known?.title ?? (done && typeof done === 'object' ? done.title : undefined);
  useToastStore.getState().push({
    title: 'Task completed',
    ...(title ? { description: title } : {}),
    action: {
      label: 'Undo',
      onClick: () => {
        useTasksStore
          .getState()
          .update(id, { status: before })
          .catch((e) => pushToast('Undo failed', errorMessage(e)));
      },
    },
  });
}

/** The task events, heard once however many screens subscribe. */
const subscribeTasks = sharedListeners(() => {
  const store = () => useTasksStore.getState();
  return combineSubscriptions([
    // Some senders announce a creation without the task (several made at once).
    onTaskCreated((task) => (task && typeof task === 'object' ? store().applyTask(task) : void store().requestReload())),
    onTaskUpdated((task) => {
      if (!task || typeof task !== 'object') return void store().requestReload();
      // A completion of this page's own brings its row with its answer, after the click's frame.
      if (task.status === 'done' && completingHere.has(task.id)) return;
      store().applyTask(task);
    }),
    onTaskDeleted((id) => (typeof id === 'string' ? store().applyDeleted(id) : void store().requestReload())),
    onTasksReordered(() => void (fresh.ownChangeEvent() || store().requestReload())),
    // The spawner's new tasks: ids from a requested run, nothing from the nightly one.
    onRecurringSpawned(() => void store().requestReload()),
  ]);
});

// Events and answers patch the rows they carry; only what the page cannot place itself (an
// order change, a list limited per project, an event without its task) reloads.
export const useTasksStore = create<TasksState>((set, get) => {
  /** Sets what a patch changed and asks for what it could not place. */
  const applyPatch = (patch: HeldPatch) => {
    if (Object.keys(patch.changes).length > 0) set(patch.changes);
    if (patch.changes.tasks) patched();
    if (patch.reload) void get().requestReload();
    if (patch.recount) void countsReload.request();
  };
  return {
    tasks: [],
    loadedFor: null,
    filter: { date: 'today' },
    childrenByParent: {},
    childCounts: {},
    readFailed: null,
    listCounts: null,
    setFilter: (filter) => {
      const key = JSON.stringify(filter);
      // The same list asked for again while it is on its way, or just after it came (at start-up
      // and then by the screen that shows it), shares that load instead of reading it again; the
      // events keep a loaded list current.
      if (JSON.stringify(get().filter) === key) {
        if (fresh.filterLoading && fresh.filterLoading.key === key) return fresh.filterLoading.done;
        if (get().loadedFor === key && fresh.justLoaded(key)) return Promise.resolve();
        // A long list already in the page, which the events have kept current, serves its screen's
        // return at once: reading it whole first held that screen back by the whole read (about
        // 140 ms at 20,000 tasks). One more read behind it catches what the events could not tell.
        if (filter.paged === true && get().loadedFor === key) {
          readBehind.ask(get().filter);
          return Promise.resolve();
        }
      }
      const early = fresh.takeAhead(key);
      if (early) {
        // Answers asked for before this one must not replace it.
        fresh.shownNow();
        fresh.loaded(key);
        set({ filter, tasks: early, loadedFor: key, readFailed: null });
        markListArrived();
        readBehind.ask(filter);
        return Promise.resolve();
      }
      set({ filter });
      const done = get().reload();
      const loading = { key, done };
      fresh.filterLoading = loading;
      const clear = () => {
        if (fresh.filterLoading === loading) fresh.filterLoading = null;
      };
      done.then(clear, clear);
      return done;
    },
    readAhead: async (filter) => {
      const asked = fresh.askedNow();
      try {
        fresh.keepAhead(JSON.stringify(filter), await api.listTasks(filter), asked);
      } catch (e) {
        ignoreFailure('tasks', 'the screen reads its list itself', e);
      }
    },
    reload: async () => {
      const filter = get().filter;
      const key = JSON.stringify(filter);
      const ticket = fresh.askList();
      // A paged list seen for the first time shows its first rows at once; once shown it is read
      // whole again, so a reload never shortens what is on screen.
      const perProject = typeof filter.firstPerProject === 'number' ? filter.firstPerProject : null;
      const first = filter.paged === true && get().loadedFor !== key ? paged.askFirst(filter, perProject) : null;
      const list = first ? first.rows : api.listTasks(backEndFilter(filter));
      // The sub-task badges are asked for beside the list and mostly come in with it, so the list
      // is drawn once. They are decoration: the list does not wait for late ones, which follow.
      const counts = askChildCounts();
      let tasks: Task[];
      let early: Awaited<typeof counts> | typeof LATE;
      let counted: Awaited<FirstRead<Task>['counted']> = null;
      try {
        tasks = await list;
        if (first?.counted) counted = await first.counted;
        markListArrived();
        early = await Promise.race([counts, nextTask()]);
      } catch (e) {
        // The screen says the read failed, rather than showing the list as empty.
        if (get().filter === filter && !fresh.lists.behind(ticket)) set({ readFailed: { for: key, message: errorMessage(e) } });
        throw e;
      } finally {
        fresh.listAnswered();
      }
      if (early === LATE) void counts.then(showCounts);
      // Answers may arrive in any order: one for a filter that has since been replaced, or older
      // than the list already shown, would put a wrong or outdated list on screen.
      if (get().filter !== filter || !fresh.newestList(ticket)) return;
      const childCounts = early !== LATE && early && fresh.newestCounts(early.ticket) ? early.counts : null;
      fresh.loaded(key);
      // Unchanged rows keep their objects: screens compare them by identity, and a list read
      // again unchanged draws nothing.
      const s = get();
      if (s.loadedFor === key) tasks = reuseTasks(s.tasks, tasks) as Task[];
      const { counts: listCounts } = paged.listed(filter, tasks, first && { perProject: first.perProject, counted });
      set({ tasks, loadedFor: key, readFailed: null, ...(childCounts ? { childCounts } : null), ...(listCounts !== undefined ? { listCounts } : null) });
      paged.readRest();
    },
    requestReload: () => {
      changed();
      return listReload.request();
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
      const s = get();
      const known = s.tasks.find((t) => t.id === id) ?? Object.values(s.childrenByParent).flat().find((t) => t.id === id);
      // The row shows done at the click; the answer then puts in what the back end made of it, and a
      // refusal puts the task back as it was.
      if (known && known.status !== 'done') get().applyTask({ ...known, status: 'done', completed_at: new Date().toISOString() });
      let done: Task | null;
      const mark = {};
      if (known) completingHere.set(id, mark);
      try {
        done = await api.completeTask(id);
        // The click's frame is drawn first; the answer's row, the chime, the burst and the toast
        // follow it instead of holding it back.
        if (known) await afterPaint();
      } catch (e) {
        if (completingHere.get(id) === mark) completingHere.delete(id);
        if (known && known.status !== 'done') get().applyTask(known);
        throw e;
      }
      // A second click on the same task while this one waited tells the user once, with its own answer.
      if (known && completingHere.get(id) !== mark) return;
      completingHere.delete(id);
      if (done && typeof done === 'object') get().applyTask(done);
      tellCompleted(id, known, done);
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
      changed();
      applyPatch(taskApplied(get(), task, localDay()));
    },
    applyDeleted: (id) => {
      changed();
      applyPatch(taskDropped(get(), id));
    },
    subscribe: subscribeTasks,
    show: (filter) => paged.screens.show(JSON.stringify(filter)),
  };
});

export const tasksStore = useTasksStore;

const NO_TASKS: Task[] = [];

/** Why the list for `key` could not be read, while no read of it has succeeded since; else null. */
export function useTasksReadFailure(key: string): string | null {
  return useTasksStore((s) => (s.readFailed?.for === key ? s.readFailed.message : null));
}

/**
 * The list a screen asked for (`key` is its filter as JSON text) and whether the store holds it.
 * Once another screen's list comes in, the screen being left keeps its own last list until it
 * is gone: it neither blanks for a frame nor draws again for a list it does not show. The
 * screen shows that list while it is mounted.
 */
export function useOwnTasks(key: string): { tasks: Task[]; ours: boolean } {
  useLayoutEffect(() => paged.screens.show(key), [key]);
  const last = useRef<{ key: string; tasks: Task[] } | null>(null);
  // Another screen's list selects the kept one: the screen being left is not drawn again for it.
  const current = useTasksStore((s) => (s.loadedFor === key ? s.tasks : last.current?.key === key ? last.current.tasks : null));
  if (current) last.current = { key, tasks: current };
  const kept = last.current?.key === key ? last.current.tasks : null;
  return { tasks: kept ?? NO_TASKS, ours: kept !== null };
}
