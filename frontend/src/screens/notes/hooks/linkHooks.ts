import { useCallback, useEffect, useState } from 'react';
import { api } from '../../../api/client';
import { ignored, ignoreFailure } from '../../../api/ignored';
import type { Note, NoteAttachment } from '../../../api/types';
import { requestOpenNote, requestOpenTask } from '../../../lib/nav';
import { useNotesStore } from '../../../stores/notesStore';
import { pushToast } from '../../../stores/toastStore';
import { wikiTarget } from '../notesModel';

/** An empty list, the same one when the list was empty already (no draw for nothing). */
const none = <T>(list: T[]): T[] => (list.length === 0 ? list : []);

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
