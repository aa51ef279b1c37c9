import { useCallback, useEffect, useRef, useState } from 'react';
import { api } from '../../../api/client';
import { ignoreFailure } from '../../../api/ignored';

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
