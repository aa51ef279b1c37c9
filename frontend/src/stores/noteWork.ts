import { errorMessage } from '../api/bridge';
import { api } from '../api/client';
import { ignored, ignoreFailure } from '../api/ignored';
import type { Note, NoteListCursor, NoteSummary } from '../api/types';
import { calmMoment, idleMoment } from '../lib/pageCalm';
import { dropUnsent, keepUnsent } from '../lib/unsentEdits';
import { coalesced, Tickets } from './listLoader';
import { WholeCopies } from './noteCopies';
import { Handoff, type HandedRead } from './noteHandoff';
import { ChangeStamps, mergedList, older, pickOnArrival, summaryOf } from './noteList';
import { SaveRecords, type Draft } from './noteSaves';
import { nextFrame, readInSlices } from './noteSlices';
import type { NotesScope, NotesState, NoteWork } from './notesStore';

// What the notes store does beside its commands: it reads the scope's list, keeps the editor
// and the stored note in step (saving what differs), and patches the list from the events.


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

export const NO_WORK: NoteWork = { id: null, title: '', content: '', fromNote: false };

/** How long a list read ahead for a screen waits for the screen to take it. */
const AHEAD_KEPT_MS = 2000;

export interface Ahead extends HandedRead {
  projectId: string | null;
  wanted: string | undefined;
  screen: number;
  /** The list's read (every slice of it). */
  read: Promise<void>;
}

/** What the store keeps beside its state, with one reset. */
export const kept = {
  saves: new SaveRecords(),
  copies: new WholeCopies(),
  tickets: new Tickets(),
  reloads: coalesced((): Promise<void> => kept.reload(), ignored('notes', 'the list stays as it was until the next change')),
  /** Reads the list again: the store's own reload, once the store is made. */
  reload: (): Promise<void> => Promise.resolve(),
  /** A read begun for a screen not drawn yet, until the screen's first `show`. */
  handoff: new Handoff<Ahead>(AHEAD_KEPT_MS),
  /** The note to select once the list shows it. */
  wantedOnArrival: undefined as string | undefined,
  /** Screens started, so a screen's `leave` knows whether another started since. */
  screens: 0,
  changes: new ChangeStamps(),
  reset(): void {
    this.saves.reset();
    this.copies.reset();
    this.tickets.reset();
    this.reloads.reset();
    this.handoff.drop();
    this.wantedOnArrival = undefined;
    this.changes.reset();
  },
};
export const { saves, copies, changes } = kept;

const inScope = (scope: NotesScope, note: Pick<Note, 'project_id'>) => scope.projectId === null || note.project_id === scope.projectId;

type Get = () => NotesState;
type Set = (partial: Partial<NotesState>) => void;

/** The store's workings over its state (`get`, `set`). */
export function noteWork(get: Get, set: Set) {
  kept.reload = () => get().reload();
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
    if (selected.title === work.title && selected.content === work.content) {
      saves.takePending();
      if (!saves.unsaved.has(selected.id)) dropUnsent('note', selected.id);
    } else {
      const draft = { id: selected.id, title: work.title, content: work.content };
      // Kept as typed: a page that goes away before the save sends it when it loads again.
      keepUnsent({ kind: 'note', ...draft });
      saves.wait(draft, SAVE_DELAY_MS, () => get().flush());
    }
  };

  /** A whole copy came: kept, and shown as the open note when it is the one worked on. */
  const tookCopy = (note: Note) => {
    copies.keep(note);
    const open = get().open;
    if (get().work.id === note.id && (!open || open.id !== note.id || !older(note, open))) set({ open: copies.get(note.id) ?? note });
  };

  /** Puts a note's newest copy into the list; an older copy than the one shown changes nothing. */
  const putNote = (note: Note, front: boolean): boolean => {
    const notes = get().notes;
    const at = notes.findIndex((n) => n.id === note.id);
    if (at >= 0 && older(note, notes[at])) return false;
    changes.mark(note.id);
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
    const had = copies.fresh(id, entry);
    if (had) {
      tookCopy(had);
      return;
    }
    if (!entry) return;
    const fetch = () =>
      api.getNote(id).then(
        (note) => (note && typeof note === 'object' ? note : null),
        (e: unknown) => {
          ignoreFailure('notes', 'the note stays unopened until it is selected again', e);
          return null;
        },
      );
    copies.read(id, fetch, (note) => {
      tookCopy(note);
      if (get().work.id === id) reconcile();
    });
  };

  const save = (draft: Draft): Promise<void> => saves.track(send(draft));

  const send = async (draft: Draft) => {
    saves.inFlight.push(draft);
    try {
      const saved = await api.updateNote(draft.id, { title: draft.title, content: draft.content });
      putNote(saved, false);
      if (saves.unsaved.get(draft.id) === draft) saves.unsaved.delete(draft.id);
      dropUnsent('note', draft.id, (kept) => kept.kind === 'note' && kept.title === draft.title && kept.content === draft.content);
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
    if (!scope || saves.isOwn(note)) return;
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
      work.id === note.id && copy !== undefined && work.fromNote && work.title === copy.title && work.content === copy.content && !saves.busy(note.id);
    if (!putNote(note, true)) return;
    if (clean) set({ work: { id: note.id, title: note.title, content: note.content, fromNote: true } });
    reconcile();
  };

  const dropped = (id: string) => {
    changes.mark(id);
    saves.forget(id);
    dropUnsent('note', id);
    copies.delete(id);
    const s = get();
    const rest = s.notes.some((n) => n.id === id) ? s.notes.filter((n) => n.id !== id) : s.notes;
    if (rest !== s.notes) set({ notes: rest });
    if (s.work.id === id) {
      set({ work: NO_WORK, open: null });
      const next = rest[0];
      if (next) get().select(next.id);
    }
  };

  const requestReload = () => kept.reloads.request();

  const work = { listed, selectedNote, reconcile, tookCopy, putNote, readWhole, save, heard, dropped, requestReload };
  return { ...work, readList: noteListReader(get, set, work) };
}

/** What reading the list needs of the rest: the open note kept in step with the list shown. */
interface OpenNoteInStep {
  listed: (id: string) => NoteSummary | undefined;
  selectedNote: () => Note | undefined;
  readWhole: (id: string) => void;
  reconcile: () => void;
}

/**
 * How the scope's list is read and shown, over the workings that keep the open note in step
 * with it (`work`).
 */
function noteListReader(get: Get, set: Set, work: OpenNoteInStep) {
  const { listed, selectedNote, readWhole, reconcile } = work;
  /** Shows a list read for `scope`; `whole` when it holds every note of the scope. */
  const shownList = (answer: NoteSummary[], since: number, whole: boolean) => {
    const list = mergedList(answer, get().notes, changes.since(since));
    set({ notes: list, loaded: true, readFailed: null });
    if (get().work.id === null && list.length > 0) {
      const { pick, wanted } = pickOnArrival(list, kept.wantedOnArrival, whole);
      kept.wantedOnArrival = wanted;
      if (pick !== null) get().select(pick);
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
  const readList = (scope: NotesScope, drawnFrom: Promise<void> | null = null): Promise<void> => {
    const ticket = kept.tickets.ask();
    const since = changes.latest;
    return readInSlices<NoteSummary, NoteListCursor>({
      growing: !get().loaded,
      firstWindow: FIRST_WINDOW,
      slice: LIST_SLICE,
      // A tag spans every project; a project's notes screen keeps to its own.
      fetch: (limit, after) => api.listNoteSummaries({ projectId: scope.projectId, tag: scope.tag, limit, after }),
      cursorOf: (last) => ({ pinned: last.pinned, updated_at: last.updated_at, id: last.id }),
      // Once the screen is left (or shows another scope), or a newer list is asked for, this one stops.
      gone: () => get().scope !== scope || kept.tickets.behind(ticket),
      // A growing list is shown again once it has doubled: each showing files and lays out the
      // whole list afresh, and at 50,000 notes a showing per slice left some 100 MiB the page's
      // collector did not take back for minutes.
      show: (rows, whole) => {
        if (kept.tickets.admit(ticket)) shownList(rows, since, whole);
      },
      // The screen says so, rather than showing no notes.
      failed: (e) => set({ readFailed: errorMessage(e) }),
      waits: {
        // A slice that came in while the list scrolls waits for calm: adding it redraws the list.
        beforeAdding: calmMoment,
        // The rest is asked for once the first window's frame is on screen, so neither its answer
        // nor its drawing holds that frame back; a list read ahead is drawn once its screen has
        // taken it.
        afterFirstWindow: async () => {
          if (drawnFrom) await drawnFrom;
          await nextFrame();
          await nextFrame();
        },
        // Each later slice once the page is idle and not scrolled, so the frames go to the user.
        betweenSlices: idleMoment,
      },
    });
  };
  return readList;
}
