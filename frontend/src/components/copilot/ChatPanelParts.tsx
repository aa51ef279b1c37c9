import { Loader2, Maximize2, Mic, MicOff, Minimize2, Monitor, MonitorUp, Plus, Undo2, X, History, ImagePlus } from 'lucide-react';
import { useRef, type ClipboardEvent, type DragEvent, type KeyboardEvent, type RefObject } from 'react';
import { errorMessage } from '../../api/bridge';
import { mergeClassNames as cn } from '../../api/classNames';
import { useChatStore } from '../../stores/chatStore';
import { pushToast } from '../../stores/toastStore';
import type { Dictation } from '../voice/dictation';
import { appliedTitle, bubblePosition, CHAT_SUGGESTIONS, mascotState, writeSpeakReplies, type KeyState } from './chatModel';
import { useChatEntries, useComposerHeight, useFollowEnd, type useChatComposer, type useThreadHistory } from './chatPanelHooks';
import { ChatIconButton, ChatMessageBubble, ChatThreadRow } from './ChatParts';
import { ProposedActionCard } from './ProposedActionCard';
import { QuilloMascot } from './QuilloMascot';

type ThreadHistory = ReturnType<typeof useThreadHistory>;
type Composer = ReturnType<typeof useChatComposer>;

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

export function ChatHeader({
  sidebar,
  history,
  dictation,
  showFullscreenToggle,
  showCloseButton,
  onClose,
}: {
  sidebar: boolean;
  history: ThreadHistory;
  dictation: Dictation;
  showFullscreenToggle: boolean;
  showCloseButton: boolean;
  onClose?: () => void;
}) {
  const fullscreen = useChatStore((s) => s.fullscreen);
  const count = useChatStore((s) => s.messages.length);
  const ttsPlaying = useChatStore((s) => s.ttsPlaying);
  const streaming = useChatStore((s) => s.streaming);
  const busy = useChatStore((s) => s.busy);
  const panelMascot = mascotState({
    ttsPlaying,
    streaming,
    busy,
    listening: dictation.listening,
    transcribing: dictation.transcribing,
  });
  return (
    <header className="flex h-12 shrink-0 items-center gap-2 border-b border-line px-3">
      <ChatIconButton
        title={history.showHistory ? 'Hide history' : 'Show history'}
        aria-label="Toggle history"
        aria-pressed={history.showHistory}
        onClick={history.toggleHistory}
      >
        <History className="h-4 w-4" aria-hidden="true" />
      </ChatIconButton>
      {!sidebar && <QuilloMascot state={panelMascot} size={28} />}
      <div className="min-w-0 flex-1">
        {/* The co-pilot's screen is headed by it; the drawer is a dialog titled so already. */}
        {sidebar ? <h1 className="text-sm font-semibold leading-tight">Co-pilot</h1> : <div className="text-sm font-semibold leading-tight">Co-pilot</div>}
        <div className="text-xs text-text-faint" data-testid="chat-count">
          {count > 0 ? `${count} messages` : 'New conversation'}
        </div>
      </div>
      <button type="button" onClick={history.newChat} className="h-7 rounded-lg px-2 text-xs text-text-dim hover:bg-bg-card hover:text-text">
        New chat
      </button>
      {showFullscreenToggle && (
        <ChatIconButton
          title={fullscreen ? 'Exit fullscreen' : 'Fullscreen'}
          aria-label="Toggle fullscreen"
          onClick={() => useChatStore.getState().setFullscreen(!fullscreen)}
        >
          {fullscreen ? <Minimize2 className="h-4 w-4" aria-hidden="true" /> : <Maximize2 className="h-4 w-4" aria-hidden="true" />}
        </ChatIconButton>
      )}
      {showCloseButton && (
        <ChatIconButton title="Close" onClick={onClose}>
          <X className="h-4 w-4" aria-hidden="true" />
        </ChatIconButton>
      )}
    </header>
  );
}

export function KeyMissingNotice({ keyState }: { keyState: KeyState }) {
  return (
    <div className="m-3 mb-0 rounded-lg border border-warn/40 bg-warn/10 px-3 py-2 text-xs text-text" role="alert">
      Set your {keyState.name || 'Gemini'} API key in <span className="text-accent">Settings → AI provider</span> to enable chat.
    </div>
  );
}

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

function AttachmentThumbs({ composer }: { composer: Composer }) {
  if (composer.attachments.length === 0) return null;
  return (
    <div className="mb-2 flex flex-wrap gap-2">
      {composer.attachments.map((a) => (
        <div key={a.id} className="group relative h-16 w-16 overflow-hidden rounded-lg border border-line">
          <img src={a.preview} alt={a.name} className="h-full w-full object-cover" />
          <button
            type="button"
            aria-label="Remove"
            className="absolute right-0.5 top-0.5 hidden rounded-full bg-black/60 p-0.5 text-white group-hover:block"
            onClick={() => composer.remove(a.id)}
          >
            <X className="h-3 w-3" aria-hidden="true" />
          </button>
        </div>
      ))}
    </div>
  );
}

function ComposerTools({ composer, dictation }: { composer: Composer; dictation: Dictation }) {
  const screenSharing = useChatStore((s) => s.screenSharing);
  const fileRef = useRef<HTMLInputElement>(null);
  const dictationTitle = dictation.transcribing ? 'Transcribing…' : dictation.listening ? 'Stop dictation' : 'Dictate (push to talk)';
  return (
    <>
      <input
        ref={fileRef}
        type="file"
        accept="image/*"
        multiple
        hidden
        onChange={(e) => {
          const files = [...(e.target.files ?? [])];
          e.target.value = '';
          void composer.attachFiles(files);
        }}
      />
      <ChatIconButton title="Attach image" onClick={() => fileRef.current?.click()}>
        <ImagePlus className="h-4 w-4" aria-hidden="true" />
      </ChatIconButton>
      <ChatIconButton
        title="Send a screenshot of your screen"
        aria-label="Attach screenshot"
        disabled={composer.shooting}
        onClick={composer.screenshot}
      >
        {composer.shooting ? <Loader2 className="h-4 w-4 animate-spin" aria-hidden="true" /> : <Monitor className="h-4 w-4" aria-hidden="true" />}
      </ChatIconButton>
      <ChatIconButton
        title={screenSharing ? 'Stop screen share (~1 frame / 2s)' : 'Share screen with co-pilot'}
        aria-label="Toggle screen share"
        aria-pressed={screenSharing}
        className={cn(screenSharing && 'bg-accent/15 text-accent')}
        onClick={() => useChatStore.getState().setScreenSharing(!screenSharing)}
      >
        <MonitorUp className="h-4 w-4" aria-hidden="true" />
      </ChatIconButton>
      <ChatIconButton
        title={dictationTitle}
        aria-label="Toggle voice input"
        aria-pressed={dictation.listening}
        disabled={dictation.transcribing}
        className={cn(dictation.listening && 'text-prio-p1')}
        onClick={composer.toggleDictation}
      >
        {dictation.transcribing ? (
          <Loader2 className="h-4 w-4 animate-spin" aria-hidden="true" />
        ) : dictation.listening ? (
          <MicOff className="h-4 w-4" aria-hidden="true" />
        ) : (
          <Mic className="h-4 w-4" aria-hidden="true" />
        )}
      </ChatIconButton>
    </>
  );
}

function SidebarVoice({
  composer,
  dictation,
  speakReplies,
  setSpeakReplies,
}: {
  composer: Composer;
  dictation: Dictation;
  speakReplies: boolean;
  setSpeakReplies: (on: boolean) => void;
}) {
  return (
    <div className="mt-3 flex flex-col items-center gap-1.5">
      <button
        type="button"
        onClick={composer.toggleDictation}
        disabled={dictation.transcribing}
        title={dictation.transcribing ? 'Transcribing…' : dictation.listening ? 'Stop dictation' : 'Tap and speak'}
        className={cn(
          'flex h-14 w-14 items-center justify-center rounded-full bg-accent text-on-accent transition-transform hover:scale-105',
          dictation.listening && 'copilot-mic-pulse scale-105',
        )}
      >
        {dictation.transcribing ? <Loader2 className="h-6 w-6 animate-spin" aria-hidden="true" /> : <Mic className="h-6 w-6" aria-hidden="true" />}
      </button>
      <div className="text-xs text-text-dim">
        {dictation.transcribing ? 'Transcribing…' : dictation.listening ? 'Listening… tap to stop' : 'Tap and speak'}
      </div>
      {dictation.error && <div className="text-center text-xs text-prio-p1">{dictation.error}</div>}
      <label
        title="Read agent replies aloud when they arrive"
        className={cn(
          'inline-flex cursor-pointer items-center gap-1.5 rounded-full border px-3 py-1 text-xs',
          speakReplies ? 'border-accent bg-accent/15 text-text' : 'border-line text-text-dim',
        )}
      >
        <input
          type="checkbox"
          className="accent-[var(--accent)]"
          checked={speakReplies}
          onChange={(e) => {
            setSpeakReplies(e.target.checked);
            writeSpeakReplies(e.target.checked);
          }}
        />
        Speak replies
      </label>
    </div>
  );
}

/** The composer's area: attached images, what is not sent, the text, its tools and the send. */
export function ChatComposer({
  composer,
  composerRef,
  dictation,
  keyMissing,
  sidebar,
  measureAgain,
  speakReplies,
  setSpeakReplies,
}: {
  composer: Composer;
  composerRef: RefObject<HTMLTextAreaElement | null>;
  dictation: Dictation;
  keyMissing: boolean;
  sidebar: boolean;
  measureAgain: unknown;
  speakReplies: boolean;
  setSpeakReplies: (on: boolean) => void;
}) {
  const busy = useChatStore((s) => s.busy);
  const { text, attachments, submit } = composer;
  // The history column narrows the composer: measure again when it opens or closes.
  useComposerHeight(composerRef, text, measureAgain);

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Enter' && !e.shiftKey && !e.nativeEvent.isComposing) {
      e.preventDefault();
      submit();
    }
  };
  const onPaste = (e: ClipboardEvent<HTMLTextAreaElement>) => {
    const files = [...e.clipboardData.files].filter((f) => f.type.startsWith('image/'));
    if (files.length === 0) return;
    e.preventDefault();
    void composer.attachFiles(files);
  };
  const onDrop = (e: DragEvent<HTMLDivElement>) => {
    e.preventDefault();
    void composer.attachFiles([...e.dataTransfer.files]);
  };

  return (
    <div className="shrink-0 border-t border-line p-3" onDragOver={(e) => e.preventDefault()} onDrop={onDrop}>
      <AttachmentThumbs composer={composer} />
      {composer.imagesNotice && (
        <p role="status" className="mb-2 text-xs text-text-dim" data-testid="image-types-notice">
          {composer.imagesNotice}
        </p>
      )}
      <textarea
        dir="auto"
        ref={composerRef}
        rows={1}
        aria-label="Message"
        value={text}
        disabled={keyMissing}
        placeholder={busy ? 'Generating…' : 'Ask anything, or describe a task… (Enter to send, Shift+Enter for newline)'}
        onChange={(e) => composer.setText(e.target.value)}
        onKeyDown={onKeyDown}
        onPaste={onPaste}
        className="block max-h-60 w-full resize-none rounded-lg bg-bg-card px-3 py-2 text-sm text-text outline-none placeholder:text-text-faint focus:ring-2 focus:ring-accent/50 disabled:opacity-50"
      />
      <div className="mt-2 flex items-center gap-1">
        <ComposerTools composer={composer} dictation={dictation} />
        {attachments.length > 0 && (
          <span className="text-xs text-text-faint">
            {' '}
            {attachments.length} {attachments.length === 1 ? 'image' : 'images'} attached
          </span>
        )}
        <div className="flex-1" />
        <button
          type="button"
          onClick={submit}
          disabled={keyMissing || busy || composer.blank}
          className="inline-flex h-8 items-center gap-1 rounded-lg bg-accent px-3 text-sm font-medium text-on-accent hover:brightness-110 disabled:cursor-not-allowed disabled:opacity-50"
        >
          {busy ? (
            <>
              <Loader2 className="h-3.5 w-3.5 animate-spin" aria-hidden="true" /> Thinking…
            </>
          ) : (
            'Send'
          )}
        </button>
      </div>
      {sidebar && <SidebarVoice composer={composer} dictation={dictation} speakReplies={speakReplies} setSpeakReplies={setSpeakReplies} />}
      {!sidebar && (
        <div className="mt-2 text-center text-[11px] text-text-faint">
          Preview-then-apply is on by default · Paste or drop images to include them
        </div>
      )}
    </div>
  );
}
