import { motion } from 'framer-motion';
import { Sparkles } from 'lucide-react';
import { useChatStore } from '../../stores/chatStore';
import { APP_KEYS, formatAccelerator } from '../../lib/keyNames';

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
