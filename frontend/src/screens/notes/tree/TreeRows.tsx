import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { NoteSummary } from '../../../api/types';
import { useRovingList } from '../../../components/ui/rovingList';
import { useNewRowIndex } from '../../../components/ui/newRow';
import { useLightRows, useVirtualRows } from '../../../components/ui/virtualRows';
import type { NoteMeta } from '../noteMeta';
import { noteRowKey, type TreeRow } from '../notesModel';
import { FolderRow } from './FolderRow';
import { LightNoteRow, NoteRow } from './NoteRow';
import type { NotesTreeProps } from './treeProps';

// Every row, folder or note, is this high (h-7): rows are placed by it without measuring them.
const ROW_HEIGHT = 28;

/** How long the mounted rows must stay the same before their thumbnails are asked for. */
const SHOWN_PAUSE_MS = 120;

type TreeRowsProps = NotesTreeProps & {
  rows: TreeRow<NoteSummary>[];
  meta: Record<string, NoteMeta>;
  onToggleFolder: (path: string) => void;
  onNewSubfolder: (path: string) => void;
};

const keyOf = (r: TreeRow<NoteSummary>) => (r.kind === 'folder' ? `f:${r.node.path}` : noteRowKey(r.note.id));

export function TreeRows({ rows, onToggleFolder, onNewSubfolder, onShownNotes, ...props }: TreeRowsProps) {
  const listRef = useRef<HTMLDivElement | null>(null);
  // The same key reader while the rows stay the same: the virtualizer measures every row again
  // whenever it changes.
  const getKey = useCallback((i: number) => keyOf(rows[i]), [rows]);
  // One Tab stop: the arrows go from row to row (Left and Right close and open a folder).
  const revealRef = useRef<(index: number) => void>(() => undefined);
  const [keyTarget, setKeyTarget] = useState<number | null>(null);
  const rowsRef = useRef(rows);
  rowsRef.current = rows;
  const onSide = useCallback(
    (step: -1 | 1, from: HTMLElement) => {
      const row = rowsRef.current[Number(from.closest<HTMLElement>('[data-index]')?.dataset.index)];
      if (row?.kind !== 'folder' || row.expanded === step > 0) return false;
      onToggleFolder(row.node.path);
      return true;
    },
    [onToggleFolder],
  );
  const roving = useRovingList({ listRef, count: rows.length, reveal: useCallback((i: number) => revealRef.current(i), []), onSide });
  // A note just made is brought into view and marked, wherever the list puts it.
  const scrollToNew = useRef<(index: number) => void>(() => undefined);
  const added = useNewRowIndex(rows.length, getKey, (i) => scrollToNew.current(i));
  const keep = useMemo(
    () => [roving.focused ?? -1, keyTarget ?? -1, added].filter((i) => i >= 0 && i < rows.length),
    [roving.focused, keyTarget, added, rows.length],
  );
  // Few rows beyond the screen: scrolling mounts the rows it reaches before the frame is painted.
  const virtual = useVirtualRows({ count: rows.length, estimateSize: ROW_HEIGHT, gap: 0, getKey, listRef, keep, overscan: 3, initialHeight: window.innerHeight });
  scrollToNew.current = (i) => virtual.virtualizer.scrollToIndex(i, { align: 'center' });
  revealRef.current = (i) => {
    setKeyTarget(i);
    virtual.virtualizer.scrollToIndex(i, { align: 'auto' });
  };
  // A note selected from elsewhere (made new below the pinned ones, opened from a link) is
  // brought into view; the list is searched for it only until it is found there.
  const revealedNote = useRef<string | null>(null);
  const selectedNote = props.selectedId;
  useEffect(() => {
    if (selectedNote === null || revealedNote.current === selectedNote) return;
    const i = rows.findIndex((r) => r.kind === 'note' && r.note.id === selectedNote);
    if (i < 0) return;
    revealedNote.current = selectedNote;
    virtual.virtualizer.scrollToIndex(i, { align: 'auto' });
  }, [selectedNote, rows, virtual.virtualizer]);
  // Rows reached many at a time (a fling, a jump) are drawn light first and filled in once calm;
  // the selected row and the one the keyboard goes to are drawn full.
  const full = keyTarget !== null && rows[keyTarget] ? keyOf(rows[keyTarget]) : props.selectedId === null ? null : `n:${props.selectedId}`;
  const light = useLightRows(virtual.keys, full);
  // Rows are drawn again only when what they show changes: the handlers given to them stay the same.
  const latest = useRef(props);
  latest.current = props;
  const onSelect = useCallback((id: string) => latest.current.onSelect(id), []);
  const onTogglePin = useCallback((note: NoteSummary) => latest.current.onTogglePin(note), []);
  const onNewInFolder = useCallback((path: string) => latest.current.onNewInFolder(path), []);
  const shownKeys = virtual.keys;
  // Told once the rows stay put for a moment, not on every frame of a scroll.
  useEffect(() => {
    if (!onShownNotes) return;
    const timer = window.setTimeout(() => onShownNotes(shownKeys.filter((k) => k.startsWith('n:')).map((k) => k.slice(2))), SHOWN_PAUSE_MS);
    return () => window.clearTimeout(timer);
  }, [shownKeys, onShownNotes]);
  const { selectedId, global, projectsById, thumbnails, meta } = props;
  return (
    <div className="min-h-0 flex-1 overflow-y-auto [contain:strict]" data-testid="notes-tree-scroll">
      <div ref={listRef} style={virtual.padding} role="list" aria-label="Notes" {...roving.listProps}>
        {virtual.indexes.map((i) => {
          const row = rows[i];
          // Rows are placed by their fixed height: they need no wrapper to be measured by.
          if (row.kind === 'folder')
            return <FolderRow key={keyOf(row)} index={i} row={row} onToggle={onToggleFolder} onNewNote={onNewInFolder} onNewSubfolder={onNewSubfolder} />;
          const { note } = row;
          const key = keyOf(row);
          if (light.has(key)) return <LightNoteRow key={key} index={i} note={note} depth={row.depth} selected={note.id === selectedId} />;
          const project = global && note.project_id ? projectsById[note.project_id] : undefined;
          return (
            <NoteRow
              key={key}
              index={i}
              note={note}
              depth={row.depth}
              icon={meta[note.id]?.icon}
              thumb={thumbnails.get(note.id)}
              selected={note.id === selectedId}
              projectColor={project?.color}
              projectName={project?.name}
              onSelect={onSelect}
              onTogglePin={onTogglePin}
            />
          );
        })}
      </div>
    </div>
  );
}
