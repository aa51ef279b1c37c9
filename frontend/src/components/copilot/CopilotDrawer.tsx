import * as Dialog from '@radix-ui/react-dialog';
import { motion } from 'framer-motion';
import { Sparkles } from 'lucide-react';
import { mergeClassNames as cn } from '../../api/classNames';
import { useChatStore } from '../../stores/chatStore';
import { CopilotChatPanel } from './CopilotChatPanel';
import { APP_KEYS, formatAccelerator } from '../../lib/keyNames';

/** The co-pilot over any screen: a panel at the right edge, or the whole window less a margin. */
export function CopilotDrawer() {
  const open = useChatStore((s) => s.open);
  const fullscreen = useChatStore((s) => s.fullscreen);
  const close = () => useChatStore.getState().setOpen(false);
  return (
    <Dialog.Root open={open} onOpenChange={(o) => !o && close()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-40 bg-black/50 backdrop-blur-sm data-[state=open]:animate-fade-in data-[state=closed]:animate-fade-out" />
        <Dialog.Content
          aria-describedby={undefined}
          data-testid="copilot-drawer"
          data-fullscreen={fullscreen || undefined}
          // The composer takes the focus itself; Radix would put it on the history toggle.
          onOpenAutoFocus={(e) => {
            e.preventDefault();
            (document.querySelector('[data-testid=copilot-drawer] textarea') as HTMLTextAreaElement | null)?.focus();
          }}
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

// Screens keep their right edge clear of this button (askAiClearance.ts).
/** The round button that opens the co-pilot from any screen. */
export function AskAiButton() {
  return (
    <motion.button
      type="button"
      title={`Ask AI (${formatAccelerator(APP_KEYS.copilot)})`}
      aria-label="Open AI chat"
      data-testid="ask-ai"
      initial={{ scale: 0 }}
      animate={{ scale: 1 }}
      transition={{ duration: 0.25, ease: [0.2, 0.8, 0.2, 1] }}
      whileHover={{ scale: 1.06 }}
      whileTap={{ scale: 0.94 }}
      onClick={() => useChatStore.getState().setOpen(true)}
      className="fixed bottom-20 right-6 z-30 flex h-12 w-12 items-center justify-center rounded-full bg-accent text-on-accent shadow-lg"
    >
      <Sparkles className="h-5 w-5" aria-hidden="true" />
      <span className="absolute right-0.5 top-0.5 h-2.5 w-2.5 rounded-full border-2 border-bg bg-accent" aria-hidden="true" />
    </motion.button>
  );
}
