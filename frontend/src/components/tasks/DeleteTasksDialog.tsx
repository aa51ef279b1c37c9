import * as AlertDialog from '@radix-ui/react-alert-dialog';
import type { Task } from '../../api/types';
import type { ChildCountEntry } from '../../stores/tasksStore';
import { Button } from '../ui/Button';
import { useFocusReturn } from '../ui/focusReturn';
import { DialogFooter } from '../ui/DialogFooter';
import { isolate } from '../../lib/bidi';

const plural = (n: number, one: string) => `${n} ${one}${n === 1 ? '' : 's'}`;

/** What a deletion takes with it: the tasks, and their sub-tasks that go by cascade. */
export interface Deletion {
  ids: string[];
  /** The task's title when only one goes. */
  title: string | null;
  subtasks: number;
}

/** The deletion of `ids`: sub-tasks already among them are counted once, as tasks. */
export function deletionOf(ids: readonly string[], tasks: readonly Task[], childCounts: Record<string, ChildCountEntry>): Deletion {
  const chosen = new Set(ids);
  const byId = new Map(tasks.map((t) => [t.id, t]));
  let subtasks = 0;
  for (const id of chosen) subtasks += childCounts[id]?.total ?? 0;
  for (const id of chosen) {
    const parent = byId.get(id)?.parent_task_id;
    if (parent && chosen.has(parent)) subtasks -= 1;
  }
  const only = chosen.size === 1 ? byId.get([...chosen][0]) : undefined;
  return { ids: [...chosen], title: only ? only.title : null, subtasks: Math.max(0, subtasks) };
}

export function deletionHeading(d: Deletion): string {
  return d.ids.length === 1 ? 'Delete task' : `Delete ${d.ids.length} tasks`;
}

export function deletionText(d: Deletion): string {
  const subs = d.subtasks > 0 ? plural(d.subtasks, 'sub-task') : '';
  const what =
    d.ids.length === 1 && d.title !== null
      ? `"${isolate(d.title)}"${subs ? ` and its ${subs}` : ''}`
      : `${plural(d.ids.length, 'task')}${subs ? ` and ${subs}` : ''}`;
  return `${what} will be permanently removed. This can't be undone.`;
}

/**
 * Asks before tasks deleted by a key or from the bulk bar go, naming how many tasks and
 * sub-tasks go with them. Enter deletes, Esc cancels.
 */
export function DeleteTasksDialog({ deletion, onConfirm, onCancel }: { deletion: Deletion | null; onConfirm: (d: Deletion) => void; onCancel: () => void }) {
  const confirm = () => deletion && onConfirm(deletion);
  const onCloseAutoFocus = useFocusReturn(deletion !== null);
  return (
    <AlertDialog.Root open={deletion !== null} onOpenChange={(open) => !open && onCancel()}>
      <AlertDialog.Portal>
        <AlertDialog.Overlay className="fixed inset-0 z-[60] bg-black/70 data-[state=open]:animate-fade-in" />
        <AlertDialog.Content
          data-testid="delete-tasks-dialog"
          onCloseAutoFocus={onCloseAutoFocus}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              confirm();
            }
          }}
          className="fixed left-1/2 top-1/2 z-[61] w-[420px] max-w-[92vw] -translate-x-1/2 -translate-y-1/2 rounded-2xl border border-line bg-bg-soft p-5 text-text shadow-2xl data-[state=open]:animate-fade-in"
        >
          {deletion && (
            <>
              <AlertDialog.Title className="text-base font-semibold">{deletionHeading(deletion)}</AlertDialog.Title>
              <AlertDialog.Description className="mt-2 text-sm text-text-dim">{deletionText(deletion)}</AlertDialog.Description>
            </>
          )}
          <DialogFooter>
            <AlertDialog.Cancel asChild>
              <Button variant="ghost">Cancel</Button>
            </AlertDialog.Cancel>
            <Button className="bg-prio-p1 text-bg hover:bg-prio-p1" onClick={confirm}>
              Delete
            </Button>
          </DialogFooter>
        </AlertDialog.Content>
      </AlertDialog.Portal>
    </AlertDialog.Root>
  );
}
