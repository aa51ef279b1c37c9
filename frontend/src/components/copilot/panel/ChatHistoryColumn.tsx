import { Plus } from 'lucide-react';
import { mergeClassNames as cn } from '../../../api/classNames';
import { useChatStore } from '../../../stores/chatStore';
import { ChatThreadRow } from '../ChatParts';
import type { ThreadHistory } from './panelTypes';

export function ChatHistoryColumn({ sidebar, history }: { sidebar: boolean; history: ThreadHistory }) {
  const threadId = useChatStore((s) => s.threadId);
  const { search, groups } = history;
  return (
    <div
      className={cn('flex min-h-0 flex-col gap-2 border-line p-2', sidebar ? 'absolute inset-0 z-10 bg-bg-soft' : 'w-60 shrink-0 border-r')}
      data-testid="chat-history"
    >
      <button
        type="button"
        onClick={history.newChat}
        className="flex h-8 items-center gap-1.5 rounded-lg bg-bg-card px-2.5 text-sm text-text hover:bg-accent/15"
      >
        <Plus className="h-3.5 w-3.5" aria-hidden="true" /> New chat
      </button>
      <input
        dir="auto"
        type="search"
        placeholder="Search history…"
        value={search}
        onChange={(e) => history.setSearch(e.target.value)}
        className="h-8 rounded-lg bg-bg-card px-2.5 text-sm text-text outline-none focus:ring-2 focus:ring-accent/50"
      />
      <div className="min-h-0 flex-1 overflow-y-auto">
        {groups.length === 0 ? (
          <div className="px-2 py-4 text-center text-xs text-text-faint">
            {search.trim() !== '' ? 'No matches' : 'No conversations yet'}
          </div>
        ) : (
          groups.map((g) => (
            <div key={g.label} className="mb-2">
              <div className="px-2 pb-1 text-[11px] font-medium uppercase tracking-wide text-text-faint">{g.label}</div>
              {g.threads.map((t) => (
                <ChatThreadRow
                  key={t.id}
                  thread={t}
                  active={t.id === threadId}
                  onSelect={() => history.selectThread(t.id)}
                  onDelete={() => history.askDelete(t.id)}
                />
              ))}
            </div>
          ))
        )}
      </div>
    </div>
  );
}
