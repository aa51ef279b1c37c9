import * as Dialog from '@radix-ui/react-dialog';
import { mergeClassNames as cn } from '../../api/classNames';
import { useChatStore } from '../../stores/chatStore';
import { useFocusReturn } from '../ui/focusReturn';
import { CopilotChatPanel } from './CopilotChatPanel';

/** The co-pilot over any screen: a panel at the right edge, or the whole window less a margin. */
export function CopilotDrawer() {
  const open = useChatStore((s) => s.open);
  const fullscreen = useChatStore((s) => s.fullscreen);
  const close = () => useChatStore.getState().setOpen(false);
  const onCloseAutoFocus = useFocusReturn(open);
  return (
    <Dialog.Root open={open} onOpenChange={(o) => !o && close()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-40 bg-black/50 backdrop-blur-sm data-[state=open]:animate-fade-in data-[state=closed]:animate-fade-out" />
        <Dialog.Content
          aria-describedby={undefined}
          data-testid="copilot-drawer"
          data-fullscreen={fullscreen || undefined}
          // The composer takes the focus, not the history toggle; without a key to talk with it
          // is disabled, and the focus goes to the panel's first control.
          onOpenAutoFocus={(e) => {
            const composer = document.querySelector<HTMLTextAreaElement>('[data-testid=copilot-drawer] textarea');
            if (!composer || composer.disabled) return;
            e.preventDefault();
            composer.focus();
          }}
          onCloseAutoFocus={onCloseAutoFocus}
          className={cn(
            'fixed z-50 flex flex-col overflow-hidden border-line bg-bg-soft text-text shadow-2xl outline-none',
            fullscreen
              ? 'inset-4 rounded-2xl border data-[state=open]:animate-fade-in data-[state=closed]:animate-fade-out'
              : 'inset-y-0 right-0 w-[680px] max-w-full border-l data-[state=open]:animate-drawer-in data-[state=closed]:animate-drawer-out',
          )}
        >
          <Dialog.Title className="sr-only">Co-pilot</Dialog.Title>
          <CopilotChatPanel variant="embedded" onClose={close} />
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
