import { create } from 'zustand';
import { errorMessage } from '../api/bridge';
import { api } from '../api/client';
import { combineSubscriptions, listen } from '../api/events';
import { createLogger } from '../api/logger';
import type {
  AppliedAction,
  ChatDonePayload,
  ChatErrorPayload,
  ChatImage,
  ChatMessage,
  ChatStreamPayload,
  ChatThread,
  ChatToolAppliedPayload,
  ChatToolProposedPayload,
  ProposedAction,
} from '../api/types';
import { RepeatingCapture } from './repeatingCapture';
import { useToastStore } from './toastStore';

const log = createLogger('chat');

export const MAX_APPLIED = 25;
export const SHARE_INTERVAL_MS = 2000;

export interface AppliedEntry {
  id: string;
  action_type: string;
  preview: unknown;
}

export interface ShareFrame {
  mime_type: string;
  data: string;
}

interface ChatState {
  open: boolean;
  fullscreen: boolean;
  threadId: string | null;
  threads: ChatThread[];
  messages: ChatMessage[];
  /** The model's reply received so far in the running turn. */
  streaming: string;
  /** A turn was sent and no reply text has arrived yet. */
  busy: boolean;
  /** Ids of the shown replies that a failure cut short; they are not stored. */
  cutIds: string[];
  proposed: ProposedAction[];
  /** Newest first, at most MAX_APPLIED. */
  applied: AppliedEntry[];
  /** Titles typed into proposal cards, by local id. */
  edits: Record<string, string>;
  screenSharing: boolean;
  /** The latest frame of the screen share; null until one arrived. */
  shareFrame: ShareFrame | null;
  ttsPlaying: boolean;
  setOpen: (open: boolean) => void;
  setFullscreen: (fullscreen: boolean) => void;
  setScreenSharing: (sharing: boolean) => void;
  setTtsPlaying: (playing: boolean) => void;
  setEdit: (localId: string, title: string) => void;
  send: (text: string, images?: ChatImage[]) => Promise<void>;
  apply: (localId: string) => Promise<AppliedAction>;
  reject: (localId: string) => Promise<void>;
  undo: (appliedId: string) => Promise<void>;
  loadThreads: () => Promise<void>;
  switchThread: (id: string | null) => Promise<void>;
  deleteThread: (id: string) => Promise<void>;
  subscribe: () => () => void;
}

/** What the store keeps beside its state, with one reset. */
const kept = {
  // Which turn events belong on screen. Every switch of thread starts a new view; a send that
  // opens a new thread accepts the events of the thread it is creating until its id is known.
  view: 0,
  newThreadSends: 0,
  leftThreads: new Set<string>(),
  share: new RepeatingCapture<Awaited<ReturnType<typeof api.captureScreen>>>(SHARE_INTERVAL_MS),
  reset(): void {
    this.view = 0;
    this.newThreadSends = 0;
    this.leftThreads.clear();
    this.share.stop();
  },
};

/** Forgets the module's bookkeeping (tests start each case afresh). */
export function resetChatBookkeeping(): void {
  kept.reset();
}

const nowIso = () => new Date().toISOString();

const asRecord = (v: unknown): Record<string, unknown> =>
  v !== null && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : {};

function parseJsonObject(v: unknown): Record<string, unknown> {
  if (typeof v !== 'string') return asRecord(v);
  try {
    return asRecord(JSON.parse(v));
  } catch {
    return {};
  }
}

/** The text of a "chat:error" payload in either of its forms. */
export function chatErrorText(payload: ChatErrorPayload): string {
  if (typeof payload === 'string') return payload;
  const p = asRecord(payload);
  const text = p.error ?? p.message;
  return typeof text === 'string' ? text : '';
}

const clearedTurn = {
  messages: [] as ChatMessage[],
  streaming: '',
  busy: false,
  cutIds: [] as string[],
  proposed: [] as ProposedAction[],
  applied: [] as AppliedEntry[],
  edits: {} as Record<string, string>,
};

export const useChatStore = create<ChatState>((set, get) => {
  /** Whether an event naming `threadId` belongs to the conversation on screen. */
  const onScreen = (threadId: unknown): boolean => {
    if (typeof threadId !== 'string' || threadId === '') return true;
    const current = get().threadId;
    if (current !== null) return threadId === current;
    if (kept.newThreadSends === 0 || kept.leftThreads.has(threadId)) return false;
    // The new thread's events can come before chat_send answers with its id.
    set({ threadId });
    return true;
  };

  const pushUndoToast = (entry: AppliedEntry) => {
    useToastStore.getState().push({
      title: `Applied: ${entry.action_type}`,
      action: {
        label: 'Undo',
        onClick: () => {
          get()
            .undo(entry.id)
            .catch((e: unknown) => useToastStore.getState().push({ title: 'Undo failed', description: errorMessage(e) }));
        },
      },
    });
  };

  return {
    open: false,
    fullscreen: false,
    threadId: null,
    threads: [],
    messages: [],
    streaming: '',
    busy: false,
    cutIds: [],
    proposed: [],
    applied: [],
    edits: {},
    screenSharing: false,
    shareFrame: null,
    ttsPlaying: false,

    setOpen: (open) => set({ open }),
    setFullscreen: (fullscreen) => set({ fullscreen }),
    setTtsPlaying: (ttsPlaying) => set({ ttsPlaying }),
    setScreenSharing: (sharing) => {
      if (sharing === get().screenSharing) return;
      kept.share.stop();
      if (!sharing) {
        set({ screenSharing: false, shareFrame: null });
        return;
      }
      set({ screenSharing: true, shareFrame: null });
      kept.share.start(
        () => api.captureScreen(),
        (shot) => set({ shareFrame: { mime_type: shot.mime_type, data: shot.data } }),
        (e) => {
          // A capture that fails once fails every 2 s: stop and say so once.
          log.warn('screen share capture failed', e);
          get().setScreenSharing(false);
          useToastStore.getState().push({ title: 'Screen share failed', description: errorMessage(e) });
        },
      );
    },
    setEdit: (localId, title) => set({ edits: { ...get().edits, [localId]: title } }),

    send: async (text, images = []) => {
      const startThread = get().threadId;
      const startView = kept.view;
      log.info('chat.send', { textLen: text.length, images: images.length, threadId: startThread });
      const pending: ChatMessage = {
        id: 'pending',
        thread_id: startThread ?? '',
        role: 'user',
        content: text,
        tool_calls: null,
        created_at: nowIso(),
      };
      set({ messages: [...get().messages, pending], streaming: '', busy: true });
      if (startThread === null) kept.newThreadSends++;
      try {
        const threadId = await api.chatSend(startThread, text, images);
        log.info('chat_send IPC ok', { threadId });
        // A switch of thread meanwhile wins over the answer.
        if (kept.view === startView) set({ threadId });
      } catch (e) {
        log.error('chat_send IPC failed', e);
        if (kept.view === startView) set({ busy: false });
        throw e;
      } finally {
        if (startThread === null) kept.newThreadSends--;
      }
      await get()
        .loadThreads()
        .catch((e: unknown) => log.warn('loadThreads after send failed', e));
    },

    apply: async (localId) => {
      const proposal = get().proposed.find((p) => p.local_id === localId);
      const edited = get().edits[localId];
      const drop = () => {
        const { [localId]: _gone, ...edits } = get().edits;
        set({ proposed: get().proposed.filter((p) => p.local_id !== localId), edits });
      };
      let applied: AppliedAction;
      try {
        applied = await api.chatApplyAction(localId);
      } catch (e) {
        // The back end gives a proposal up as soon as it tries it: a second Apply could only fail.
        drop();
        throw e;
      }
      drop();
      const original = asRecord(proposal?.preview).title;
      const title = edited?.trim() ?? '';
      if (proposal?.action_type === 'create_task' && title !== '' && title !== original) {
        // The card's edited title replaces the proposed one on the task just created.
        const taskId = parseJsonObject(applied.payload).id;
        if (typeof taskId === 'string') {
          await api.updateTask(taskId, { title });
          set({
            applied: get().applied.map((a) =>
              a.id === applied.id ? { ...a, preview: { ...asRecord(a.preview), title } } : a,
            ),
          });
        }
      }
      return applied;
    },

    reject: async (localId) => {
      await api.chatRejectAction(localId);
      const { [localId]: _gone, ...edits } = get().edits;
      set({ proposed: get().proposed.filter((p) => p.local_id !== localId), edits });
    },

    undo: async (appliedId) => {
      await api.chatUndoAction(appliedId);
      set({ applied: get().applied.filter((a) => a.id !== appliedId) });
    },

    loadThreads: async () => {
      const answer = await api.listChatThreads();
      const threads = Array.isArray(answer) ? answer : [];
      // An empty list again changes nothing on screen.
      if (threads.length === 0 && get().threads.length === 0) return;
      set({ threads });
    },

    switchThread: async (id) => {
      const previous = get().threadId;
      const messages = id === null ? [] : await api.getChatThread(id);
      kept.view++;
      if (previous !== null && previous !== id) kept.leftThreads.add(previous);
      if (id !== null) kept.leftThreads.delete(id);
      // A turn still running in the thread left behind must not keep this one busy.
      set({ ...clearedTurn, threadId: id, messages: Array.isArray(messages) ? messages : [] });
    },

    deleteThread: async (id) => {
      try {
        await api.deleteChatThread(id);
      } catch (e) {
        log.error('delete_chat_thread IPC failed', e);
        throw e;
      }
      log.info('delete_chat_thread IPC ok', { threadId: id });
      set({ threads: get().threads.filter((t) => t.id !== id) });
      if (get().threadId === id) await get().switchThread(null);
    },

    subscribe: () =>
      combineSubscriptions([
        listen('chat:stream', ({ payload }) => {
          const p = asRecord(payload) as Partial<ChatStreamPayload>;
          // An empty piece is no word of the reply: the indicator stays until one arrives.
          if (!onScreen(p.thread_id) || typeof p.delta !== 'string' || p.delta === '') return;
          log.debug('chat:stream chunk', { chars: p.delta.length });
          set({ streaming: get().streaming + p.delta, busy: false });
        }),
        listen('chat:tool_proposed', ({ payload }) => {
          const p = asRecord(payload) as Partial<ChatToolProposedPayload>;
          const proposed = asRecord(p.proposed) as Partial<ProposedAction>;
          if (!onScreen(p.thread_id) || typeof proposed.local_id !== 'string') return;
          log.info('chat:tool_proposed', { action_type: proposed.action_type });
          if (get().proposed.some((x) => x.local_id === proposed.local_id)) return;
          set({ proposed: [...get().proposed, proposed as ProposedAction] });
        }),
        listen('chat:tool_applied', ({ payload }) => {
          const p = asRecord(payload) as Partial<ChatToolAppliedPayload>;
          const applied = asRecord(p.applied);
          if (!onScreen(p.thread_id) || typeof applied.id !== 'string') return;
          const entry: AppliedEntry = {
            id: applied.id,
            action_type: typeof applied.action_type === 'string' ? applied.action_type : '',
            preview: p.preview ?? null,
          };
          set({ applied: [entry, ...get().applied.filter((a) => a.id !== entry.id)].slice(0, MAX_APPLIED) });
          pushUndoToast(entry);
        }),
        listen('chat:done', ({ payload }) => {
          const p = asRecord(payload) as Partial<ChatDonePayload>;
          if (!onScreen(p.thread_id)) return;
          const { streaming, messages, threadId } = get();
          const next = streaming === ''
            ? messages
            : [
                ...messages,
                {
                  id: 'just-finished',
                  thread_id: threadId ?? '',
                  role: 'model',
                  content: streaming,
                  tool_calls: null,
                  created_at: nowIso(),
                },
              ];
          set({ messages: next, streaming: '', busy: false });
        }),
        listen('chat:error', ({ payload }) => {
          if (payload !== null && typeof payload === 'object' && !onScreen(asRecord(payload).thread_id)) return;
          const text = chatErrorText(payload);
          log.error('chat:error event', text);
          const { streaming, messages, threadId, cutIds } = get();
          if (payload !== null && typeof payload === 'object' && asRecord(payload).cut === true && streaming !== '') {
            // The turn ended inside its answer: what arrived stays readable, marked as cut.
            const id = `cut-${cutIds.length + 1}-${messages.length}`;
            set({
              messages: [
                ...messages,
                { id, thread_id: threadId ?? '', role: 'model', content: streaming, tool_calls: null, created_at: nowIso() },
              ],
              cutIds: [...cutIds, id],
              streaming: '',
            });
          }
          set({ busy: false });
          useToastStore.getState().push({ title: 'AI error', description: text });
        }),
      ]),
  };
});

