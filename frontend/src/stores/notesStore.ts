import { create } from 'zustand';
import { api } from '../api/client';
import { combineSubscriptions, onNoteCreated, onNoteDeleted, onNoteUpdated } from '../api/events';
import { ignored } from '../api/ignored';
import type { Note, NoteSummary } from '../api/types';
import { onQuitFlush } from '../lib/quitFlush';
import { readyWhen } from './noteHandoff';
import { pinnedThenRecent, summaryOf } from './noteList';
import { changes, copies, kept, NO_WORK, noteWork, saves, type Ahead } from './noteWork';

export { FIRST_WINDOW, LIST_SLICE, SAVE_DELAY_MS } from './noteWork';

export { summaryOf };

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

export interface NotesState {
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


/** What a screen that lists nothing shows. */
const empty = (): Pick<NotesState, 'notes' | 'loaded' | 'readFailed' | 'open' | 'scope' | 'work'> => ({
  notes: [], loaded: false, readFailed: null, open: null, scope: null, work: NO_WORK,
});

export const useNotesStore = create<NotesState>((set, get) => {
  const { listed, reconcile, tookCopy, putNote, readWhole, save, heard, dropped, requestReload, readList } = noteWork(get, set);
  return {
    notes: [],
    loaded: false,
    readFailed: null,
    open: null,
    scope: null,
    work: NO_WORK,
    saveError: null,
    reset: () => {
      kept.handoff.drop();
      get().flush();
      kept.wantedOnArrival = undefined;
      // A screen reads afresh the notes it opens.
      copies.clear();
      set(empty());
      return ++kept.screens;
    },
    readAhead: (projectId, wanted): Promise<void> | null => {
      if (get().scope !== null || kept.handoff.waiting() !== null) return null;
      const screen = get().reset();
      const scope: NotesScope = { projectId, tag: null };
      let settle = () => undefined as void;
      const settled = new Promise<void>((resolve) => (settle = resolve));
      const entry: Ahead = { projectId, wanted, screen, read: Promise.resolve(), unsubscribe: get().subscribe(), settle };
      // Let go, with the screen it was read for, when no screen takes it in time.
      kept.handoff.begin(JSON.stringify(projectId), entry, () => get().leave(screen));
      set({ scope });
      kept.wantedOnArrival = wanted;
      entry.read = readList(scope, settled).catch(ignored('notes', 'the screen reads its list itself'));
      // Ready once the first window is listed; the note it selects has its text read meanwhile.
      return readyWhen<NotesState>((heard) => useNotesStore.subscribe(heard), (s) => s.loaded || s.scope !== scope, entry.read);
    },
    take: (projectId) => {
      const entry = kept.handoff.take((e) => e.projectId === projectId && e.screen === kept.screens);
      return entry && { screen: entry.screen, unsubscribe: entry.unsubscribe };
    },
    show: (scope, wanted) => {
      // The screen's first list is the one read ahead for it, when that was for the same notes.
      const early = kept.handoff.claim();
      if (early && early.projectId === scope.projectId && scope.tag === null && early.wanted === wanted && get().scope !== null) return early.read;
      const s = get().scope;
      if (!s || s.projectId !== scope.projectId || s.tag !== scope.tag) set({ scope });
      kept.wantedOnArrival = wanted;
      return get().reload();
    },
    reload: async () => {
      const scope = get().scope;
      if (scope) await readList(scope);
    },
    select: (id, known) => {
      if (id === get().work.id) return;
      get().flush();
      if (known) copies.keep(known);
      const entry = id ? listed(id) : undefined;
      const note = id ? copies.fresh(id, entry) : undefined;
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
      const draft = saves.takePending();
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
      if (screen !== kept.screens) return;
      kept.wantedOnArrival = undefined;
      set(empty());
    },
    create: (projectId, title, content) => api.createNote({ project_id: projectId, title, content }),
    add: (note) => {
      changes.mark(note.id);
      copies.keep(note);
      const notes = get().notes;
      set({ notes: [summaryOf(note), ...notes.filter((n) => n.id !== note.id)] });
      get().select(note.id, note);
    },
    togglePin: async (note) => {
      const saved = await api.pinNote(note.id, note.pinned !== 1);
      changes.mark(saved.id);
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
      saves.forget(id);
      changes.mark(note.id);
      copies.keep(note);
      set({
        notes: get().notes.map((n) => (n.id === note.id ? summaryOf(note) : n)),
        open: note,
        work: { id: note.id, title: note.title, content: note.content, fromNote: true },
      });
    },
    appendToStored: async (id, text) => {
      const entry = listed(id);
      if (!entry) return;
      const stored = copies.fresh(id, entry) ?? (await api.getNote(id));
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
  kept.reset();
  useNotesStore.setState({ ...empty(), saveError: null });
}
