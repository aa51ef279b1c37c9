import { useCallback, useEffect, useState } from 'react';
import type { ViewMode } from '../NotePane';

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
