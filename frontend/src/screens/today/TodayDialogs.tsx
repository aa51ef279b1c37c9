import { AlertTriangle } from 'lucide-react';
import { useEffect, useState } from 'react';
import { api } from '../../api/client';
import { errorMessage } from '../../api/bridge';
import type { Task } from '../../api/types';
import { Button } from '../../components/ui/Button';
import { Modal } from '../../components/ui/Dialog';
import { parseInstant, wholeLocalDays } from '../../lib/dates';
import { pushToast } from '../../stores/toastStore';
import type { WhyStuck } from './useTodayAi';
import { DialogFooter } from '../../components/ui/DialogFooter';

export function daysOld(createdAt: string, now: Date = new Date()): string {
  const created = parseInstant(createdAt);
  const n = created ? Math.max(0, wholeLocalDays(created, now)) : 0;
  return `${n} ${n === 1 ? 'day' : 'days'} old`;
}

/**
 * The count of stale tasks in the day plan's header, and their dialog. It asks again whenever
 * the list changes, and draws only itself when the answer comes.
 */
export function StaleTasks({ tasks, whyStuck }: { tasks: readonly Task[]; whyStuck: WhyStuck }) {
  const [stale, setStale] = useState<Task[]>([]);
  const [open, setOpen] = useState(false);
  useEffect(() => {
    let live = true;
    api.listStaleTasks(3).then(
      (list) => live && setStale(Array.isArray(list) ? list : []),
      () => live && setStale([]),
    );
    return () => {
      live = false;
    };
  }, [tasks]);
  return (
    <>
      {stale.length > 0 && (
        <button
          type="button"
          onClick={() => setOpen(true)}
          className="flex h-7 items-center gap-1 rounded-full bg-prio-p2/15 px-2.5 text-xs font-medium text-prio-p2 hover:bg-prio-p2/25"
          title="Stale tasks"
          aria-label={`${stale.length} stale ${stale.length === 1 ? 'task' : 'tasks'}`}
        >
          <AlertTriangle className="h-3.5 w-3.5" aria-hidden="true" />
          {stale.length}
        </button>
      )}
      <StaleDialog open={open} onOpenChange={setOpen} tasks={stale} whyStuck={whyStuck} />
    </>
  );
}

/** Today's open tasks that have waited too long, each with an AI "why stuck?". */
export function StaleDialog({
  open,
  onOpenChange,
  tasks,
  whyStuck,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  tasks: Task[];
  whyStuck: WhyStuck;
}) {
  const { answers, running } = whyStuck;

  return (
    <Modal open={open} onOpenChange={onOpenChange} title="Stale tasks" hideTitle className="flex max-h-[80vh] w-[600px] flex-col">
      <div className="mb-3 flex items-center gap-2 text-base font-semibold">
        <AlertTriangle className="h-4 w-4 text-prio-p2" aria-hidden="true" />
        Stale tasks
      </div>
      <div className="-mx-1 flex min-h-0 flex-1 flex-col gap-2 overflow-y-auto px-1">
        {tasks.length === 0 && <p className="text-sm text-text-faint">Nothing stale.</p>}
        {tasks.map((t) => (
          <StaleRow key={t.id} task={t} running={running[t.id] === true} answer={answers[t.id]} onWhyStuck={whyStuck.ask} />
        ))}
      </div>
      <DialogFooter>
        <Button variant="ghost" onClick={() => onOpenChange(false)}>
          Close
        </Button>
      </DialogFooter>
    </Modal>
  );
}

/**
 * One stale task. A row of its own, so that its age is worked out only while the dialog is open:
 * the closed dialog draws none of its rows, and the day plan's header holds it for every list.
 */
function StaleRow({ task, running, answer, onWhyStuck }: { task: Task; running: boolean; answer: string | undefined; onWhyStuck: (id: string) => Promise<void> }) {
  return (
    <div className="rounded-xl bg-bg-card p-3">
      <div className="flex items-center gap-3">
        <div className="min-w-0 flex-1">
          <div className="truncate text-sm font-medium" dir="auto">{task.title}</div>
          <div className="text-xs text-text-faint">{daysOld(task.created_at)}</div>
        </div>
        <Button size="sm" variant="secondary" disabled={running} onClick={() => void onWhyStuck(task.id)}>
          {running ? 'Thinking…' : 'Why stuck?'}
        </Button>
      </div>
      {answer && <p className="mt-2 whitespace-pre-wrap text-sm text-text-dim">{answer}</p>}
    </div>
  );
}

/** Names the current filter and keeps it as a saved view. */
export function SaveViewDialog({
  name,
  onNameChange,
  filterJson,
}: {
  name: string | null;
  onNameChange: (name: string | null) => void;
  filterJson: () => string;
}) {
  const [saving, setSaving] = useState(false);
  const trimmed = (name ?? '').trim();
  const save = async () => {
    if (!trimmed || saving) return;
    setSaving(true);
    try {
      await api.createSavedView(trimmed, filterJson());
      pushToast('View saved');
      onNameChange(null);
    } catch (e) {
      pushToast(`Save failed: ${errorMessage(e)}`);
    } finally {
      setSaving(false);
    }
  };
  return (
    <Modal open={name !== null} onOpenChange={(o) => !o && onNameChange(null)} title="Save view" className="top-[20%] w-[400px] translate-y-0">
      <input
        dir="auto"
        autoFocus
        value={name ?? ''}
        onChange={(e) => onNameChange(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            e.preventDefault();
            void save();
          }
        }}
        placeholder="e.g. P1 this week"
        aria-label="View name"
        className="h-9 w-full rounded-lg bg-bg-card px-3 text-sm text-text outline-none placeholder:text-text-faint focus:ring-2 focus:ring-accent/50"
      />
      <DialogFooter>
        <Button variant="ghost" onClick={() => onNameChange(null)}>
          Cancel
        </Button>
        <Button variant="primary" disabled={!trimmed || saving} onClick={() => void save()}>
          Save
        </Button>
      </DialogFooter>
    </Modal>
  );
}
