import { Undo2 } from 'lucide-react';
import { useRef } from 'react';
import { errorMessage } from '../../../api/bridge';
import { useChatStore } from '../../../stores/chatStore';
import { pushToast } from '../../../stores/toastStore';
import { appliedTitle, bubblePosition, CHAT_SUGGESTIONS } from '../chatModel';
import { useChatEntries, useFollowEnd } from '../chatPanelHooks';
import { ChatMessageBubble } from '../ChatParts';
import { ProposedActionCard } from '../ProposedActionCard';
import { QuilloMascot } from '../QuilloMascot';

function ChatWelcome({ sidebar, onSuggestion }: { sidebar: boolean; onSuggestion: (text: string) => void }) {
  return (
    <div className="flex flex-col items-center gap-2 px-4 py-8 text-center">
      {!sidebar && <QuilloMascot state="idle" size={120} />}
      <div className="text-base font-semibold">How can I help?</div>
      <div className="text-sm text-text-dim">Ask the co-pilot to manage your tasks, projects, or focus sessions.</div>
      <div className="mt-2 flex flex-wrap justify-center gap-1.5">
        {CHAT_SUGGESTIONS.map((s) => (
          <button
            key={s}
            type="button"
            onClick={() => onSuggestion(s)}
            className="rounded-full border border-line bg-bg-card px-3 py-1 text-xs text-text-dim hover:border-accent hover:text-text"
          >
            {s}
          </button>
        ))}
      </div>
    </div>
  );
}

function AppliedActions() {
  const applied = useChatStore((s) => s.applied);
  if (applied.length === 0) return null;
  return (
    <div className="mt-3 flex flex-col gap-1" data-testid="chat-applied">
      <div className="text-xs font-medium uppercase tracking-wide text-text-faint">Applied</div>
      {applied.map((a) => (
        <div key={a.id} className="flex items-center gap-2 rounded-lg bg-bg-card px-2.5 py-1.5 text-xs">
          <span className="min-w-0 flex-1 truncate">
            {a.action_type}: <bdi>{appliedTitle(a)}</bdi>
          </span>
          <button
            type="button"
            className="inline-flex items-center gap-1 text-text-dim hover:text-text"
            onClick={() =>
              useChatStore
                .getState()
                .undo(a.id)
                .catch((e: unknown) => pushToast('Undo failed', errorMessage(e)))
            }
          >
            <Undo2 className="h-3 w-3" aria-hidden="true" /> Undo
          </button>
        </div>
      ))}
    </div>
  );
}

/** The conversation: a welcome with suggestions, or the bubbles; then thinking, proposals and applied actions. */
export function ChatMessages({ sidebar, onSuggestion }: { sidebar: boolean; onSuggestion: (text: string) => void }) {
  const listRef = useRef<HTMLDivElement>(null);
  useFollowEnd(listRef);
  const entries = useChatEntries();
  const count = useChatStore((s) => s.messages.length);
  const streaming = useChatStore((s) => s.streaming);
  const busy = useChatStore((s) => s.busy);
  const proposed = useChatStore((s) => s.proposed);
  const roles = entries.map((e) => e.role);
  const empty = count === 0 && streaming === '' && !busy;
  return (
    <div ref={listRef} className="min-h-0 flex-1 overflow-y-auto px-3 py-3" data-testid="chat-messages">
      {empty ? (
        <ChatWelcome sidebar={sidebar} onSuggestion={onSuggestion} />
      ) : (
        entries.map((entry, n) => {
          const position = bubblePosition(roles, n);
          const gap = (position === 'single' || position === 'last') && n < entries.length - 1;
          return (
            <div key={`${entry.key}-${n}`} className={gap ? 'mb-3' : 'mb-0.5'}>
              <ChatMessageBubble role={entry.role} content={entry.content} position={position} streaming={entry.streaming} cut={entry.cut} />
            </div>
          );
        })
      )}
      {busy && streaming === '' && (
        <div className="mt-2 flex items-center gap-2 text-sm text-text-dim" data-testid="chat-thinking">
          <QuilloMascot state="thinking" size={28} />
          Thinking…
        </div>
      )}
      {proposed.length > 0 && (
        <div className="mt-3 flex flex-col gap-2">
          <div className="text-xs font-medium uppercase tracking-wide text-text-faint">Proposed actions</div>
          {proposed.map((p) => (
            <ProposedActionCard key={p.local_id} proposal={p} />
          ))}
        </div>
      )}
      <AppliedActions />
    </div>
  );
}
