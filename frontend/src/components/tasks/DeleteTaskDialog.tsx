import * as AlertDialog from '@radix-ui/react-alert-dialog';
import { Button } from '../ui/Button';
import { useFocusReturn } from '../ui/focusReturn';
import { DialogFooter } from '../ui/DialogFooter';

/** Asks before a task is removed for good; `onDelete` runs on the dialog's Delete. */
export function DeleteTaskDialog({
  title,
  open,
  onOpenChange,
  onDelete,
}: {
  title: string;
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onDelete: () => void;
}) {
  const onCloseAutoFocus = useFocusReturn(open);
  return (
    <AlertDialog.Root open={open} onOpenChange={onOpenChange}>
      <AlertDialog.Portal>
        <AlertDialog.Overlay className="fixed inset-0 z-[60] bg-black/60 data-[state=open]:animate-fade-in" />
        <AlertDialog.Content
          data-testid="delete-task-dialog"
          onCloseAutoFocus={onCloseAutoFocus}
          className="fixed left-1/2 top-1/2 z-[61] w-[420px] max-w-[92vw] -translate-x-1/2 -translate-y-1/2 rounded-2xl border border-line bg-bg-soft p-5 text-text shadow-2xl data-[state=open]:animate-fade-in"
        >
          <AlertDialog.Title className="text-base font-semibold">Delete task</AlertDialog.Title>
          <AlertDialog.Description className="mt-2 text-sm text-text-dim">
            "{title}" will be permanently removed. This can't be undone.
          </AlertDialog.Description>
          <DialogFooter>
            <AlertDialog.Cancel asChild>
              <Button variant="ghost">Cancel</Button>
            </AlertDialog.Cancel>
            <AlertDialog.Action asChild>
              <Button variant="danger" onClick={onDelete}>
                Delete
              </Button>
            </AlertDialog.Action>
          </DialogFooter>
        </AlertDialog.Content>
      </AlertDialog.Portal>
    </AlertDialog.Root>
  );
}
