import { create } from 'zustand';
import { errorMessage } from '../api/bridge';
import { api } from '../api/client';
import { combineSubscriptions, onNoteCreated, onNoteDeleted, onNoteUpdated } from '../api/events';
import { ignored, ignoreFailure } from '../api/ignored';
import type { Note, NoteListCursor, NoteSummary } from '../api/types';
import { calmMoment, idleMoment } from '../lib/pageCalm';
import { onQuitFlush } from '../lib/quitFlush';
import { coalesced, GrowingList, ReadAhead, Tickets } from './listLoader';

/** How long typing may pause before the change is saved. */
export const SAVE_DELAY_MS = 1500;

/**
 * How many notes a screen asks for first: enough to fill it, so it shows at once however many
 * there are; the rest follows in slices.
 */
export const FIRST_WINDOW = 300;

/**
 * How many notes each later read of a list brings: each slice is decoded and shown in a task of
 * its own, so however long the list, the page keeps drawing frames while it comes.
 */
export const LIST_SLICE = 2000;

/** How long a list read ahead for a screen waits for the screen to take it. */
const AHEAD_KEPT_MS = 2000;

/** What the title input and the editor show; `fromNote` is false while the note was not listed. */
export interface NoteWork {
  id: string | null;
  title: string;
  content: string;
  fromNote: boolean;
}

/** The notes a screen lists: one project's (or every note when null), narrowed to a tag when set. */
export interface NotesScope {
  projectId: string | null;
  tag: string | null;
}

interface Draft {
  id: string;
  title: string;
  content: string;
}

interface NotesState {
  /** The scope's notes as the list shows them (no content). */
  notes: NoteSummary[];
  /** Whether the scope's list has come since the screen started (until then it is not known to be empty). */
  loaded: boolean;
  /** Why the scope's list could not be read, while no read of it has succeeded since; else null. */
  readFailed: string | null;
  /** The stored note being worked on, with its content, once it is read; null before. */
  open: Note | null;
  scope: NotesScope | null;
  work: NoteWork;
  saveError: { id: string; message: string } | null;
  /**
   * A screen starts afresh: nothing listed, nothing selected (what is waiting is sent first). The
   * answer names the screen, for its `leave`.
   */
  reset: () => number;
  /**
   * Starts reading a screen's notes as the screen is chosen, before it is drawn, and hears the
   * notes' events meanwhile. Settles (never rejects) once the first window is listed; the text of
   * the note it selects is on its way then. Null while a screen shows notes (it keeps its own list
   * until it is left) or a read ahead waits.
   */
  readAhead: (projectId: string | null, wanted?: string) => Promise<void> | null;
  /**
   * The screen being drawn takes the read begun ahead for it (its screen number and the events'
   * subscription, both its own from now on); null when there is none for it.
   */
  take: (projectId: string | null) => { screen: number; unsubscribe: () => void } | null;
  /** Lists the scope's notes; `wanted` is selected when the list comes and nothing is selected. */
  show: (scope: NotesScope, wanted?: string) => Promise<void>;
  reload: () => Promise<void>;
  /** Selects a note; its content is read unless `known` (a whole copy) or a recent copy has it. */
  select: (id: string | null, known?: Note) => void;
  setTitle: (title: string) => void;
  setContent: (content: string) => void;
  /** Sends the change waiting for its save now. */
  flush: () => void;
  /**
   * Sends the waiting change and every failed save again, and settles once each save sent so far
   * has been answered: the app quits after it.
   */
  saveAll: () => Promise<void>;
  /**
   * Leaving: the waiting change and every failed save are sent again; the list is let go unless
   * another screen showing notes has started since.
   */
  leave: (screen: number) => void;
  create: (projectId: string | null, title: string, content: string) => Promise<Note>;
  /** Lists a note made here and selects it. */
  add: (note: Note) => void;
  togglePin: (note: Pick<Note, 'id' | 'pinned'>) => Promise<void>;
  remove: (id: string) => Promise<void>;
  restore: (id: string, versionId: string) => Promise<void>;
  /** Adds text to the stored note (one no longer open in the editor). */
  appendToStored: (id: string, text: string) => Promise<void>;
  /** Listens to the note events for as long as the returned function is not called. */
  subscribe: () => () => void;
}

const NO_WORK: NoteWork = { id: null, title: '', content: '', fromNote: false };

// ---- the autosave pipeline ----

const saves = {
  /** The change waiting for its save. */
  pending: null as Draft | null,
  timer: undefined as ReturnType<typeof setTimeout> | undefined,
  /** The texts whose save failed, kept until one succeeds. */
  unsaved: new Map<string, Draft>(),
  /** Saves sent and not answered: their own events are known by the text they carry. */
  inFlight: [] as Draft[],
  /** The same saves as promises, so a quit can wait for them. */
  saving: new Set<Promise<void>>(),
  reset(): void {
    clearTimeout(this.timer);
    this.pending = null;
    this.unsaved.clear();
    this.inFlight.length = 0;
    this.saving.clear();
  },
};

// ---- whole copies ----

// The list carries no content; the notes opened lately are kept whole, each as new as the page
// has learnt of it, so going back to one shows it at once.
const COPIES_KEPT = 30;
const wholeCopies = {
  copies: new Map<string, Note>(),
  /** Reads of whole notes on their way, by id. */
  reading: new Map<string, Promise<Note | null>>(),
  reset(): void {
    this.copies.clear();
    this.reading.clear();
  },
};

function keepCopy(note: Note): void {
  const { copies } = wholeCopies;
  const had = copies.get(note.id);
  if (had && older(note, had)) return;
  copies.delete(note.id);
  copies.set(note.id, note);
  while (copies.size > COPIES_KEPT) copies.delete(copies.keys().next().value as string);
}

/** A title with a visible ASCII character never shows blank, so its list entry needs no preview. */
const blankable = (title: string) => !/[\x21-\x7e]/.test(title);

/** What the list shows of a whole note, as the back end summarises it. */
export function summaryOf(note: Note): NoteSummary {
  return {
    id: note.id,
    project_id: note.project_id,
    title: note.title,
    preview: blankable(note.title) ? Array.from(note.content.slice(0, 80)).slice(0, 40).join('') : '',
    created_at: note.created_at,
    updated_at: note.updated_at,
    pinned: note.pinned,
  };
}

/** The list order after a pin: pinned first, then the most recently changed (ties keep their order). */
const pinnedThenRecent = (notes: readonly NoteSummary[]): NoteSummary[] =>
  [...notes].sort((a, b) => Number(b.pinned === 1) - Number(a.pinned === 1) || (a.updated_at < b.updated_at ? 1 : a.updated_at > b.updated_at ? -1 : 0));

/** Settles as the page draws its next frame (at once where nothing draws frames). */
const nextFrame = () =>
  new Promise<void>((resolve) => {
    if (typeof requestAnimationFrame !== 'function') return resolve();
    requestAnimationFrame(() => resolve());
  });

// ---- list freshness ----

interface Ahead {
  projectId: string | null;
  wanted: string | undefined;
  screen: number;
  /** The list's read (every slice of it). */
  read: Promise<void>;
  unsubscribe: () => void;
  /** Called once a screen took the read, or it was let go. */
  settle: () => void;
}

const freshness = {
  tickets: new Tickets(),
  reloads: coalesced((): Promise<void> => useNotesStore.getState().reload(), ignored('notes', 'the list stays as it was until the next change')),
  /** A read begun for a screen not drawn yet. */
  ahead: new ReadAhead<Ahead>(AHEAD_KEPT_MS),
  /** The read ahead a screen took, until its first `show`. */
  taken: null as Ahead | null,
  /** The note to select once the list shows it. */
  wantedOnArrival: undefined as string | undefined,
  /** Screens started, so a screen's `leave` knows whether another started since. */
  screens: 0,
  // Every change the page learns of a note (its own answers and the events) takes the next
  // number; a list asked for before a note's change keeps the page's copy of that note (or its
  // absence).
  changes: 0,
  changedAt: new Map<string, number>(),
  /** Lets go of a read ahead no screen took. */
  dropAhead(): void {
    const entry = this.ahead.drop();
    if (!entry) return;
    entry.unsubscribe();
    entry.settle();
  },
  reset(): void {
    this.tickets.reset();
    this.reloads.reset();
    this.dropAhead();
    this.taken = null;
    this.wantedOnArrival = undefined;
    this.changes = 0;
    this.changedAt.clear();
  },
};

function touched(id: string): void {
  freshness.changedAt.set(id, ++freshness.changes);
}

type Stamped = Pick<Note, 'updated_at'>;
const stamp = (n: Stamped) => Date.parse(n.updated_at);
/** Whether `candidate` is an older copy than `shown`. */
const older = (candidate: Stamped, shown: Stamped) => stamp(candidate) < stamp(shown);

/** The answer, with the notes changed since `since` as the page has them. */
function merged(listed: NoteSummary[], local: NoteSummary[], since: number): NoteSummary[] {
  const later = new Set<string>();
  for (const [id, at] of freshness.changedAt) if (at > since) later.add(id);
  if (later.size === 0) return listed;
  const mine = new Map<string, NoteSummary>();
  for (const n of local) if (later.has(n.id)) mine.set(n.id, n);
  const listedIds = new Set(listed.map((n) => n.id));
  const kept = [...mine.values()].filter((n) => !listedIds.has(n.id));
  const out = kept;
  for (const n of listed) {
    if (!later.has(n.id)) out.push(n);
    else {
      const m = mine.get(n.id);
      if (m) out.push(older(m, n) ? n : m);
    }
  }
  return out;
}

function inScope(scope: NotesScope, note: Pick<Note, 'project_id'>): boolean {
  return scope.projectId === null || note.project_id === scope.projectId;
}

const ownSave = (note: Note) => saves.inFlight.some((d) => d.id === note.id && d.title === note.title && d.content === note.content);

export const useNotesStore = create<NotesState>((set, get) => {
  const listed = (id: string): NoteSummary | undefined => get().notes.find((n) => n.id === id);

  /** The whole copy of the note being worked on, when it is as new as its list entry. */
  const selectedNote = (): Note | undefined => {
    const { open, work } = get();
    if (work.id === null || !open || open.id !== work.id) return undefined;
    const entry = listed(work.id);
    return entry && !older(open, entry) ? open : undefined;
  };

  /** Compares the editor with the stored note and (re)starts the save timer for a difference. */
  const reconcile = () => {
    const selected = selectedNote();
    if (!selected) return;
    const work = get().work;
    if (!work.fromNote) {
      // The note's text came after it was picked: show it (or the change whose save failed),
      // never save over it.
      const draft = saves.unsaved.get(selected.id);
      set({ work: { id: selected.id, title: draft?.title ?? selected.title, content: draft?.content ?? selected.content, fromNote: true } });
      return;
    }
    clearTimeout(saves.timer);
    if (selected.title === work.title && selected.content === work.content) {
      saves.pending = null;
      return;
    }
    saves.pending = { id: selected.id, title: work.title, content: work.content };
    saves.timer = setTimeout(() => get().flush(), SAVE_DELAY_MS);
  };

  const dropPending = (id: string) => {
    if (saves.pending?.id === id) {
      clearTimeout(saves.timer);
      saves.pending = null;
    }
    saves.unsaved.delete(id);
  };

  /** A whole copy came: kept, and shown as the open note when it is the one worked on. */
  const tookCopy = (note: Note) => {
    keepCopy(note);
    const open = get().open;
    if (get().work.id === note.id && (!open || open.id !== note.id || !older(note, open))) set({ open: wholeCopies.copies.get(note.id) ?? note });
  };

  /** Puts a note's newest copy into the list; an older copy than the one shown changes nothing. */
  const putNote = (note: Note, front: boolean): boolean => {
    const notes = get().notes;
    const at = notes.findIndex((n) => n.id === note.id);
    if (at >= 0 && older(note, notes[at])) return false;
    touched(note.id);
    tookCopy(note);
    const entry = summaryOf(note);
    if (at >= 0) set({ notes: notes.map((n, i) => (i === at ? entry : n)) });
    else if (front) set({ notes: [entry, ...notes] });
    else return false;
    return true;
  };

  /** Reads the note's content when no copy as new as its list entry is at hand. */
  const readWhole = (id: string) => {
    const entry = listed(id);
    const had = wholeCopies.copies.get(id);
    if (had && (!entry || !older(had, entry))) {
      tookCopy(had);
      return;
    }
    if (!entry || wholeCopies.reading.has(id)) return;
    const read = api.getNote(id).then(
      (note) => (note && typeof note === 'object' ? note : null),
      (e: unknown) => {
        ignoreFailure('notes', 'the note stays unopened until it is selected again', e);
        return null;
      },
    );
    wholeCopies.reading.set(id, read);
    void read.then((note) => {
      wholeCopies.reading.delete(id);
      if (!note) return;
      tookCopy(note);
      if (get().work.id === id) reconcile();
    });
  };

  const save = (draft: Draft): Promise<void> => {
    const sent = send(draft);
    saves.saving.add(sent);
    void sent.finally(() => saves.saving.delete(sent));
    return sent;
  };

  const send = async (draft: Draft) => {
    saves.inFlight.push(draft);
    try {
      const saved = await api.updateNote(draft.id, { title: draft.title, content: draft.content });
      putNote(saved, false);
      if (saves.unsaved.get(draft.id) === draft) saves.unsaved.delete(draft.id);
      const e = get().saveError;
      if (e?.id === draft.id) set({ saveError: null });
    } catch (e) {
      saves.unsaved.set(draft.id, draft);
      set({ saveError: { id: draft.id, message: errorMessage(e) } });
      return; // sent again on the next change or when the screen is left
    } finally {
      saves.inFlight.splice(saves.inFlight.indexOf(draft), 1);
    }
    reconcile();
  };

  /** Another copy of a note came (an event): listed when it belongs here, shown when not being edited. */
  const heard = (note: Note) => {
    const scope = get().scope;
    if (!scope || ownSave(note)) return;
    const shown = listed(note.id);
    if (!inScope(scope, note)) {
      if (shown) dropped(note.id);
      return;
    }
    if (!shown && scope.tag !== null) {
      // Whether it carries the tag is the back end's to say.
      void requestReload();
      return;
    }
    const work = get().work;
    const copy = selectedNote();
    const clean =
      work.id === note.id && copy !== undefined && work.fromNote && work.title === copy.title && work.content === copy.content &&
      saves.pending?.id !== note.id && !saves.unsaved.has(note.id) && !saves.inFlight.some((d) => d.id === note.id);
    if (!putNote(note, true)) return;
    if (clean) set({ work: { id: note.id, title: note.title, content: note.content, fromNote: true } });
    reconcile();
  };

  const dropped = (id: string) => {
    touched(id);
    dropPending(id);
    wholeCopies.copies.delete(id);
    const s = get();
    const rest = s.notes.some((n) => n.id === id) ? s.notes.filter((n) => n.id !== id) : s.notes;
    if (rest !== s.notes) set({ notes: rest });
    if (s.work.id === id) {
      set({ work: NO_WORK, open: null });
      const next = rest[0];
      if (next) get().select(next.id);
    }
  };

  const requestReload = () => freshness.reloads.request();

  /** Shows a list read for `scope`; `whole` when it holds every note of the scope. */
  const shownList = (answer: NoteSummary[], since: number, whole: boolean) => {
    const list = merged(answer, get().notes, since);
    set({ notes: list, loaded: true, readFailed: null });
    if (get().work.id === null && list.length > 0) {
      const wanted = freshness.wantedOnArrival !== undefined ? list.find((n) => n.id === freshness.wantedOnArrival) : undefined;
      // The note asked for may be further down the list than what has come of it.
      if (wanted !== undefined || whole) freshness.wantedOnArrival = undefined;
      if (wanted !== undefined || freshness.wantedOnArrival === undefined) get().select((wanted ?? list[0]).id);
    } else if (get().work.id !== null) {
      // The list may name a newer copy of the open note than the one at hand.
      const id = get().work.id as string;
      if (!selectedNote() && listed(id)) readWhole(id);
      reconcile();
    }
  };

  /**
   * Reads the scope's list in slices, each after the last note of the one before. A screen that
   * shows nothing yet shows its first window at once, then the list again whenever what has come
   * has doubled, and once it is whole; a list already shown is replaced once the whole list has
   * come, so it never shrinks meanwhile.
   */
  const readList = async (scope: NotesScope, drawnFrom: Promise<void> | null = null): Promise<void> => {
    const ticket = freshness.tickets.ask();
    const since = freshness.changes;
    const growing = !get().loaded;
    let limit = growing ? FIRST_WINDOW : LIST_SLICE;
    let after: NoteListCursor | null = null;
    const rows = new GrowingList<NoteSummary>();
    // Once the screen is left (or shows another scope), or a newer list is asked for, this one stops.
    const gone = () => get().scope !== scope || freshness.tickets.behind(ticket);
    for (;;) {
      // A tag spans every project; a project's notes screen keeps to its own.
      let answer: NoteSummary[];
      try {
        answer = await api.listNoteSummaries({ projectId: scope.projectId, tag: scope.tag, limit, after });
      } catch (e) {
        // The screen says so, rather than showing no notes.
        if (!gone()) set({ readFailed: errorMessage(e) });
        throw e;
      }
      // An answer for a scope since left, or older than the list shown, is not shown.
      if (gone() || !Array.isArray(answer)) return;
      // A slice that came in while the list scrolls waits for calm: adding it redraws the list.
      if (after !== null) {
        await calmMoment();
        if (gone()) return;
      }
      const whole = answer.length < limit;
      // A growing list is shown again once it has doubled: each showing files and lays out the
      // whole list afresh, and at 50,000 notes a showing per slice left some 100 MiB the page's
      // collector did not take back for minutes.
      const shown = rows.add(answer, whole, growing);
      if (shown && freshness.tickets.admit(ticket)) shownList(shown, since, whole);
      if (whole) return;
      // The rest is asked for once the first window's frame is on screen, so neither its answer
      // nor its drawing holds that frame back; each later slice once the page is idle and not
      // scrolled, so the frames go to the user.
      if (growing && after === null) {
        // A list read ahead is drawn once its screen has taken it.
        if (drawnFrom) await drawnFrom;
        await nextFrame();
        await nextFrame();
      }
      else await idleMoment();
      if (gone()) return;
      const last = answer[answer.length - 1];
      after = { pinned: last.pinned, updated_at: last.updated_at, id: last.id };
      limit = LIST_SLICE;
    }
  };

  return {
    notes: [],
    loaded: false,
    readFailed: null,
    open: null,
    scope: null,
    work: NO_WORK,
    saveError: null,
    reset: () => {
      freshness.dropAhead();
      freshness.taken = null;
      get().flush();
      freshness.wantedOnArrival = undefined;
      // A screen reads afresh the notes it opens.
      wholeCopies.copies.clear();
      set({ notes: [], loaded: false, readFailed: null, open: null, scope: null, work: NO_WORK });
      return ++freshness.screens;
    },
    readAhead: (projectId, wanted) => {
      if (get().scope !== null || freshness.ahead.held() !== null) return null;
      const screen = get().reset();
      const scope: NotesScope = { projectId, tag: null };
      let settle = () => undefined as void;
      const settled = new Promise<void>((resolve) => (settle = resolve));
      const entry: Ahead = { projectId, wanted, screen, read: Promise.resolve(), unsubscribe: get().subscribe(), settle };
      // Let go, with the screen it was read for, when no screen takes it in time.
      freshness.ahead.keep(JSON.stringify(projectId), entry, {
        onExpire: () => {
          entry.unsubscribe();
          entry.settle();
          get().leave(screen);
        },
      });
      set({ scope });
      freshness.wantedOnArrival = wanted;
      entry.read = readList(scope, settled).catch(ignored('notes', 'the screen reads its list itself'));
      // Ready once the first window is listed; the note it selects has its text read meanwhile.
      return new Promise<void>((resolve) => {
        const stop = useNotesStore.subscribe((s) => {
          if (s.loaded || s.scope !== scope) done();
        });
        const done = () => {
          stop();
          resolve();
        };
        void entry.read.finally(done);
      });
    },
    take: (projectId) => {
      const entry = freshness.ahead.held();
      if (!entry || entry.projectId !== projectId || entry.screen !== freshness.screens) return null;
      freshness.ahead.drop();
      freshness.taken = entry;
      entry.settle();
      return { screen: entry.screen, unsubscribe: entry.unsubscribe };
    },
    show: (scope, wanted) => {
      // The screen's first list is the one read ahead for it, when that was for the same notes.
      const early = freshness.taken;
      freshness.taken = null;
      if (early && early.projectId === scope.projectId && scope.tag === null && early.wanted === wanted && get().scope !== null) return early.read;
      const s = get().scope;
      if (!s || s.projectId !== scope.projectId || s.tag !== scope.tag) set({ scope });
      freshness.wantedOnArrival = wanted;
      return get().reload();
    },
    reload: async () => {
      const scope = get().scope;
      if (scope) await readList(scope);
    },
    select: (id, known) => {
      if (id === get().work.id) return;
      get().flush();
      if (known) keepCopy(known);
      const entry = id ? listed(id) : undefined;
      const copy = id ? wholeCopies.copies.get(id) : undefined;
      const note = copy && (!entry || !older(copy, entry)) ? copy : undefined;
      const draft = id ? saves.unsaved.get(id) : undefined;
      set({
        open: note ?? null,
        work: {
          id,
          title: draft?.title ?? note?.title ?? entry?.title ?? '',
          content: draft?.content ?? note?.content ?? '',
          fromNote: note !== undefined && entry !== undefined,
        },
      });
      if (id && !note) readWhole(id);
      reconcile();
    },
    setTitle: (title) => {
      const work = get().work;
      if (work.title === title) return;
      set({ work: { ...work, title } });
      reconcile();
    },
    setContent: (content) => {
      const work = get().work;
      if (work.content === content) return;
      set({ work: { ...work, content } });
      reconcile();
    },
    flush: () => {
      clearTimeout(saves.timer);
      const draft = saves.pending;
      saves.pending = null;
      if (draft) void save(draft);
    },
    saveAll: async () => {
      get().flush();
      for (const draft of [...saves.unsaved.values()]) if (!saves.inFlight.includes(draft)) void save(draft);
      await Promise.allSettled([...saves.saving]);
    },
    leave: (screen) => {
      get().flush();
      for (const draft of [...saves.unsaved.values()]) void save(draft);
      if (screen !== freshness.screens) return;
      freshness.wantedOnArrival = undefined;
      set({ notes: [], loaded: false, readFailed: null, open: null, scope: null, work: NO_WORK });
    },
    create: (projectId, title, content) => api.createNote({ project_id: projectId, title, content }),
    add: (note) => {
      touched(note.id);
      keepCopy(note);
      const notes = get().notes;
      set({ notes: [summaryOf(note), ...notes.filter((n) => n.id !== note.id)] });
      get().select(note.id, note);
    },
    togglePin: async (note) => {
      const saved = await api.pinNote(note.id, note.pinned !== 1);
      touched(saved.id);
      tookCopy(saved);
      set({ notes: pinnedThenRecent(get().notes.map((n) => (n.id === saved.id ? summaryOf(saved) : n))) });
      reconcile();
    },
    remove: async (id) => {
      await api.deleteNote(id);
      dropped(id);
    },
    restore: async (id, versionId) => {
      const note = await api.restoreNoteVersion(id, versionId);
      dropPending(id);
      touched(note.id);
      keepCopy(note);
      set({
        notes: get().notes.map((n) => (n.id === note.id ? summaryOf(note) : n)),
        open: note,
        work: { id: note.id, title: note.title, content: note.content, fromNote: true },
      });
    },
    appendToStored: async (id, text) => {
      if (!listed(id)) return;
      const copy = wholeCopies.copies.get(id);
      const entry = listed(id);
      const stored = copy && entry && !older(copy, entry) ? copy : await api.getNote(id);
      const saved = await api.updateNote(id, { title: stored.title, content: stored.content + text });
      putNote(saved, false);
      reconcile();
    },
    subscribe: () =>
      combineSubscriptions([
        // Some senders announce a change without the note (the co-pilot's, an undo, several at once).
        onNoteCreated((note) => (note && typeof note === 'object' ? heard(note) : void requestReload())),
        onNoteUpdated((note) => (note && typeof note === 'object' ? heard(note) : void requestReload())),
        onNoteDeleted((id) => (typeof id === 'string' ? dropped(id) : void requestReload())),
      ]),
  };
});

onQuitFlush(() => useNotesStore.getState().saveAll());

/** Forgets the pipeline and freshness records between tests. */
export function resetNotesStoreForTests(): void {
  saves.reset();
  freshness.reset();
  wholeCopies.reset();
  useNotesStore.setState({ notes: [], loaded: false, readFailed: null, open: null, scope: null, work: NO_WORK, saveError: null });
}
