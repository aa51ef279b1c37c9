import { useEffect, useRef, useState } from 'react';
import { api } from '../../../api/client';
import { ignored } from '../../../api/ignored';
import type { NoteSummary, TagCount } from '../../../api/types';
import { useNotesStore } from '../../../stores/notesStore';
import { useProjectsStore } from '../../../stores/projectsStore';

/** How long typing in the search may pause before the back end is asked. */
const SEARCH_PAUSE_MS = 200;

/** How long the list must stay as it is before its tags are asked again. */
const TAGS_PAUSE_MS = 250;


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
