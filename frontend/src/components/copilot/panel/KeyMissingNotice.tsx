import type { KeyState } from '../chatModel';

export function KeyMissingNotice({ keyState }: { keyState: KeyState }) {
  return (
    <div className="m-3 mb-0 rounded-lg border border-warn/40 bg-warn/10 px-3 py-2 text-xs text-text" role="alert">
      Set your {keyState.name || 'Gemini'} API key in <span className="text-accent">Settings → AI provider</span> to enable chat.
    </div>
  );
}
