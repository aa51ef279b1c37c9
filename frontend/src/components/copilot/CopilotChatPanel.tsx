import {
  History,
  ImagePlus,
  Loader2,
  Maximize2,
  Mic,
  MicOff,
  Minimize2,
  Monitor,
  MonitorUp,
  Plus,
  Undo2,
  X,
} from 'lucide-react';
import {
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ClipboardEvent,
  type DragEvent,
  type KeyboardEvent,
} from 'react';
import { errorMessage } from '../../api/bridge';
import { api } from '../../api/client';
import { mergeClassNames as cn } from '../../api/classNames';
import { createLogger } from '../../api/logger';
import type { ChatImage } from '../../api/types';
import { useChatStore } from '../../stores/chatStore';
import { useSettingsStore } from '../../stores/settingsStore';
import { pushToast } from '../../stores/toastStore';
import { ConfirmDialog } from '../ui/ConfirmDialog';
import { appendTranscript, useDictation, type Dictation } from '../voice/dictation';
import { useSpeakReplies } from '../voice/speech';
import {
  appliedTitle,
  bubblePosition,
  CHAT_SUGGESTIONS,
  chatKeyState,
  deleteConfirmText,
  imageTypesNotice,
  takesImage,
  groupThreadsByDate,
  mascotState,
  readFileAsBase64,
  readSpeakReplies,
  writeSpeakReplies,
  type KeyState,
} from './chatModel';
import { ChatIconButton, ChatMessageBubble, ChatThreadRow } from './ChatParts';
import { ProposedActionCard } from './ProposedActionCard';
import { QuilloMascot } from './QuilloMascot';
import { ignored } from '../../api/ignored';

const log = createLogger('chat-ui');

export interface Attachment extends ChatImage {
  id: string;
  name: string;
  preview: string;
}

export interface CopilotChatPanelProps {
  variant?: 'embedded' | 'sidebar';
  initialShowHistory?: boolean;
  showFullscreenToggle?: boolean;
  showCloseButton?: boolean;
  onClose?: () => void;
  /** The dictation to use, when the host shows its state too (the co-pilot screen's stage). */
  dictation?: Dictation;
}

/** Whether the chosen provider can be called: its key is stored, or it needs none. */
function useChatKeyState(): KeyState {
  const provider = useSettingsStore((s) => s.values['ai.provider'] ?? 'gemini');
  const gemini = useSettingsStore((s) => s.hasGeminiKey);
  const [other, setOther] = useState({ openai: false, anthropic: false });
  useEffect(() => {
    let live = true;
    const probe = (ask: () => Promise<boolean>, key: 'openai' | 'anthropic') =>
      ask().then(
        (has) => live && setOther((o) => ({ ...o, [key]: has === true })),
        () => live && setOther((o) => ({ ...o, [key]: false })),
      );
    if (provider === 'openai') void probe(api.hasOpenaiKey, 'openai');
    if (provider === 'anthropic') void probe(api.hasAnthropicKey, 'anthropic');
    return () => {
      live = false;
    };
  }, [provider]);
  return chatKeyState(provider, { gemini, ...other });
}

const toAttachment = async (file: File): Promise<Attachment> => {
  const data = await readFileAsBase64(file);
  return {
    id: crypto.randomUUID(),
    name: file.name || 'pasted-image',
    mime_type: file.type,
    data,
    preview: `data:${file.type};base64,${data}`,
  };
};

/** The whole co-pilot conversation: history, messages, proposals, applied actions and composer. */
export function CopilotChatPanel({
  variant = 'embedded',
  initialShowHistory = false,
  showFullscreenToggle = true,
  showCloseButton = true,
  onClose,
  dictation: hostDictation,
}: CopilotChatPanelProps) {
  const fullscreen = useChatStore((s) => s.fullscreen);
  const messages = useChatStore((s) => s.messages);
  const streaming = useChatStore((s) => s.streaming);
  const cutIds = useChatStore((s) => s.cutIds);
  const busy = useChatStore((s) => s.busy);
  const proposed = useChatStore((s) => s.proposed);
  const applied = useChatStore((s) => s.applied);
  const threads = useChatStore((s) => s.threads);
  const threadId = useChatStore((s) => s.threadId);
  const screenSharing = useChatStore((s) => s.screenSharing);
  const ttsPlaying = useChatStore((s) => s.ttsPlaying);
  const keyState = useChatKeyState();
  const sidebar = variant === 'sidebar';

  const [text, setText] = useState('');
  const [search, setSearch] = useState('');
  const [attachments, setAttachments] = useState<Attachment[]>([]);
  const [showHistory, setShowHistory] = useState(initialShowHistory);
  const [confirmId, setConfirmId] = useState<string | null>(null);
  const [shooting, setShooting] = useState(false);
  const [speakReplies, setSpeakReplies] = useState(readSpeakReplies);
  const ownDictation = useDictation();
  const dictation = hostDictation ?? ownDictation;
  const remembered = useRef<string | null>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const composerRef = useRef<HTMLTextAreaElement>(null);
  const fileRef = useRef<HTMLInputElement>(null);

  // Settings and the thread list while the panel is shown; the window listens to the chat's events.
  useEffect(() => {
    const settings = useSettingsStore.getState();
    settings.ensureLoaded().catch(ignored('chat-ui', 'the panel uses the default settings until they load'));
    return () => useChatStore.getState().setScreenSharing(false);
  }, []);
  useEffect(() => {
    if (threads.length > 0) return;
    const load = () => {
      useChatStore
        .getState()
        .loadThreads()
        .catch((e: unknown) => log.warn('loadThreads failed', e));
    };
    if (typeof window.requestIdleCallback === 'function') {
      const handle = window.requestIdleCallback(load);
      return () => window.cancelIdleCallback(handle);
    }
    const timer = setTimeout(load, 50);
    return () => clearTimeout(timer);
  }, [threads.length]);

  useEffect(() => {
    const el = listRef.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [messages.length, streaming, busy, proposed.length]);

  useLayoutEffect(() => {
    const el = composerRef.current;
    if (!el) return;
    el.style.height = 'auto';
    el.style.height = `${Math.min(el.scrollHeight, 240)}px`;
    // The history column narrows the composer: measure again when it opens or closes.
  }, [text, showHistory]);

  useEffect(() => {
    if (!dictation.transcript || remembered.current === null) return;
    setText(appendTranscript(remembered.current, dictation.transcript));
    remembered.current = null;
    // Only a new transcript may write the composer.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [dictation.transcript]);

  useSpeakReplies({
    enabled: sidebar && speakReplies,
    messages,
    busy,
    setPlaying: (playing) => useChatStore.getState().setTtsPlaying(playing),
  });

  const keyMissing = !keyState.ready;
  const provider = useSettingsStore((s) => s.values['ai.provider'] ?? 'gemini');
  const sendable = attachments.filter((a) => takesImage(provider, a.mime_type));
  const imagesNotice = imageTypesNotice(provider, attachments);
  const blank = text.trim() === '' && sendable.length === 0;

  const submit = () => {
    const trimmed = text.trim();
    const { screenSharing: sharing, shareFrame } = useChatStore.getState();
    if (trimmed === '' && sendable.length === 0 && !sharing) return;
    if (dictation.listening) void dictation.stop();
    // Images the provider does not take stay out, as the notice above the composer says.
    const images: ChatImage[] = sendable.map((a) => ({ mime_type: a.mime_type, data: a.data }));
    if (sharing && shareFrame) images.push({ mime_type: shareFrame.mime_type, data: shareFrame.data });
    setText('');
    setAttachments([]);
    useChatStore
      .getState()
      .send(trimmed === '' ? '(image)' : trimmed, images)
      .catch((e: unknown) => {
        log.error('submit failed', e);
        pushToast('Send failed', errorMessage(e));
      });
  };

  const attachFiles = async (files: readonly File[]) => {
    const images = files.filter((f) => f.type.startsWith('image/'));
    if (images.length === 0) return;
    try {
      const added = await Promise.all(images.map(toAttachment));
      setAttachments((list) => [...list, ...added]);
    } catch (e) {
      log.warn('attach failed', e);
    }
  };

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
    void attachFiles(files);
  };
  const onDrop = (e: DragEvent<HTMLDivElement>) => {
    e.preventDefault();
    void attachFiles([...e.dataTransfer.files]);
  };

  const screenshot = () => {
    setShooting(true);
    api
      .captureScreen()
      .then(
        (shot) =>
          setAttachments((list) => [
            ...list,
            {
              id: crypto.randomUUID(),
              name: `screen-${shot.width}x${shot.height}.png`,
              mime_type: shot.mime_type,
              data: shot.data,
              preview: `data:${shot.mime_type};base64,${shot.data}`,
            },
          ]),
        (e: unknown) => {
          log.warn('capture_screen failed', e);
          pushToast('Screenshot failed', errorMessage(e));
        },
      )
      .finally(() => setShooting(false));
  };

  const toggleDictation = () => {
    if (dictation.listening) {
      void dictation.stop();
      return;
    }
    remembered.current = text;
    void dictation.start();
  };

  const newChat = () => {
    void useChatStore.getState().switchThread(null);
    if (sidebar) setShowHistory(false);
  };
  const selectThread = (id: string) => {
    useChatStore
      .getState()
      .switchThread(id)
      .catch((e: unknown) => pushToast('Could not open conversation', errorMessage(e)));
    if (sidebar) setShowHistory(false);
  };
  const confirmDelete = async () => {
    const id = confirmId;
    if (id === null) return;
    try {
      await useChatStore.getState().deleteThread(id);
      log.info('history.delete completed', { id });
    } catch (e) {
      log.error('history.delete failed', e);
      window.alert(`Delete failed: ${errorMessage(e)}`);
    } finally {
      setConfirmId(null);
    }
  };

  const entries = useMemo(() => {
    const list = messages.map((m) => ({ key: m.id, role: m.role, content: m.content, streaming: false, cut: cutIds.includes(m.id) }));
    if (streaming !== '') list.push({ key: 'streaming', role: 'model', content: streaming, streaming: true, cut: false });
    return list;
  }, [messages, streaming, cutIds]);
  const roles = entries.map((e) => e.role);
  const groups = useMemo(() => groupThreadsByDate(threads, search, new Date()), [threads, search]);
  const confirmThread = threads.find((t) => t.id === confirmId);
  const panelMascot = mascotState({
    ttsPlaying,
    streaming,
    busy,
    listening: dictation.listening,
    transcribing: dictation.transcribing,
  });
  const empty = messages.length === 0 && streaming === '' && !busy;
  const dictationTitle = dictation.transcribing ? 'Transcribing…' : dictation.listening ? 'Stop dictation' : 'Dictate (push to talk)';

  const history = (
    <div
      className={cn('flex min-h-0 flex-col gap-2 border-line p-2', sidebar ? 'absolute inset-0 z-10 bg-bg-soft' : 'w-60 shrink-0 border-r')}
      data-testid="chat-history"
    >
      <button
        type="button"
        onClick={newChat}
        className="flex h-8 items-center gap-1.5 rounded-lg bg-bg-card px-2.5 text-sm text-text hover:bg-accent/15"
      >
        <Plus className="h-3.5 w-3.5" aria-hidden="true" /> New chat
      </button>
      <input
        type="search"
        placeholder="Search history…"
        value={search}
        onChange={(e) => setSearch(e.target.value)}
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
                  onSelect={() => selectThread(t.id)}
                  onDelete={() => {
                    log.info('history.delete clicked', { id: t.id });
                    setConfirmId(t.id);
                  }}
                />
              ))}
            </div>
          ))
        )}
      </div>
    </div>
  );

  return (
    <div className="flex h-full min-h-0 flex-col bg-bg-soft text-text" data-testid="copilot-chat" data-variant={variant}>
      <header className="flex h-12 shrink-0 items-center gap-2 border-b border-line px-3">
        <ChatIconButton
          title={showHistory ? 'Hide history' : 'Show history'}
          aria-label="Toggle history"
          aria-pressed={showHistory}
          onClick={() => setShowHistory((on) => !on)}
        >
          <History className="h-4 w-4" aria-hidden="true" />
        </ChatIconButton>
        {!sidebar && <QuilloMascot state={panelMascot} size={28} />}
        <div className="min-w-0 flex-1">
          <div className="text-sm font-semibold leading-tight">Co-pilot</div>
          <div className="text-xs text-text-faint" data-testid="chat-count">
            {messages.length > 0 ? `${messages.length} messages` : 'New conversation'}
          </div>
        </div>
        <button type="button" onClick={newChat} className="h-7 rounded-lg px-2 text-xs text-text-dim hover:bg-bg-card hover:text-text">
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
          <ChatIconButton title="Close" aria-label="Close" onClick={onClose}>
            <X className="h-4 w-4" aria-hidden="true" />
          </ChatIconButton>
        )}
      </header>

      <div className="relative flex min-h-0 flex-1">
        {showHistory && history}
        <div className="flex min-h-0 min-w-0 flex-1 flex-col">
          {keyMissing && (
            <div className="m-3 mb-0 rounded-lg border border-warn/40 bg-warn/10 px-3 py-2 text-xs text-text" role="alert">
              Set your {keyState.name || 'Gemini'} API key in <span className="text-accent">Settings → AI provider</span> to enable chat.
            </div>
          )}
          <div ref={listRef} className="min-h-0 flex-1 overflow-y-auto px-3 py-3" data-testid="chat-messages">
            {empty ? (
              <div className="flex flex-col items-center gap-2 px-4 py-8 text-center">
                {!sidebar && <QuilloMascot state="idle" size={120} />}
                <div className="text-base font-semibold">How can I help?</div>
                <div className="text-sm text-text-dim">Ask the co-pilot to manage your tasks, projects, or focus sessions.</div>
                <div className="mt-2 flex flex-wrap justify-center gap-1.5">
                  {CHAT_SUGGESTIONS.map((s) => (
                    <button
                      key={s}
                      type="button"
                      onClick={() => {
                        setText(s);
                        composerRef.current?.focus();
                      }}
                      className="rounded-full border border-line bg-bg-card px-3 py-1 text-xs text-text-dim hover:border-accent hover:text-text"
                    >
                      {s}
                    </button>
                  ))}
                </div>
              </div>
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
            {applied.length > 0 && (
              <div className="mt-3 flex flex-col gap-1" data-testid="chat-applied">
                <div className="text-xs font-medium uppercase tracking-wide text-text-faint">Applied</div>
                {applied.map((a) => (
                  <div key={a.id} className="flex items-center gap-2 rounded-lg bg-bg-card px-2.5 py-1.5 text-xs">
                    <span className="min-w-0 flex-1 truncate">
                      {a.action_type}: {appliedTitle(a)}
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
            )}
          </div>

          <div className="shrink-0 border-t border-line p-3" onDragOver={(e) => e.preventDefault()} onDrop={onDrop}>
            {attachments.length > 0 && (
              <div className="mb-2 flex flex-wrap gap-2">
                {attachments.map((a) => (
                  <div key={a.id} className="group relative h-16 w-16 overflow-hidden rounded-lg border border-line">
                    <img src={a.preview} alt={a.name} className="h-full w-full object-cover" />
                    <button
                      type="button"
                      aria-label="Remove"
                      className="absolute right-0.5 top-0.5 hidden rounded-full bg-black/60 p-0.5 text-white group-hover:block"
                      onClick={() => setAttachments((list) => list.filter((x) => x.id !== a.id))}
                    >
                      <X className="h-3 w-3" aria-hidden="true" />
                    </button>
                  </div>
                ))}
              </div>
            )}
            {imagesNotice && (
              <p role="status" className="mb-2 text-xs text-text-dim" data-testid="image-types-notice">
                {imagesNotice}
              </p>
            )}
            <textarea
              ref={composerRef}
              rows={1}
              aria-label="Message"
              value={text}
              disabled={keyMissing}
              placeholder={busy ? 'Generating…' : 'Ask anything, or describe a task… (Enter to send, Shift+Enter for newline)'}
              onChange={(e) => setText(e.target.value)}
              onKeyDown={onKeyDown}
              onPaste={onPaste}
              className="block max-h-60 w-full resize-none rounded-lg bg-bg-card px-3 py-2 text-sm text-text outline-none placeholder:text-text-faint focus:ring-2 focus:ring-accent/50 disabled:opacity-50"
            />
            <div className="mt-2 flex items-center gap-1">
              <input
                ref={fileRef}
                type="file"
                accept="image/*"
                multiple
                hidden
                onChange={(e) => {
                  const files = [...(e.target.files ?? [])];
                  e.target.value = '';
                  void attachFiles(files);
                }}
              />
              <ChatIconButton title="Attach image" aria-label="Attach image" onClick={() => fileRef.current?.click()}>
                <ImagePlus className="h-4 w-4" aria-hidden="true" />
              </ChatIconButton>
              <ChatIconButton
                title="Send a screenshot of your screen"
                aria-label="Attach screenshot"
                disabled={shooting}
                onClick={screenshot}
              >
                {shooting ? <Loader2 className="h-4 w-4 animate-spin" aria-hidden="true" /> : <Monitor className="h-4 w-4" aria-hidden="true" />}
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
                onClick={toggleDictation}
              >
                {dictation.transcribing ? (
                  <Loader2 className="h-4 w-4 animate-spin" aria-hidden="true" />
                ) : dictation.listening ? (
                  <MicOff className="h-4 w-4" aria-hidden="true" />
                ) : (
                  <Mic className="h-4 w-4" aria-hidden="true" />
                )}
              </ChatIconButton>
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
                disabled={keyMissing || busy || blank}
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
            {sidebar && (
              <div className="mt-3 flex flex-col items-center gap-1.5">
                <button
                  type="button"
                  onClick={toggleDictation}
                  disabled={dictation.transcribing}
                  aria-label={dictation.transcribing ? 'Transcribing' : dictation.listening ? 'Stop dictation' : 'Tap and speak'}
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
            )}
            {!sidebar && (
              <div className="mt-2 text-center text-[11px] text-text-faint">
                Preview-then-apply is on by default · Paste or drop images to include them
              </div>
            )}
          </div>
        </div>
      </div>
      <ConfirmDialog
        open={confirmId !== null}
        title="Delete conversation"
        description={deleteConfirmText(confirmThread)}
        onConfirm={() => void confirmDelete()}
        onCancel={() => setConfirmId(null)}
      />
    </div>
  );
}
