import { useCallback, useEffect, useRef, useState } from 'react';
import { errorMessage } from '../../api/bridge';
import { api } from '../../api/client';
import { ignored, ignoreFailure } from '../../api/ignored';
import type { ExtractedAction, Note, NoteAttachment, NoteSummary, NoteVersion, TagCount } from '../../api/types';
import { markNewRow } from '../../components/ui/newRow';
import { localDay } from '../../lib/dates';
import { requestOpenNote, requestOpenProject, requestOpenTask } from '../../lib/nav';
import { useNotesStore } from '../../stores/notesStore';
import { useProjectsStore } from '../../stores/projectsStore';
import { useTasksStore } from '../../stores/tasksStore';
import { pushToast, useToastStore } from '../../stores/toastStore';
import { setNoteMeta } from './noteMeta';
import { attachmentMarkdown, createdTasksTitle, noteRowKey, openCheckboxes, wikiTarget } from './notesModel';
import { mergeCarryOver, templateOf, type TemplateKey } from './noteTemplates';
import type { ViewMode } from './NotePane';
import { isolate } from '../../lib/bidi';

/** How long typing in the search may pause before the back end is asked. */
const SEARCH_PAUSE_MS = 200;

/** How long the list must stay as it is before its tags are asked again. */
const TAGS_PAUSE_MS = 250;

/** An empty list, the same one when the list was empty already (no draw for nothing). */
const none = <T>(list: T[]): T[] => (list.length === 0 ? list : []);

/**
 * The screen's hold on the notes store while it is shown: the list read ahead for it (or a fresh
 * start), the notes' events, and what is waiting sent when the screen is left, the window hidden
 * or the page closed.
 */
export function useNotesSession(projectId: string | null): void {
  useEffect(() => {
    const store = useNotesStore.getState();
    // The list may have been read ahead as the screen was chosen.
    const early = store.take(projectId);
    const screen = early ? early.screen : store.reset();
    const unsubscribe = early ? early.unsubscribe : store.subscribe();
    const flush = () => useNotesStore.getState().flush();
    const onHide = () => {
      if (document.visibilityState === 'hidden') flush();
    };
    document.addEventListener('visibilitychange', onHide);
    window.addEventListener('pagehide', flush);
    return () => {
      document.removeEventListener('visibilitychange', onHide);
      window.removeEventListener('pagehide', flush);
      unsubscribe();
      useNotesStore.getState().leave(screen);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
}

/**
 * Whether the note's text may be drawn: the screen's first frame holds the list and the note's
 * header; the editor and preview (the largest part to lay out) come in the frame after it.
 */
export function useTextAfterFirstFrame(loaded: boolean): boolean {
  const [textShown, setTextShown] = useState(false);
  useEffect(() => {
    if (!loaded || textShown) return;
    let second = 0;
    const first = requestAnimationFrame(() => {
      second = requestAnimationFrame(() => setTextShown(true));
    });
    return () => {
      cancelAnimationFrame(first);
      cancelAnimationFrame(second);
    };
  }, [loaded, textShown]);
  return textShown;
}

/**
 * The scope's list (one project's notes or every note, narrowed to a tag), read again when the
 * scope changes; `initialNoteId` is selected once the list holds it.
 */
export function useNotesList(projectId: string | null, activeTag: string | null, initialNoteId: string | undefined, notes: NoteSummary[]): void {
  useEffect(() => {
    const store = useProjectsStore.getState();
    store.ensureLoaded().catch(ignored('notes', 'notes show without their project names until the projects load'));
  }, []);

  const initialDone = useRef<string | undefined>(undefined);
  useEffect(() => {
    useNotesStore
      .getState()
      .show({ projectId, tag: activeTag }, initialNoteId && initialDone.current !== initialNoteId ? initialNoteId : undefined)
      .catch(ignored('notes', 'the previous list stays'));
  }, [projectId, activeTag, initialNoteId]);

  useEffect(() => {
    if (!initialNoteId || initialDone.current === initialNoteId) return;
    const note = notes.find((n) => n.id === initialNoteId);
    if (!note) return;
    initialDone.current = initialNoteId;
    useNotesStore.getState().select(note.id);
  }, [initialNoteId, notes]);
}

/** The scope's tags: asked at once, then again once the list has stayed as it is a moment. */
export function useTags(notes: NoteSummary[], projectId: string | null): TagCount[] {
  const [tags, setTags] = useState<TagCount[]>([]);
  const tagsAsked = useRef(false);
  useEffect(() => {
    const ask = () => api.listAllTags(projectId).then((t) => Array.isArray(t) && setTags(t), ignored('notes', 'the tag list stays as it was'));
    if (!tagsAsked.current) {
      tagsAsked.current = true;
      void ask();
      return;
    }
    const timer = window.setTimeout(() => void ask(), TAGS_PAUSE_MS);
    return () => window.clearTimeout(timer);
  }, [notes, projectId]);
  return tags;
}

/**
 * The scope's notes whose text matches the search (null for a blank search). The notes' text is
 * only the back end's: it answers shortly after the typing pauses, and again when the list changes.
 */
export function useNoteSearch(search: string, projectId: string | null, activeTag: string | null, notes: NoteSummary[]): ReadonlySet<string> | null {
  const [matches, setMatches] = useState<ReadonlySet<string> | null>(null);
  useEffect(() => {
    const query = search;
    if (query.trim() === '') {
      setMatches(null);
      return;
    }
    let live = true;
    const timer = window.setTimeout(() => {
      api.listNoteSummaries({ projectId, tag: activeTag, query }).then(
        (found) => live && Array.isArray(found) && setMatches(new Set(found.map((n) => n.id))),
        ignored('notes', 'the search shows what it found before'),
      );
    }, SEARCH_PAUSE_MS);
    return () => {
      live = false;
      window.clearTimeout(timer);
    };
  }, [search, projectId, activeTag, notes]);
  return matches;
}

/**
 * The notes' thumbnails, asked for the rows on screen only, each note once; a note given an
 * image is asked again (with the rows shown) once `uploaded` says so.
 */
export function useThumbnails() {
  const [thumbnails, setThumbnails] = useState<Map<string, string>>(new Map());
  const [version, setVersion] = useState(0);
  const shownIds = useRef<readonly string[]>([]);
  const asked = useRef(new Set<string>());
  // Notes given an image since the last ask: asked again whether or not their rows were told as shown.
  const uploadedTo = useRef<string[]>([]);

  const askThumbnails = useCallback((ids: readonly string[], shown = true) => {
    if (shown) shownIds.current = ids;
    const had = asked.current;
    const fresh = ids.filter((id) => !had.has(id));
    if (fresh.length === 0) return;
    for (const id of fresh) had.add(id);
    api.listNoteThumbnails(fresh).then(
      (pairs) => {
        if (asked.current !== had || !Array.isArray(pairs) || pairs.length === 0) return;
        setThumbnails((kept) => new Map([...kept, ...pairs]));
      },
      (e: unknown) => {
        for (const id of fresh) had.delete(id);
        ignoreFailure('notes', 'the rows show their plain icons', e);
      },
    );
  }, []);
  useEffect(() => {
    if (version === 0) return;
    asked.current = new Set();
    setThumbnails(new Map());
    const ids = [...new Set([...shownIds.current, ...uploadedTo.current])];
    uploadedTo.current = [];
    askThumbnails(ids, false);
  }, [version, askThumbnails]);

  const uploaded = useCallback((noteId: string) => {
    uploadedTo.current.push(noteId);
    setVersion((v) => v + 1);
  }, []);
  return { thumbnails, askThumbnails, uploaded };
}

/** The open note's attachments and the notes linking to it, read when another note is opened. */
export function useNoteLinks(noteId: string | null) {
  const [attachments, setAttachments] = useState<NoteAttachment[]>([]);
  const [backlinks, setBacklinks] = useState<Note[]>([]);
  useEffect(() => {
    setAttachments(none);
    setBacklinks(none);
    if (!noteId) return;
    let live = true;
    // Most notes have neither: an empty answer draws nothing again.
    api.listAttachments(noteId).then((a) => live && setAttachments(Array.isArray(a) && a.length > 0 ? a : none), ignored('notes', 'the note shows no attachments'));
    api.listBacklinks(noteId).then((b) => live && setBacklinks(Array.isArray(b) && b.length > 0 ? b : none), ignored('notes', 'the note shows no backlinks'));
    return () => {
      live = false;
    };
  }, [noteId]);
  return { attachments, setAttachments, backlinks };
}

/**
 * Files dropped on the editor become attachments of the open note, each linked at the end of its
 * text; a note left meanwhile gets the link in its stored text. `uploaded` is told each.
 */
export function useAttachmentUpload(setAttachments: (update: (list: NoteAttachment[]) => NoteAttachment[]) => void, uploaded: (noteId: string) => void) {
  return useCallback(
    async (files: File[]) => {
      const noteId = useNotesStore.getState().work.id;
      if (!noteId) return;
      for (const file of files) {
        let att: NoteAttachment;
        try {
          att = await api.uploadAttachment(noteId, file.name, await fileBytes(file));
        } catch (e) {
          pushToast(`Could not attach ${isolate(file.name)}`, errorMessage(e));
          continue;
        }
        const link = attachmentMarkdown(att);
        const store = useNotesStore.getState();
        if (store.work.id === noteId) {
          setAttachments((list) => [...list, att]);
          store.setContent(store.work.content + link);
        } else {
          // The user moved on: the link goes straight into the stored note.
          await store.appendToStored(noteId, link).catch(ignored('notes', 'the attachment stays listed without its link in the text'));
        }
        uploaded(noteId);
      }
    },
    [setAttachments, uploaded],
  );
}

/** A file's bytes (read through FileReader where Blob has no arrayBuffer). */
function fileBytes(file: File): Promise<Uint8Array> {
  if (typeof file.arrayBuffer === 'function') return file.arrayBuffer().then((b) => new Uint8Array(b));
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(file);
  });
}

/**
 * Where a wiki link goes: "@words" opens the task they name best; a title opens the note of this
 * list, else the note where it lives, else a new note of that title here.
 */
export function useWikiLinks(projectId: string | null, addNote: (note: Note) => void) {
  return useCallback(
    async (text: string) => {
      const target = wikiTarget(text);
      if (target.kind === 'task') {
        try {
          const tasks = await api.searchTasks(target.query, 5);
          const hit = tasks.find((t) => t.title.trim().toLowerCase() === target.query) ?? tasks[0];
          if (hit) return requestOpenTask(hit.id);
        } catch (e) {
          ignoreFailure('notes', 'the link is reported as matching no task', e);
        }
        return pushToast('No task matches', text);
      }
      const wanted = target.title.toLowerCase();
      const found = useNotesStore.getState().notes.find((n) => n.title.toLowerCase() === wanted);
      if (found) return useNotesStore.getState().select(found.id);
      try {
        // A note of another project (or a global one) is opened where it lives, not made again.
        const elsewhere = (await api.listNoteSummaries()).find((n) => n.title.toLowerCase() === wanted);
        if (elsewhere) return requestOpenNote(elsewhere);
        addNote(await useNotesStore.getState().create(projectId, target.title, ''));
      } catch (e) {
        ignoreFailure('notes', 'the link opens nothing', e);
      }
    },
    [projectId, addNote],
  );
}

const toastCreated = (n: number, pid: string) => {
  const name = useProjectsStore.getState().byId[pid]?.name ?? 'project';
  useToastStore.getState().push({ title: createdTasksTitle(n, name), action: { label: 'Open', onClick: () => requestOpenProject(pid) } });
};

/**
 * Tasks made from a note, for today: its open checkboxes (into this screen's project, else the
 * first), or the action items the AI found (into the note's project, else the first).
 */
export function useTasksFromNote(projectId: string | null) {
  const extractCheckboxes = async (content: string) => {
    const titles = openCheckboxes(content);
    if (titles.length === 0) return pushToast('No checkboxes found');
    const target = projectId ?? useProjectsStore.getState().projects[0]?.id;
    if (!target) return pushToast('No project available to add tasks to');
    const today = localDay();
    const create = useTasksStore.getState().create;
    try {
      await Promise.all(titles.map((title) => create({ project_id: target, title, scheduled_for_date: today })));
    } catch (e) {
      return ignoreFailure('notes', 'tasks already made stay', e);
    }
    toastCreated(titles.length, target);
  };

  /** Answers whether every item became a task (the dialog then closes). */
  const createActionTasks = async (items: ExtractedAction[], noteProjectId: string | null | undefined): Promise<boolean> => {
    const target = noteProjectId ?? useProjectsStore.getState().projects[0]?.id;
    if (!target) {
      pushToast('No project available to add tasks to');
      return false;
    }
    const today = localDay();
    const create = useTasksStore.getState().create;
    for (const item of items) {
      try {
        await create({
          project_id: target,
          title: item.title,
          priority: item.priority ?? 3,
          estimated_minutes: item.estimated_minutes ?? 30,
          scheduled_for_date: today,
        });
      } catch (e) {
        ignoreFailure('notes', 'the action items dialog stays open', e);
        return false;
      }
    }
    toastCreated(items.length, target);
    return true;
  };

  return { extractCheckboxes, createActionTasks };
}

/** The open note's stored versions, shown in a dialog, one of which can be put back. */
export function useNoteVersions(noteId: string | null) {
  const [versions, setVersions] = useState<NoteVersion[] | null>(null);
  const open = async () => {
    if (!noteId) return;
    try {
      setVersions(await api.listNoteVersions(noteId));
    } catch (e) {
      ignoreFailure('notes', 'the version dialog stays closed', e);
    }
  };
  const restore = async (version: NoteVersion) => {
    if (!noteId) return;
    try {
      await useNotesStore.getState().restore(noteId, version.id);
      setVersions(null);
    } catch (e) {
      ignoreFailure('notes', 'the version dialog stays open', e);
    }
  };
  return { versions, open, restore, close: () => setVersions(null) };
}

/**
 * Making a note here (blank, in a folder, or from a template): it is shown to be written in (the
 * screen's `showWritable` puts an editor up), and once it is the selected note the focus goes to
 * its title; its row comes into view as the selected one.
 */
export function useNewNote(projectId: string | null, selectedId: string | undefined, addNote: (note: Note) => void, showWritable: () => void) {
  const titleRef = useRef<HTMLInputElement | null>(null);
  const titleFor = useRef<string | null>(null);
  const writable = useRef(showWritable);
  writable.current = showWritable;
  const createNote = useCallback(
    async (title: string, content: string, folder?: string) => {
      try {
        const note = await useNotesStore.getState().create(projectId, title, content);
        if (folder) setNoteMeta(note.id, { folder });
        markNewRow(noteRowKey(note.id));
        writable.current();
        titleFor.current = note.id;
        addNote(note);
      } catch (e) {
        pushToast('Could not create the note', errorMessage(e));
      }
    },
    [projectId, addNote],
  );
  useEffect(() => {
    if (selectedId === undefined || titleFor.current !== selectedId) return;
    titleFor.current = null;
    titleRef.current?.focus();
  }, [selectedId]);

  const createFromTemplate = async (key: TemplateKey) => {
    const now = new Date();
    const built = templateOf(key).build(now);
    let content = built.content;
    if (key === 'daily_journal') {
      try {
        content = mergeCarryOver(content, (await api.carryOverJournalItems()) ?? []);
      } catch (e) {
        ignoreFailure('notes', 'the journal starts without carried items', e);
      }
    }
    await createNote(built.title, content);
  };
  return { createNote, createFromTemplate, titleRef };
}

/**
 * How the open note is shown: the editor, the preview or both, the reader, the graph in its place
 * (of the open note or of every note). `showWritable` leaves the reader, the preview alone and the
 * graph, so that a new note can be written in at once.
 */
export function useNoteView() {
  const [mode, setMode] = useState<ViewMode>('split');
  const [reader, setReader] = useState(false);
  const [graphShown, setGraphShown] = useState(false);
  const [graphWhole, setGraphWhole] = useState(false);
  const showWritable = useCallback(() => {
    setMode((m) => (m === 'preview' ? 'split' : m));
    setReader(false);
    setGraphShown(false);
  }, []);
  return {
    mode, setMode, reader, graphShown, setGraphShown, graphWhole, setGraphWhole, showWritable,
    toggleReader: () => setReader((r) => !r),
    toggleGraph: () => setGraphShown((g) => !g),
  };
}

/** Pins or unpins a note; a refused pin leaves it as it was. */
export async function togglePin(note: Pick<Note, 'id' | 'pinned'>): Promise<void> {
  try {
    await useNotesStore.getState().togglePin(note);
  } catch (e) {
    ignoreFailure('notes', 'the pin stays as it was', e);
  }
}

/** Deleting the open note once asked: a refused delete says why and keeps the question open. */
export function useNoteDelete() {
  const [asking, setAsking] = useState(false);
  const confirm = async () => {
    const id = useNotesStore.getState().work.id;
    if (!id) return;
    try {
      await useNotesStore.getState().remove(id);
    } catch (e) {
      pushToast('Could not delete the note', errorMessage(e));
      return;
    }
    setAsking(false);
  };
  return { asking, ask: () => setAsking(true), cancel: () => setAsking(false), confirm };
}
