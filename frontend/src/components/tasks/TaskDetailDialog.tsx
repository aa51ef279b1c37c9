import * as Dialog from '@radix-ui/react-dialog';
import { Check, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';
import type { Task } from '../../api/types';
import { onQuitFlush } from '../../lib/quitFlush';
import { useProjectsStore } from '../../stores/projectsStore';
import { useTasksStore } from '../../stores/tasksStore';
import { Button } from '../ui/Button';
import { useFocusReturn } from '../ui/focusReturn';
import { ColorDot } from '../ui/ColorDot';
import { DatePicker } from '../ui/DatePicker';
import { DateTimePicker } from '../ui/DateTimePicker';
import { SelectField } from '../ui/SelectField';
import { DeleteTaskDialog } from './DeleteTaskDialog';
import { AutoGrowNotes, BreakDownButton } from './TaskParts';
import { ignored } from '../../api/ignored';
import { promoteToNote, useSubtasks, useTaskDraft } from './taskDrawerHooks';

export { parseEstimate, savePatch, storedInstant } from './taskDrawerHooks';

export const PRIORITY_OPTIONS = [
  { value: '1', label: 'P1 urgent' },
  { value: '2', label: 'P2 important' },
  { value: '3', label: 'P3 normal' },
  { value: '4', label: 'P4 low' },
];

/** Saves the drawer's edits when there are any; false keeps the drawer open with the reason shown. */
type Flush = () => Promise<boolean>;

/**
 * The drawer in which every field of a task is edited and its sub-tasks are managed. Closing it
 * (Esc, a click outside, the close button) or switching to another task saves what was typed, as
 * the notes editor does; only Cancel leaves the edits behind.
 */
export function TaskDetailDialog({ task, onClose }: { task: Task | null; onClose: () => void }) {
  // The drawer keeps the last task while it slides out.
  const [shown, setShown] = useState<Task | null>(task);
  const flush = useRef<Flush>(async () => true);
  // Opened again after it closed, the drawer shows the new task at once: the last one's edits
  // were saved or let go as it closed, and its fields must not take what is typed meanwhile.
  const [opened, setOpened] = useState(task !== null);
  if (opened !== (task !== null)) {
    setOpened(task !== null);
    if (task !== null) setShown(task);
  }
  const shownId = shown?.id;
  useEffect(() => {
    if (!task) return;
    if (shownId === undefined || shownId === task.id) {
      setShown(task);
      return;
    }
    // Another task: the one being left is saved first; a failed save keeps it shown with the reason.
    let live = true;
    void flush.current().then((ok) => {
      if (ok && live) setShown(task);
    });
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [task]);
  // A quit while the drawer is open saves what it holds, as closing it would.
  const open = task !== null;
  useEffect(() => (open ? onQuitFlush(() => flush.current()) : undefined), [open]);
  const close = async () => {
    if (await flush.current()) onClose();
  };
  const onCloseAutoFocus = useFocusReturn(task !== null);
  return (
    <Dialog.Root open={task !== null} onOpenChange={(open) => !open && void close()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-40 bg-black/50 backdrop-blur-sm data-[state=open]:animate-fade-in data-[state=closed]:animate-fade-out" />
        <Dialog.Content
          aria-describedby={undefined}
          data-testid="task-detail"
          onCloseAutoFocus={onCloseAutoFocus}
          className="fixed inset-y-0 right-0 z-50 flex w-[420px] max-w-full flex-col border-l border-line bg-bg-soft text-text shadow-2xl outline-none data-[state=open]:animate-drawer-in data-[state=closed]:animate-drawer-out"
        >
          {shown && (
            <DrawerBody
              key={shown.id}
              task={shown}
              onClose={() => void close()}
              onDiscard={onClose}
              registerFlush={(f) => {
                flush.current = f;
              }}
            />
          )}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

interface DrawerBodyProps {
  task: Task;
  /** Closes after saving the edits. */
  onClose: () => void;
  /** Closes without saving (Cancel, or once the task is gone). */
  onDiscard: () => void;
  registerFlush: (flush: Flush) => void;
}

function DrawerBody({ task, onClose, onDiscard, registerFlush }: DrawerBodyProps) {
  const projects = useProjectsStore((s) => s.projects);
  const { draft, set, estimate, error, saving, commit, discard } = useTaskDraft(task);
  const letGo = () => {
    discard();
    onDiscard();
  };
  const subtasks = useSubtasks(task.id, draft);
  const [confirmDelete, setConfirmDelete] = useState(false);
  const edited: Task = {
    ...task,
    title: draft.title,
    notes: draft.notes === '' ? null : draft.notes,
    project_id: draft.project_id,
    scheduled_for_date: draft.scheduled_for_date,
  };
  registerFlush(() => commit());

  const save = async () => {
    if (await commit(true)) onDiscard();
  };
  const promote = async () => {
    if (await promoteToNote(draft)) onClose();
  };

  const projectOptions = projects.map((p) => ({ value: p.id, label: p.name, leading: <ColorDot color={p.color} /> }));

  return (
    <>
      <div className="flex items-center justify-between border-b border-line px-5 py-3">
        {/* Drawn in capitals, heard as written, with the task it shows. */}
        <Dialog.Title className="text-xs font-semibold tracking-wide text-text-faint">
          <span aria-hidden="true" className="uppercase">
            Task
          </span>
          <span className="sr-only">{`Task: ${task.title}`}</span>
        </Dialog.Title>
        <Dialog.Close asChild>
          <Button variant="ghost" size="sm" iconOnly aria-label="Close">
            <X className="h-4 w-4" />
          </Button>
        </Dialog.Close>
      </div>

      <div className="flex min-h-0 flex-1 flex-col gap-4 overflow-y-auto px-5 py-4">
        <input
          dir="auto"
          value={draft.title}
          onChange={(e) => set('title', e.target.value)}
          aria-label="Title"
          className="w-full border-b border-line bg-transparent pb-1.5 text-xl font-semibold text-text outline-none focus:border-accent"
        />

        <div className="grid grid-cols-2 gap-3">
          <Field label="Project">
            <SelectField ariaLabel="Project" value={draft.project_id} onValueChange={(v) => set('project_id', v)} options={projectOptions} />
          </Field>
          <Field label="Priority">
            <SelectField
              ariaLabel="Priority"
              value={String(draft.priority)}
              onValueChange={(v) => set('priority', Number(v))}
              options={PRIORITY_OPTIONS}
            />
          </Field>
          <Field label="Estimate (min)">
            <input
              type="number"
              min={0}
              inputMode="numeric"
              value={draft.estimate}
              onChange={(e) => set('estimate', e.target.value)}
              aria-label="Estimate (min)"
              aria-invalid={estimate === undefined || undefined}
              className={cn(
                'h-9 w-full rounded-lg bg-bg-card px-3 text-sm text-text outline-none focus:ring-2 focus:ring-accent/50',
                estimate === undefined && 'ring-2 ring-prio-p1',
              )}
            />
          </Field>
          <Field label="Scheduled">
            <DatePicker value={draft.scheduled_for_date} onChange={(v) => set('scheduled_for_date', v)} />
          </Field>
          <Field label="Deadline" wide>
            <DateTimePicker value={draft.deadline_at} onChange={(v) => set('deadline_at', v)} />
          </Field>
          <Field label="Notes" wide>
            <AutoGrowNotes value={draft.notes} onChange={(v) => set('notes', v)} />
          </Field>
        </div>

        <Subtasks task={edited} subtasks={subtasks} />
      </div>

      {error && (
        <p role="alert" className="px-5 pb-1 text-xs text-prio-p1">
          {error}
        </p>
      )}
      <div className="flex items-center gap-2 border-t border-line px-5 py-3">
        <Button variant="danger" size="sm" onClick={() => setConfirmDelete(true)}>
          Delete
        </Button>
        <Button variant="ghost" size="sm" onClick={promote}>
          Promote to note
        </Button>
        <div className="flex-1" />
        <Button variant="ghost" size="sm" onClick={letGo}>
          Cancel
        </Button>
        <Button variant="primary" size="sm" onClick={save} disabled={saving}>
          Save
        </Button>
      </div>

      <DeleteTaskDialog
        title={task.title}
        open={confirmDelete}
        onOpenChange={setConfirmDelete}
        onDelete={() => {
          useTasksStore.getState().remove(task.id).catch(ignored('tasks', 'the task stays'));
          letGo();
        }}
      />
    </>
  );
}

/** The task's sub-tasks: each ticked off or deleted in place, a new one typed at the end. */
function Subtasks({ task, subtasks }: { task: Task; subtasks: ReturnType<typeof useSubtasks> }) {
  return (
    <section className="flex flex-col gap-2">
      <div className="flex items-center justify-between">
        <h3 className="text-xs font-medium text-text-faint">Subtasks</h3>
        <BreakDownButton task={task} />
      </div>
      <ul className="flex flex-col gap-1" data-testid="subtasks">
        {subtasks.children.map((c) => {
          const done = c.status === 'done';
          return (
            <li key={c.id} className="group flex items-center gap-2 rounded-lg px-1.5 py-1 hover:bg-bg-card">
              <button
                type="button"
                aria-label={done ? 'Done' : 'Mark done'}
                onClick={() => void subtasks.complete(c.id)}
                className={cn(
                  'flex h-4 w-4 shrink-0 items-center justify-center rounded-full border-2',
                  done ? 'border-accent bg-accent text-on-accent' : 'border-text-faint hover:border-accent',
                )}
              >
                {done && <Check className="h-2.5 w-2.5" strokeWidth={3} aria-hidden="true" />}
              </button>
              <span className={cn('min-w-0 flex-1 truncate text-sm', done && 'text-text-faint line-through')}>{c.title}</span>
              <button
                type="button"
                aria-label="Delete subtask"
                onClick={() => void subtasks.remove(c.id)}
                className="text-text-faint opacity-0 hover:text-prio-p1 group-hover:opacity-100"
              >
                ×
              </button>
            </li>
          );
        })}
      </ul>
      <input
        dir="auto"
        value={subtasks.title}
        onChange={(e) => subtasks.setTitle(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            e.preventDefault();
            void subtasks.add();
          }
        }}
        placeholder="Add subtask..."
        aria-label="Add subtask"
        className="h-8 rounded-lg bg-bg-card px-2.5 text-sm text-text outline-none placeholder:text-text-faint focus:ring-2 focus:ring-accent/50"
      />
    </section>
  );
}

function Field({ label, wide, children }: { label: string; wide?: boolean; children: React.ReactNode }) {
  return (
    <div className={cn('flex flex-col gap-1.5', wide && 'col-span-2')}>
      <span className="text-xs font-medium text-text-faint">{label}</span>
      {children}
    </div>
  );
}
