import {
  ArrowDownUp,
  ChevronDown,
  ChevronRight,
  ChevronsDownUp,
  ChevronsUpDown,
  FilePlus,
  Folder,
  FolderOpen,
  FolderPlus,
  PanelLeftClose,
  PanelLeftOpen,
  Plus,
} from 'lucide-react';
import { memo, useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { fileSrc } from '../../api/bridge';
import { mergeClassNames as cn } from '../../api/classNames';
import type { NoteSummary, Project, TagCount } from '../../api/types';
import { TutorialButton } from '../../components/tutorial/TutorialButton';
import { Button, Modal } from '../../components/ui';
import { useRovingGroup, useRovingList } from '../../components/ui/rovingList';
import { useNewRowIndex } from '../../components/ui/newRow';
import { useLightRows, useVirtualRows } from '../../components/ui/virtualRows';
import { readSidebarCollapsed, useAllNoteMeta, useTreeExpanded, useTreeSort, writeSidebarCollapsed, type NoteMeta } from './noteMeta';
import { iconOf } from './NotePickers';
import { NoteMenu, type MenuEntry } from './NoteMenu';
import {
  allFolderPaths,
  buildFolderTree,
  cleanFolderName,
  NOTE_SORT_KEYS,
  noteDisplayTitle,
  noteRowKey,
  pathPrefixes,
  sortNotesOnto,
  treeRows,
  type SortedNotes,
  type TreeRow,
} from './notesModel';
import { NOTE_TEMPLATES, type TemplateKey } from './noteTemplates';
import { DialogFooter } from '../../components/ui/DialogFooter';
import { inQuotes } from '../../lib/spoken';

export interface NotesTreeProps {
  notes: readonly NoteSummary[];
  /** Whether the list has come: until then it is not known to be empty. */
  loaded: boolean;
  /** The list could not be read (the screen says why, beside it). */
  failed?: boolean;
  /** While a search is on, the ids of the notes it found; null shows every note. */
  matches: ReadonlySet<string> | null;
  search: string;
  onSearch: (text: string) => void;
  selectedId: string | null;
  onSelect: (id: string) => void;
  tags: readonly TagCount[];
  activeTag: string | null;
  onTag: (tag: string | null) => void;
  global: boolean;
  projectsById: Record<string, Project>;
  thumbnails: ReadonlyMap<string, string>;
  onTogglePin: (note: NoteSummary) => void;
  onNewNote: () => void;
  onNewFromTemplate: (key: TemplateKey) => void;
  onNewInFolder: (path: string) => void;
  /** Shown at the right end of the toolbar. */
  toolbarEnd?: ReactNode;
  /** Told the ids of the notes whose rows are mounted, once they have stayed the same a moment. */
  onShownNotes?: (ids: readonly string[]) => void;
}

// Every row, folder or note, is this high (h-7): rows are placed by it without measuring them.
const ROW_HEIGHT = 28;

/** How long the mounted rows must stay the same before their thumbnails are asked for. */
const SHOWN_PAUSE_MS = 120;

/** The notes sidebar: new notes and folders, sort, search, tags and the folder tree. */
export function NotesTree(props: NotesTreeProps) {
  const { notes, loaded, failed, matches, search, onSearch, tags, activeTag, onTag } = props;
  const meta = useAllNoteMeta();
  const { expanded, toggle, expand, collapseAll } = useTreeExpanded();
  const [sort, setSort] = useTreeSort();
  const [folderDialog, setFolderDialog] = useState<{ parent: string } | null>(null);
  const tagGroup = useRovingGroup<HTMLDivElement>();

  // A list that grows by slices is sorted a slice at a time.
  const sortedBefore = useRef<SortedNotes<NoteSummary> | null>(null);
  const shown = useMemo(() => shownNotes(notes, search, matches), [notes, search, matches]);
  const sorted = useMemo(() => (sortedBefore.current = sortNotesOnto(sortedBefore.current, shown, sort)).sorted, [shown, sort]);
  const tree = useMemo(() => buildFolderTree(sorted, (id) => meta[id]?.folder), [sorted, meta]);
  const rows = useMemo(() => treeRows(tree, expanded), [tree, expanded]);

  // A note selected inside closed folders has them opened, so that its row is there to be shown
  // (closing them afterwards is the user's to do).
  const selectedFolder = props.selectedId === null ? undefined : meta[props.selectedId]?.folder;
  const expandedRef = useRef(expanded);
  expandedRef.current = expanded;
  useEffect(() => {
    if (!selectedFolder) return;
    const closed = pathPrefixes(selectedFolder).filter((p) => !expandedRef.current.has(p));
    if (closed.length > 0) expand(closed);
  }, [props.selectedId, selectedFolder, expand]);

  const createFolder = (name: string) => {
    const parent = folderDialog?.parent ?? '';
    const clean = cleanFolderName(name);
    if (clean === '') return;
    const path = parent === '' ? clean : `${parent}/${clean}`;
    props.onNewInFolder(path);
    setFolderDialog(null);
    expand([...pathPrefixes(parent), path]);
  };

  const newNoteMenu: MenuEntry[] = [
    { label: 'Blank note', onSelect: props.onNewNote },
    'separator',
    ...NOTE_TEMPLATES.filter((t) => t.key !== 'blank').map((t) => ({ label: t.label, onSelect: () => props.onNewFromTemplate(t.key) })),
  ];
  const sortMenu: MenuEntry[] = NOTE_SORT_KEYS.flatMap(([key, label], i): MenuEntry[] => [
    ...(i === 2 || i === 4 ? (['separator'] as MenuEntry[]) : []),
    { label, checked: sort === key, onSelect: () => setSort(key) },
  ]);

  return (
    <div className="flex h-full min-h-0 flex-col gap-2" data-testid="notes-tree">
      <div className="flex items-center gap-0.5">
        <NoteMenu
          entries={newNoteMenu}
          focusMoves
          trigger={
            <Button variant="primary" size="sm" aria-label="New note" className="flex-1 whitespace-nowrap">
              <Plus className="h-4 w-4" aria-hidden="true" />
              New note
              <ChevronDown className="h-3 w-3" aria-hidden="true" />
            </Button>
          }
        />
        <TutorialButton tutorialKey="notes" />
        {props.toolbarEnd}
      </div>
      <div className="flex items-center gap-0.5">
        <Button variant="ghost" size="sm" iconOnly title="New folder" onClick={() => setFolderDialog({ parent: '' })}>
          <FolderPlus className="h-4 w-4" />
        </Button>
        <NoteMenu
          entries={sortMenu}
          trigger={
            <Button variant="ghost" size="sm" iconOnly title="Sort notes">
              <ArrowDownUp className="h-4 w-4" />
            </Button>
          }
        />
        <Button variant="ghost" size="sm" iconOnly title="Collapse all" onClick={collapseAll}>
          <ChevronsDownUp className="h-4 w-4" />
        </Button>
        <Button variant="ghost" size="sm" iconOnly title="Expand all" onClick={() => expand(allFolderPaths(tree.root))}>
          <ChevronsUpDown className="h-4 w-4" />
        </Button>
      </div>

      <input
        dir="auto"
        type="search"
        value={search}
        onChange={(e) => onSearch(e.target.value)}
        placeholder="Search title or text…"
        aria-label="Search notes"
        className="h-8 rounded-lg bg-bg-card px-2.5 text-sm text-text outline-none placeholder:text-text-faint focus-visible:ring-2 focus-visible:ring-accent/50"
      />

      {tags.length > 0 && (
        <div className="max-h-32 overflow-y-auto" data-testid="note-tags">
          <p className="mb-1 text-xs font-medium text-text-faint">Tags</p>
          <div {...tagGroup} role="group" aria-label="Filter by tag" className="flex flex-wrap gap-1">
            <TagChip label="All" active={activeTag === null} onClick={() => onTag(null)} />
            {tags.map(([tag, count]) => (
              <TagChip key={tag} label={`#${tag}`} count={count} active={activeTag === tag} onClick={() => onTag(activeTag === tag ? null : tag)} />
            ))}
          </div>
        </div>
      )}

      {failed && notes.length === 0 ? (
        <p className="px-2 py-4 text-sm text-prio-p1" data-testid="notes-read-failed">
          The notes could not be read.
        </p>
      ) : !loaded && notes.length === 0 ? (
        <p className="px-2 py-4 text-sm text-text-faint" data-testid="notes-loading">
          Loading notes…
        </p>
      ) : notes.length === 0 ? (
        <p className="px-2 py-4 text-sm text-text-faint">No notes yet.</p>
      ) : (
        <TreeRows
          rows={rows}
          meta={meta}
          {...props}
          onToggleFolder={toggle}
          onNewSubfolder={(path) => {
            expand([path]);
            setFolderDialog({ parent: path });
          }}
        />
      )}

      <FolderDialog parent={folderDialog?.parent ?? null} onCancel={() => setFolderDialog(null)} onCreate={createFolder} />
    </div>
  );
}

/** The notes the tree shows: all of them, or while a search is on, those it found. */
function shownNotes(notes: readonly NoteSummary[], search: string, matches: ReadonlySet<string> | null): readonly NoteSummary[] {
  if (search.trim() === '' || matches === null) return notes;
  return notes.filter((n) => matches.has(n.id));
}

function TagChip({ label, count, active, onClick }: { label: string; count?: number; active: boolean; onClick: () => void }) {
  return (
    <button
      type="button"
      onClick={onClick}
      aria-pressed={active}
      className={cn('rounded-full px-2 py-0.5 text-xs', active ? 'bg-accent text-on-accent' : 'bg-bg-card text-text-dim hover:text-text')}
    >
      {label}
      {count !== undefined && <span className="ml-1 opacity-60">{count}</span>}
    </button>
  );
}

type TreeRowsProps = NotesTreeProps & {
  rows: TreeRow<NoteSummary>[];
  meta: Record<string, NoteMeta>;
  onToggleFolder: (path: string) => void;
  onNewSubfolder: (path: string) => void;
};

const keyOf = (r: TreeRow<NoteSummary>) => (r.kind === 'folder' ? `f:${r.node.path}` : noteRowKey(r.note.id));

function TreeRows({ rows, onToggleFolder, onNewSubfolder, onShownNotes, ...props }: TreeRowsProps) {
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

function FolderRow({
  index,
  row,
  onToggle,
  onNewNote,
  onNewSubfolder,
}: {
  index: number;
  row: Extract<TreeRow<NoteSummary>, { kind: 'folder' }>;
  onToggle: (path: string) => void;
  onNewNote: (path: string) => void;
  onNewSubfolder: (path: string) => void;
}) {
  const { node, depth, count, expanded } = row;
  const Icon = expanded ? FolderOpen : Folder;
  return (
    <div
      role="listitem"
      data-row=""
      data-index={index}
      className="group flex h-7 items-center rounded-md pr-1 hover:bg-bg-soft"
      style={{ paddingLeft: 4 + 14 * depth }}
      data-folder={node.path}
    >
      <button
        type="button"
        tabIndex={-1}
        data-row-focus=""
        aria-expanded={expanded}
        aria-label={count > 0 ? `${node.name}, ${count} ${count === 1 ? 'note' : 'notes'}` : node.name}
        className="flex min-w-0 flex-1 items-center gap-1 text-left text-sm"
        onClick={() => onToggle(node.path)}
      >
        {expanded ? <ChevronDown className="h-3 w-3 shrink-0" aria-hidden="true" /> : <ChevronRight className="h-3 w-3 shrink-0" aria-hidden="true" />}
        <Icon className={cn('h-4 w-4 shrink-0', expanded && 'text-accent')} aria-hidden="true" />
        <span className="truncate" dir="auto">{node.name}</span>
      </button>
      <span className="hidden gap-0.5 group-hover:flex group-focus-within:flex">
        <button type="button" tabIndex={-1} title={`New note in ${node.name}`} aria-label="New note in folder" onClick={() => onNewNote(node.path)} className="rounded p-0.5 text-text-faint hover:text-text">
          <FilePlus className="h-3.5 w-3.5" aria-hidden="true" />
        </button>
        <button type="button" tabIndex={-1} title={`New subfolder under ${node.name}`} aria-label="New subfolder" onClick={() => onNewSubfolder(node.path)} className="rounded p-0.5 text-text-faint hover:text-text">
          <FolderPlus className="h-3.5 w-3.5" aria-hidden="true" />
        </button>
      </span>
      <span className="w-5 shrink-0 text-right text-xs text-text-faint" aria-hidden="true">
        {count > 0 ? count : ''}
      </span>
    </div>
  );
}

const NoteRow = memo(function NoteRow({
  index,
  note,
  depth,
  icon,
  thumb,
  selected,
  projectColor,
  projectName,
  onSelect,
  onTogglePin,
}: {
  index: number;
  note: NoteSummary;
  depth: number;
  icon: string | undefined;
  thumb: string | undefined;
  selected: boolean;
  projectColor: string | undefined;
  projectName: string | undefined;
  onSelect: (id: string) => void;
  onTogglePin: (note: NoteSummary) => void;
}) {
  const Icon = iconOf(icon);
  const pinned = note.pinned === 1;
  return (
    // A click anywhere on the row opens the note; the keyboard opens it from its title (Enter or Space).
    <div
      role="listitem"
      aria-label={noteDisplayTitle(note)}
      data-row=""
      data-index={index}
      data-note={note.id}
      data-row-id={noteRowKey(note.id)}
      onClick={() => onSelect(note.id)}
      className={cn('group flex h-7 cursor-pointer items-center gap-1.5 rounded-md pr-1 text-sm', selected ? 'bg-accent/15 text-text' : 'text-text-dim hover:bg-bg-soft')}
      style={{ paddingLeft: 22 + 14 * depth }}
    >
      <button
        type="button"
        tabIndex={-1}
        data-row-focus=""
        aria-current={selected ? 'true' : undefined}
        aria-description={projectName}
        className="flex h-full min-w-0 flex-1 items-center gap-1.5 text-left"
      >
        {Icon ? (
          <Icon className="h-3.5 w-3.5 shrink-0 text-accent" aria-hidden="true" />
        ) : thumb ? (
          <img src={fileSrc(thumb)} alt="" className="h-3 w-3 shrink-0 rounded-sm object-cover" data-testid="note-thumb" />
        ) : (
          <span className="row-icon row-icon-file h-3.5 w-3.5" aria-hidden="true" />
        )}
        <span className="min-w-0 flex-1 truncate" dir="auto">{noteDisplayTitle(note)}</span>
      </button>
      {projectColor !== undefined && <span className="h-2 w-2 shrink-0 rounded-full" style={{ backgroundColor: projectColor }} title={projectName} aria-hidden="true" />}
      <button
        type="button"
        tabIndex={-1}
        title={pinned ? `Unpin ${inQuotes(noteDisplayTitle(note))}` : `Pin ${inQuotes(noteDisplayTitle(note))}`}
        onClick={(e) => {
          e.stopPropagation();
          onTogglePin(note);
        }}
        className={cn('rounded p-0.5', pinned ? 'text-accent' : 'invisible text-text-faint hover:text-text group-focus-within:visible group-hover:visible')}
      >
        <span className="row-icon row-icon-pin block h-3 w-3" aria-hidden="true" />
      </button>
    </div>
  );
});

/** A note's row while the list moves fast: its title in place, without icon or buttons. */
const LightNoteRow = memo(function LightNoteRow({ index, note, depth, selected }: { index: number; note: NoteSummary; depth: number; selected: boolean }) {
  return (
    <div
      role="listitem"
      data-index={index}
      data-note={note.id}
      data-row-id={noteRowKey(note.id)}
      className={selected ? LIGHT_ROW_SELECTED : LIGHT_ROW}
      style={{ paddingLeft: 22 + 14 * depth }}
    >
      <span className="h-3.5 w-3.5 shrink-0" />
      <span className="min-w-0 flex-1 truncate" dir="auto">{noteDisplayTitle(note)}</span>
    </div>
  );
});

const LIGHT_ROW = 'flex h-7 items-center gap-1.5 rounded-md pr-1 text-sm text-text-dim';
const LIGHT_ROW_SELECTED = 'flex h-7 items-center gap-1.5 rounded-md pr-1 text-sm bg-accent/15 text-text';

function FolderDialog({ parent, onCancel, onCreate }: { parent: string | null; onCancel: () => void; onCreate: (name: string) => void }) {
  const [name, setName] = useState('');
  const sub = parent !== null && parent !== '';
  const close = () => {
    setName('');
    onCancel();
  };
  const create = () => {
    if (cleanFolderName(name) === '') return;
    onCreate(name);
    setName('');
  };
  const segments = parent ? parent.split('/') : [];
  return (
    <Modal open={parent !== null} onOpenChange={(o) => !o && close()} title={sub ? 'New subfolder' : 'New folder'} className="w-[380px]">
      {sub && (
        <p className="mb-2 text-sm text-text-dim">
          Inside <span className="font-medium text-text">{segments[segments.length - 1]}</span>
        </p>
      )}
      <label className="block text-sm font-medium" htmlFor="note-folder-name">
        Folder name
      </label>
      <input
        dir="auto"
        id="note-folder-name"
        autoFocus
        value={name}
        placeholder={sub ? 'Subfolder name' : 'e.g. Work, Reading'}
        onChange={(e) => setName(e.target.value)}
        onKeyDown={(e) => e.key === 'Enter' && create()}
        className="mt-1 h-9 w-full rounded-lg bg-bg-card px-3 text-sm outline-none focus-visible:ring-2 focus-visible:ring-accent/50"
      />
      <p className="mt-2 text-xs text-text-faint">A blank note is created inside so the folder stays visible.</p>
      <DialogFooter>
        <Button variant="ghost" onClick={close}>
          Cancel
        </Button>
        <Button variant="primary" disabled={cleanFolderName(name) === ''} onClick={create}>
          Create
        </Button>
      </DialogFooter>
    </Modal>
  );
}

/** The sidebar's frame: the tree (given the collapse button), or a narrow strip that opens it again. */
export function NotesSidebarFrame({ children }: { children: (collapseButton: ReactNode) => ReactNode }) {
  const [collapsed, setCollapsed] = useState(readSidebarCollapsed);
  const set = (value: boolean) => {
    setCollapsed(value);
    writeSidebarCollapsed(value);
  };
  if (collapsed)
    return (
      <aside aria-label="Notes list" className="flex w-9 shrink-0 flex-col items-center border-r border-line py-2">
        <Button variant="ghost" size="sm" iconOnly title="Expand sidebar" onClick={() => set(false)}>
          <PanelLeftOpen className="h-4 w-4" />
        </Button>
      </aside>
    );
  const collapseButton = (
    <Button variant="ghost" size="sm" iconOnly title="Collapse sidebar" onClick={() => set(true)}>
      <PanelLeftClose className="h-4 w-4" />
    </Button>
  );
  return (
    // On a narrow page (large text) the list leaves the editor most of the room.
    <aside aria-label="Notes list" className="flex w-64 max-w-[40%] shrink-0 flex-col border-r border-line p-2" data-testid="notes-sidebar">
      {children(collapseButton)}
    </aside>
  );
}

const WARM_NOTES: NoteSummary[] = [
  { id: 'warm-1', project_id: null, title: 'Pinned', preview: '', created_at: '2026-01-01T00:00:00Z', updated_at: '2026-01-02T00:00:00Z', pinned: 1 },
  { id: 'warm-2', project_id: null, title: 'Note', preview: '', created_at: '2026-01-01T00:00:00Z', updated_at: '2026-01-01T00:00:00Z', pinned: 0 },
];
const ignoreWarm = () => undefined;

/**
 * Draws a small tree where nobody sees it, lays it out and drops it, once, while the page is idle:
 * the first visit of the notes then runs the tree's code warm and finds its rows' styles known.
 */
export function warmNotesTree(): void {
  const host = document.createElement('div');
  host.setAttribute('aria-hidden', 'true');
  host.style.cssText = 'position:fixed;left:-10000px;top:0;width:256px;height:320px;visibility:hidden;contain:strict;pointer-events:none';
  document.body.appendChild(host);
  const root = createRoot(host);
  try {
    flushSync(() =>
      root.render(
        <NotesTree
          notes={WARM_NOTES}
          loaded
          matches={null}
          search=""
          onSearch={ignoreWarm}
          selectedId="warm-1"
          onSelect={ignoreWarm}
          tags={[['warm', 2]]}
          activeTag={null}
          onTag={ignoreWarm}
          global
          projectsById={{}}
          thumbnails={new Map()}
          onTogglePin={ignoreWarm}
          onNewNote={ignoreWarm}
          onNewFromTemplate={ignoreWarm}
          onNewInFolder={ignoreWarm}
        />,
      ),
    );
    void host.offsetHeight;
  } finally {
    root.unmount();
    host.remove();
  }
}
