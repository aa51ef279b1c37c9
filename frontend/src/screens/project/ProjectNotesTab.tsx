import { format } from 'date-fns';
import { useEffect, useState } from 'react';
import { api } from '../../api/client';
import { mergeClassNames as cn } from '../../api/classNames';
import type { Note, Project } from '../../api/types';
import { SkeletonList } from '../../components/ui/Skeleton';
import { parseInstant } from '../../lib/dates';

/** The project's notes, newest first; one opens in place to be read. */
export function ProjectNotesTab({ project, initialNoteId }: { project: Project; initialNoteId?: string }) {
  const [notes, setNotes] = useState<Note[] | null>(null);
  const [failed, setFailed] = useState(false);
  const [openId, setOpenId] = useState<string | null>(initialNoteId ?? null);

  useEffect(() => {
    let live = true;
    setNotes(null);
    setFailed(false);
    api.listNotes(project.id, null).then(
      (list) => live && setNotes(Array.isArray(list) ? list : []),
      () => {
        if (!live) return;
        setNotes([]);
        setFailed(true);
      },
    );
    return () => {
      live = false;
    };
  }, [project.id]);

  if (notes === null) return <SkeletonList rows={3} rowClassName="h-14" />;
  if (failed) return <p className="py-6 text-sm text-text-faint">The notes could not be loaded.</p>;
  if (notes.length === 0) return <p className="py-6 text-sm text-text-faint">No notes in this project.</p>;
  return (
    <div className="flex flex-col gap-2" data-testid="project-notes">
      {notes.map((n) => {
        const open = openId === n.id;
        const updated = parseInstant(n.updated_at);
        return (
          <div key={n.id} className={cn('rounded-xl bg-bg-soft ring-soft', open && 'ring-1 ring-accent/40')}>
            <button type="button" onClick={() => setOpenId(open ? null : n.id)} className="flex w-full items-center gap-3 px-4 py-3 text-left">
              <span className="min-w-0 flex-1 truncate text-sm font-medium">{n.title || 'Untitled'}</span>
              {updated && <span className="shrink-0 text-xs text-text-faint">{format(updated, 'MMM d')}</span>}
            </button>
            {open ? (
              <pre className="whitespace-pre-wrap break-words px-4 pb-4 font-sans text-sm text-text-dim">{n.content}</pre>
            ) : (
              n.content && <p className="truncate px-4 pb-3 text-xs text-text-faint">{n.content.replace(/\s+/g, ' ').slice(0, 160)}</p>
            )}
          </div>
        );
      })}
    </div>
  );
}
