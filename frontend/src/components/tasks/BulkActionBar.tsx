import { Archive, Check, X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { api } from '../../api/client';
import { mergeClassNames as cn } from '../../api/classNames';
import type { TaskPatch } from '../../api/types';
import { isRealDay, localDay, tomorrowLocal } from '../../lib/dates';
import { useProjectsStore } from '../../stores/projectsStore';
import { useTasksStore } from '../../stores/tasksStore';
import { isTypingTarget } from '../../lib/keys';
import { deletionOf, DeleteTasksDialog, type Deletion } from './DeleteTasksDialog';
import { PRIORITY_OPTIONS } from './TaskDetailDialog';
import { ignored } from '../../api/ignored';

const BTN = 'h-7 rounded-md px-2 text-xs font-medium text-text-dim transition-colors hover:bg-bg-card hover:text-text disabled:opacity-50';
const SELECT = 'h-7 rounded-md bg-bg-card px-1.5 text-xs text-text-dim outline-none focus:ring-2 focus:ring-accent/50';

/**
 * Applies one change to every selected task at once. A task that fails is skipped; when all
 * have finished the selection is cleared, which hides the bar.
 */
export function BulkActionBar({ selected, onClear }: { selected: ReadonlySet<string>; onClear: () => void }) {
  const projects = useProjectsStore((s) => s.projects);
  const [busy, setBusy] = useState(false);
  const [day, setDay] = useState('');
  const [deleting, setDeleting] = useState<Deletion | null>(null);
  const askDelete = () => {
    const { tasks, childCounts } = useTasksStore.getState();
    setDeleting(deletionOf([...selected], tasks, childCounts));
  };

  // Delete or Backspace acts on the selected rows (ahead of the hover keys, which then stay quiet).
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (deleting || isTypingTarget(e.target) || e.metaKey || e.ctrlKey || e.altKey) return;
      if (e.key !== 'Delete' && e.key !== 'Backspace') return;
      e.preventDefault();
      const { tasks, childCounts } = useTasksStore.getState();
      setDeleting(deletionOf([...selected], tasks, childCounts));
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [selected, deleting]);

  const each = (action: (id: string) => Promise<unknown>) => {
    setBusy(true);
    Promise.allSettled([...selected].map((id) => action(id)))
      // One reload for the lot instead of one per task.
      .then(() => useTasksStore.getState().reload().catch(ignored('tasks', 'the list stays as it was until the next change')))
      .then(() => {
        setBusy(false);
        onClear();
      });
  };
  const patch = (p: TaskPatch) => each((id) => api.updateTask(id, p));

  return (
    <div
      role="toolbar"
      aria-label="Bulk actions"
      data-testid="bulk-bar"
      className="fixed bottom-20 left-1/2 z-30 flex -translate-x-1/2 items-center gap-1 rounded-xl border border-line bg-bg-soft px-2 py-1.5 shadow-2xl animate-fade-in"
    >
      <span className="px-1.5 text-xs font-semibold text-text">{selected.size} selected</span>
      <span className="mx-1 h-5 w-px bg-line" aria-hidden="true" />
      <button type="button" className={BTN} disabled={busy} onClick={() => patch({ scheduled_for_date: localDay() })}>
        Today
      </button>
      <button type="button" className={BTN} disabled={busy} onClick={() => patch({ scheduled_for_date: tomorrowLocal() })}>
        Tomorrow
      </button>
      <input
        type="date"
        title="Reschedule to specific date"
        aria-label="Reschedule to specific date"
        value={day}
        disabled={busy}
        onChange={(e) => {
          const value = e.target.value;
          setDay(value);
          if (isRealDay(value)) patch({ scheduled_for_date: value });
        }}
        className={SELECT}
      />
      <button type="button" className={BTN} disabled={busy} onClick={() => patch({ scheduled_for_date: null })}>
        Unschedule
      </button>
      <select
        aria-label="Move to project"
        className={SELECT}
        value=""
        disabled={busy}
        onChange={(e) => e.target.value && patch({ project_id: e.target.value })}
      >
        <option value="" disabled>
          Move to project…
        </option>
        {projects.map((p) => (
          <option key={p.id} value={p.id}>
            {p.name}
          </option>
        ))}
      </select>
      <select
        aria-label="Set priority"
        title="Set priority"
        className={SELECT}
        value=""
        disabled={busy}
        onChange={(e) => e.target.value && patch({ priority: Number(e.target.value) })}
      >
        <option value="" disabled>
          Priority…
        </option>
        {PRIORITY_OPTIONS.map((o) => (
          <option key={o.value} value={o.value}>
            {o.label}
          </option>
        ))}
      </select>
      <button type="button" className={cn(BTN, 'flex items-center gap-1')} disabled={busy} onClick={() => each((id) => useTasksStore.getState().complete(id))}>
        <Check className="h-3.5 w-3.5" aria-hidden="true" />
        Done
      </button>
      <button
        type="button"
        title="Archive"
        className={cn(BTN, 'flex items-center gap-1')}
        disabled={busy}
        onClick={() => patch({ status: 'archived' })}
      >
        <Archive className="h-3.5 w-3.5" aria-hidden="true" />
        Archive
      </button>
      <button
        type="button"
        className={cn(BTN, 'text-prio-p1 hover:bg-prio-p1/10 hover:text-prio-p1')}
        disabled={busy}
        onClick={askDelete}
      >
        Delete
      </button>
      <button
        type="button"
        aria-label="Clear"
        className="ml-1 flex h-7 w-7 items-center justify-center rounded-md text-text-faint hover:bg-bg-card hover:text-text"
        onClick={onClear}
      >
        <X className="h-4 w-4" aria-hidden="true" />
      </button>
      <DeleteTasksDialog
        deletion={deleting}
        onCancel={() => setDeleting(null)}
        onConfirm={(d) => {
          setDeleting(null);
          each((id) => (d.ids.includes(id) ? api.deleteTask(id) : Promise.resolve()));
        }}
      />
    </div>
  );
}
