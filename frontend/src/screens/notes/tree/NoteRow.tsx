import { memo } from 'react';
import { fileSrc } from '../../../api/bridge';
import { mergeClassNames as cn } from '../../../api/classNames';
import type { NoteSummary } from '../../../api/types';
import { inQuotes } from '../../../lib/spoken';
import { iconOf } from '../NotePickers';
import { noteDisplayTitle, noteRowKey } from '../notesModel';

export const NoteRow = memo(function NoteRow({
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
export const LightNoteRow = memo(function LightNoteRow({ index, note, depth, selected }: { index: number; note: NoteSummary; depth: number; selected: boolean }) {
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
