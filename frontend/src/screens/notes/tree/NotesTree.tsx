import { ArrowDownUp, ChevronDown, ChevronsDownUp, ChevronsUpDown, FolderPlus, Plus } from 'lucide-react';
import { useEffect, useMemo, useRef, useState } from 'react';
import { mergeClassNames as cn } from '../../../api/classNames';
import type { NoteSummary } from '../../../api/types';
import { TutorialButton } from '../../../components/tutorial/TutorialButton';
import { Button } from '../../../components/ui';
import { useRovingGroup } from '../../../components/ui/rovingList';
import { useAllNoteMeta, useTreeExpanded, useTreeSort } from '../noteMeta';
import { NoteMenu, type MenuEntry } from '../NoteMenu';
import { allFolderPaths, buildFolderTree, cleanFolderName, NOTE_SORT_KEYS, pathPrefixes, sortNotesOnto, treeRows, type SortedNotes } from '../notesModel';
import { NOTE_TEMPLATES } from '../noteTemplates';
import { FolderDialog } from './FolderDialog';
import type { NotesTreeProps } from './treeProps';
import { TreeRows } from './TreeRows';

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
