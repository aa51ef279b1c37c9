import { ChevronDown, ChevronRight, FilePlus, Folder, FolderOpen, FolderPlus } from 'lucide-react';
import { mergeClassNames as cn } from '../../../api/classNames';
import type { NoteSummary } from '../../../api/types';
import type { TreeRow } from '../notesModel';

export function FolderRow({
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
