import { useCallback } from 'react';
import { errorMessage } from '../../../api/bridge';
import { api } from '../../../api/client';
import { ignored } from '../../../api/ignored';
import type { NoteAttachment } from '../../../api/types';
import { isolate } from '../../../lib/bidi';
import { useNotesStore } from '../../../stores/notesStore';
import { pushToast } from '../../../stores/toastStore';
import { attachmentMarkdown } from '../notesModel';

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
