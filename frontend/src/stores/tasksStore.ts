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
import { coalesced, GrowingList, ReadAhead, Tickets } from './listLoader';
import { OwnEvents } from './ownEvents';
import { ReadLater } from './readLater';
import { sharedListeners } from './sharedListeners';
import { ShownLists } from './shownLists';
import { dropTask, patchChildren, patchList, replaceDay, reuseTasks, sameTask } from './taskListPatch';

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
/** How long the event of the page's own reorder may take to arrive. */
const OWN_EVENT_MS = 5000;
/** How long a list read ahead may wait for its screen. */
const AHEAD_MS = 30000;
/** When a list shown from a read ahead is read again, once its screen is drawn. */
const AHEAD_CHECK_MS = 1000;
/** How long a list just read counts as fresh for a screen asking for it again. */
const FRESH_MS = 2000;

/** The rows a paged list is first shown with: more than a tall window holds. */
export const FIRST_PAGE = 100;
/** The rows of each later page: few enough to be read and drawn within a frame or two. */
export const NEXT_PAGE = 500;

export { SCROLL_CALM_MS } from '../lib/pageCalm';

/** What the back end is asked for: the filter without the store's own members. */
function backEndFilter(filter: StoreTaskFilter): TaskFilter {
  const { paged: _paged, firstPerProject: _first, ...rest } = filter;
  return rest;
}

const keptAsItWas = ignored('tasks', 'the list stays as it was until the next change');
const listReload = coalesced(() => useTasksStore.getState().reload(), keptAsItWas);
const countsReload = coalesced(() => useTasksStore.getState().loadChildCounts(), keptAsItWas);
const projectsRecount = coalesced(() => recountProjects(), keptAsItWas);

/** A list read ahead, with the day and the count of changes it was asked for at. */
interface Ahead {
  tasks: Task[];
  day: string;
  changes: number;
}

/**
 * How fresh the store's lists are, over the list loader's rules (./listLoader.ts): lists and
 * sub-task counts take tickets of their own; and a list read before a change is not reused:
 * every change the page learns of is counted, and a list read ahead (or one just loaded) serves
 * a screen only while the count is unchanged.
 */
export const taskListFreshness = {
  lists: new Tickets(),
  listsRunning: 0,
  /** Task changes seen by the page: a list read before one may be out of date. */
  changes: 0,
  counts: new Tickets(),
  projectCounts: new Tickets(),
  /** The page's own reorders whose event has not come yet. */
  ownReorders: new OwnEvents(OWN_EVENT_MS),
  filterLoading: null as { key: string; done: Promise<void> } | null,
  ahead: new ReadAhead<Ahead>(AHEAD_MS),
  lastLoad: null as { key: string; at: number } | null,

  /** A task changed: lists read before now are out of date. */
  changed(): void {
    this.changes += 1;
    // The counts shown beside a list not yet whole may have changed with it.
    if (partial?.seeds) void projectsRecount.request();
  },
  /** A list read starts; answers `ticket`, for `listAnswered` and `newestList`. */
  askList(): number {
    this.listsRunning += 1;
    return this.lists.ask();
  },
  listAnswered(): void {
    this.listsRunning -= 1;
  },
  /** Whether the list asked for as `ticket` may be shown (and, if so, it is the newest shown). */
  newestList(ticket: number): boolean {
    return this.lists.admit(ticket);
  },
  /** The list shown is newer than every answer still on its way. */
  shownNow(): void {
    this.lists.supersede();
  },
  /**
   * After a row was patched, an answer read before the patch must not undo it: such answers are
   * dropped, and a list still on its way is asked for again.
   */
  patched(): void {
    this.changes += 1;
    this.shownNow();
    if (this.listsRunning > 0) void listReload.request();
  },
  /** A reorder of the page's own is sent; its event is not someone else's. */
  ownReorderSent(): number {
    this.changes += 1;
    return this.ownReorders.sent();
  },
  /** The reorder sent as `until` was refused: no event will come for it. */
  ownReorderRefused(until: number): void {
    this.ownReorders.refused(until);
  },
  /** Whether a "tasks:reordered" event is the one a reorder of this page is waiting for. */
  ownReorderEvent(): boolean {
    return this.ownReorders.heard();
  },
  /** Keeps a list read ahead, counted against the changes seen when it was asked for. */
  keepAhead(key: string, tasks: Task[], asked: { day: string; changes: number }): void {
    this.ahead.keep(key, { tasks, ...asked });
  },
  /** The list read ahead for `key`, when nothing can have changed it since. */
  takeAhead(key: string): Task[] | null {
    const a = this.ahead.take(key);
    return a && a.changes === this.changes && a.day === localDay() ? a.tasks : null;
  },
  loaded(key: string): void {
    this.lastLoad = { key, at: Date.now() };
  },
  /** Whether the list for `key` came just now, so a screen asking again may take it as it is. */
  justLoaded(key: string): boolean {
    return this.lastLoad !== null && this.lastLoad.key === key && Date.now() - this.lastLoad.at < FRESH_MS;
  },
  askCounts(): number {
    return this.counts.ask();
  },
  /** Whether counts asked for as `ticket` are the newest answered yet (and may be shown). */
  newestCounts(ticket: number): boolean {
    return this.counts.admit(ticket);
  },
  /** Forgets everything: a page starting afresh, or the next test. */
  reset(): void {
    this.lists.reset();
    this.listsRunning = 0;
    this.changes = 0;
    this.counts.reset();
    this.projectCounts.reset();
    this.ownReorders.reset();
    this.filterLoading = null;
    this.ahead.drop();
    this.lastLoad = null;
    partial = null;
    readBehind.cancel();
    screens.wake();
    listReload.reset();
    countsReload.reset();
    projectsRecount.reset();
  },
};

const fresh = taskListFreshness;

/**
 * A paged list shown in part, while the rest is being read: its filter, the rows shown and the
 * rows read so far (the shown ones first). A list first read a few per project (`seeds`, by id)
 * reads its pages from its first row: the rows shown are then the pages read so far and, after
 * them, the first ones of each project not read yet.
 */
let partial: { filter: StoreTaskFilter; tasks: Task[]; list: GrowingList<Task>; seeds: Map<string, Task> | null } | null = null;

/**
 * The pages read so far with the first rows of each project that they do not hold yet. The pages
 * are the list's start and the seeds in list order, so the rows stay in list order; a seed a page
 * brings again keeps its object, so its card is neither doubled nor drawn again.
 */
function withSeeds(read: readonly Task[], seeds: Map<string, Task>, whole: boolean): Task[] {
  const seen = new Set<string>();
  const out = read.map((t) => {
    seen.add(t.id);
    const seed = seeds.get(t.id);
    return seed && sameTask(seed, t) ? seed : t;
  });
  // Once the pages are the whole list, a seed they do not hold is no longer in it.
  if (!whole) for (const [id, t] of seeds) if (!seen.has(id)) out.push(t);
  return out;
}

/** Whether a list read a few per project may hold fewer rows than there are: some project filled its share. */
function seedsCut(rows: readonly Task[], perProject: number): boolean {
  const n = new Map<string, number>();
  for (const t of rows) {
    const k = (n.get(t.project_id) ?? 0) + 1;
    if (k >= perProject) return true;
    n.set(t.project_id, k);
  }
  return false;
}

/** Each project's count of the rows of `filter`, with its place in the order asked; null when it failed. */
function askProjectCounts(filter: StoreTaskFilter): Promise<{ ticket: number; byProject: Record<string, number> } | null> {
  const ticket = fresh.projectCounts.ask();
  return api
    .countTasksByProject(backEndFilter(filter))
    .then((rows) => ({ ticket, byProject: Object.fromEntries(rows) }))
    .catch((e: unknown) => {
      ignoreFailure('tasks', 'the columns count the rows they hold', e);
      return null;
    });
}

/** Counts the projects' rows again for a list still being read whole, after a change. */
async function recountProjects(): Promise<void> {
  const shown = partial;
  if (!shown?.seeds) return;
  const answer = await askProjectCounts(shown.filter);
  const key = JSON.stringify(shown.filter);
  // The list may have become whole meanwhile: its counts are then its rows.
  if (!answer || partial?.filter !== shown.filter || useTasksStore.getState().listCounts?.for !== key) return;
  if (fresh.projectCounts.admit(answer.ticket)) useTasksStore.setState({ listCounts: { for: key, byProject: answer.byProject } });
}

/** The store's counts once the list for `key` is whole: none for it. */
function wholeCounts(s: TasksState, key: string): Pick<TasksState, 'listCounts'> | null {
  return s.listCounts?.for === key ? { listCounts: null } : null;
}

/** The lists screens show, by filter as JSON text. */
const screens = new ShownLists();

/** How many times a paged list is read again in pages after a change, before it is read whole. */
const PAGED_REREADS = 3;

/**
 * Reads the rest of a paged list a page at a time, each in an idle moment, and shows what has
 * come whenever it has doubled since it was last shown, and once it is whole: each showing lays
 * out and draws the whole list again, and at 20,000 tasks one per page left tens of MiB the
 * page's collector did not take back for minutes. A change to the list meanwhile may have moved
 * rows across pages: the list is then read again from its first row, still a page at a time
 * (read whole, its decoding and drawing would hold one frame far too long), and shown once it is
 * whole; the rows shown meanwhile are kept current by the changes themselves. No page is read
 * while no screen shows the list: the screen opened instead has the page's time to itself.
 */
async function readRest(filter: StoreTaskFilter): Promise<void> {
  let changes = fresh.changes;
  /** The list read again from its start, while it is not yet whole. */
  let again: Task[] | null = null;
  let rereads = 0;
  for (;;) {
    const shown = partial;
    if (!shown || shown.filter !== filter) return;
    await idleMoment();
    // Its screen was left: the next screen's first visit has the page to itself. The rows
    // already read stay, and the changes meanwhile are caught as below once it goes on.
    if (!screens.has(JSON.stringify(filter))) {
      await screens.woken();
      continue;
    }
    let page: Task[] | null;
    try {
      page = await api.listTasksPage(backEndFilter(filter), again ? again.length : shown.list.read.length, NEXT_PAGE);
    } catch (e) {
      ignoreFailure('tasks', 'the list is read whole instead', e);
      page = null;
    }
    // A scroll that started while the page was on its way has the frames first.
    await calmMoment();
    const s = useTasksStore.getState();
    if (partial !== shown || s.filter !== filter) return;
    const changed = fresh.changes !== changes || (again === null && s.tasks !== shown.tasks);
    if (page === null || (changed && ++rereads > PAGED_REREADS)) {
      partial = null;
      await s.reload();
      return;
    }
    if (changed) {
      // The page just read may be out of date too.
      changes = fresh.changes;
      again = [];
      continue;
    }
    const key = JSON.stringify(filter);
    if (again) {
      again.push(...page);
      if (page.length < NEXT_PAGE) {
        partial = null;
        useTasksStore.setState({ tasks: reuseTasks(s.tasks, again) as Task[], ...wholeCounts(s, key) });
        return;
      }
      continue;
    }
    const whole = page.length < NEXT_PAGE;
    const read = shown.list.add(page, whole);
    if (whole) partial = null;
    const tasks = read && shown.seeds ? withSeeds(read, shown.seeds, whole) : read;
    const counts = whole ? wholeCounts(s, key) : null;
    if (tasks !== null && tasks !== shown.tasks) {
      shown.tasks = tasks;
      useTasksStore.setState({ tasks, ...counts });
    } else if (counts) useTasksStore.setState(counts);
  }
}
const ISO_DAY = /^\d{4}-\d{2}-\d{2}$/;

/**
 * Sends a reorder of the page's own. It refreshes its list itself (or a later step does): its
 * event is not read as someone else's, unless the call was refused.
 */
async function sendOwnReorder(id: string, newPosition: number, day: string | null): Promise<void> {
  const until = fresh.ownReorderSent();
  try {
    await api.reorderTask(id, newPosition, day);
  } catch (e) {
    fresh.ownReorderRefused(until);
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

/** Tests only: a completion still waiting for its frame when its test ended is let go. */
export function resetCompletionsForTests(): void {
  completingHere.clear();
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
    onTasksReordered(() => void (fresh.ownReorderEvent() || store().requestReload())),
    // The spawner's new tasks: ids from a requested run, nothing from the nightly one.
    onRecurringSpawned(() => void store().requestReload()),
  ]);
});

// Events and answers patch the rows they carry; only what the page cannot place itself (an
// order change, a list limited per project, an event without its task) reloads.
export const useTasksStore = create<TasksState>((set, get) => ({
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
    const key = JSON.stringify(filter);
    const asked = { day: localDay(), changes: fresh.changes };
    try {
      fresh.keepAhead(key, await api.listTasks(filter), asked);
    } catch (e) {
      ignoreFailure('tasks', 'the screen reads its list itself', e);
    }
  },
  reload: async () => {
    const filter = get().filter;
    const ticket = fresh.askList();
    let tasks: Task[];
    // A paged list seen for the first time shows its first rows at once; once shown it is read
    // whole again, so a reload never shortens what is on screen.
    const firstPage = filter.paged === true && get().loadedFor !== JSON.stringify(filter);
    const perProject = firstPage && typeof filter.firstPerProject === 'number' ? filter.firstPerProject : null;
    // The sub-task badges are asked for beside the list and mostly come in with it, so the list
    // is drawn once. They are decoration: the list does not wait for late ones, which follow.
    // Each project's count, asked beside its first rows, is shown with them.
    const list =
      perProject !== null
        ? api.listTasks({ ...backEndFilter(filter), limit_per_project: perProject })
        : firstPage
          ? api.listTasksPage(backEndFilter(filter), 0, FIRST_PAGE)
          : api.listTasks(backEndFilter(filter));
    const projectCounts = perProject !== null ? askProjectCounts(filter) : null;
    const counts = askChildCounts();
    let early: Awaited<typeof counts> | typeof LATE;
    let byProject: Awaited<ReturnType<typeof askProjectCounts>> = null;
    try {
      tasks = await list;
      if (projectCounts) byProject = await projectCounts;
      markListArrived();
      early = await Promise.race([counts, nextTask()]);
    } catch (e) {
      // The screen says the read failed, rather than showing the list as empty.
      if (get().filter === filter && !fresh.lists.behind(ticket)) set({ readFailed: { for: JSON.stringify(filter), message: errorMessage(e) } });
      throw e;
    } finally {
      fresh.listAnswered();
    }
    if (early === LATE) void counts.then(showCounts);
    // Answers may arrive in any order: one for a filter that has since been replaced, or older
    // than the list already shown, would put a wrong or outdated list on screen.
    if (get().filter !== filter || !fresh.newestList(ticket)) return;
    const childCounts = early !== LATE && early && fresh.newestCounts(early.ticket) ? early.counts : null;
    const loadedFor = JSON.stringify(filter);
    fresh.loaded(loadedFor);
    // Unchanged rows keep their objects: screens compare them by identity, and a list read
    // again unchanged draws nothing.
    const s = get();
    if (s.loadedFor === loadedFor) tasks = reuseTasks(s.tasks, tasks) as Task[];
    const more = perProject !== null ? seedsCut(tasks, perProject) : firstPage && tasks.length === FIRST_PAGE;
    // Without its counts (they failed) a list not yet whole counts the rows it holds.
    const listCounts =
      more && byProject && fresh.projectCounts.admit(byProject.ticket)
        ? { listCounts: { for: loadedFor, byProject: byProject.byProject } }
        : wholeCounts(s, loadedFor);
    set({ tasks, loadedFor, readFailed: null, ...(childCounts ? { childCounts } : null), ...listCounts });
    partial = !more
      ? null
      : perProject !== null
        ? { filter, tasks, list: new GrowingList<Task>([], tasks.length), seeds: new Map(tasks.map((t) => [t.id, t])) }
        : { filter, tasks, list: new GrowingList(tasks, tasks.length), seeds: null };
    // A reader paused for the list it replaces ends.
    screens.wake();
    if (more) void readRest(filter);
  },
  requestReload: () => {
    fresh.changed();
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
          get()
            .update(id, { status: before })
            .catch((e) => pushToast('Undo failed', errorMessage(e)));
        },
      },
    });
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
    fresh.patched();
  },
  loadChildren: async (parentId) => {
    const children = await api.listTaskChildren(parentId);
    set({ childrenByParent: { ...get().childrenByParent, [parentId]: children } });
  },
  loadChildCounts: async () => showCounts(await askChildCounts()),
  applyTask: (task) => {
    fresh.changed();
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
    if (changes.tasks) fresh.patched();
    if (task.parent_task_id !== null || wasChild) void countsReload.request();
  },
  applyDeleted: (id) => {
    fresh.changed();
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
    if (changes.tasks) fresh.patched();
    if (s.filter.limit_per_project != null) void get().requestReload();
    if (dropped.wasChild) void countsReload.request();
  },
  subscribe: subscribeTasks,
  show: (filter) => screens.show(JSON.stringify(filter)),
}));

export const tasksStore = useTasksStore;

const NO_TASKS: Task[] = [];

/**
 * The list a screen asked for (`key` is its filter as JSON text) and whether the store holds it.
 * Once another screen's list comes in, the screen being left keeps its own last list until it
 * is gone: it neither blanks for a frame nor draws again for a list it does not show. The
 * screen shows that list while it is mounted.
 */
/** Why the list for `key` could not be read, while no read of it has succeeded since; else null. */
export function useTasksReadFailure(key: string): string | null {
  return useTasksStore((s) => (s.readFailed?.for === key ? s.readFailed.message : null));
}

export function useOwnTasks(key: string): { tasks: Task[]; ours: boolean } {
  useLayoutEffect(() => screens.show(key), [key]);
  const last = useRef<{ key: string; tasks: Task[] } | null>(null);
  // Another screen's list selects the kept one: the screen being left is not drawn again for it.
  const current = useTasksStore((s) => (s.loadedFor === key ? s.tasks : last.current?.key === key ? last.current.tasks : null));
  if (current) last.current = { key, tasks: current };
  const kept = last.current?.key === key ? last.current.tasks : null;
  return { tasks: kept ?? NO_TASKS, ours: kept !== null };
}
