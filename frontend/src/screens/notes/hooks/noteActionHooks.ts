import { useCallback, useEffect, useRef, useState } from 'react';
import { errorMessage } from '../../../api/bridge';
import { api } from '../../../api/client';
import { ignoreFailure } from '../../../api/ignored';
import type { Note, NoteVersion } from '../../../api/types';
import { markNewRow } from '../../../components/ui/newRow';
import { useNotesStore } from '../../../stores/notesStore';
import { pushToast } from '../../../stores/toastStore';
import { setNoteMeta } from '../noteMeta';
import { noteRowKey } from '../notesModel';
import { mergeCarryOver, templateOf, type TemplateKey } from '../noteTemplates';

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
