import { Sparkles } from 'lucide-react';
import { useChatStore } from '../../stores/chatStore';
import { APP_KEYS, formatAccelerator } from '../../lib/keyNames';

// Screens keep their right edge clear of this button (askAiClearance.ts).
/** The round button that opens the co-pilot from any screen. */
export function AskAiButton() {
  return (
    <button
      type="button"
      title={`Ask AI (${formatAccelerator(APP_KEYS.copilot)})`}
      aria-label="Open AI chat"
      data-testid="ask-ai"
      onClick={() => useChatStore.getState().setOpen(true)}
      className="fixed bottom-20 right-6 z-30 flex h-12 w-12 animate-pop-in items-center justify-center rounded-full bg-accent text-on-accent shadow-lg transition-transform hover:scale-[1.06] active:scale-[0.94]"
    >
      <Sparkles className="h-5 w-5" aria-hidden="true" />
      <span className="absolute right-0.5 top-0.5 h-2.5 w-2.5 rounded-full border-2 border-bg bg-accent" aria-hidden="true" />
    </button>
  );
}
