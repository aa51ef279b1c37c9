import { useEffect, useLayoutEffect, useMemo, useRef, useState, type RefObject } from 'react';
import { errorMessage } from '../../api/bridge';
import { api } from '../../api/client';
import { ignored } from '../../api/ignored';
import { createLogger } from '../../api/logger';
import type { ChatImage } from '../../api/types';
import { useChatStore } from '../../stores/chatStore';
import { useSettingsStore } from '../../stores/settingsStore';
import { pushToast } from '../../stores/toastStore';
import { appendTranscript, type Dictation } from '../voice/dictation';
import { chatKeyState, groupThreadsByDate, imageTypesNotice, readFileAsBase64, takesImage, type KeyState } from './chatModel';

const log = createLogger('chat-ui');

export interface Attachment extends ChatImage {
  id: string;
  name: string;
  preview: string;
}

/** Whether the chosen provider can be called: its key is stored, or it needs none. */
export function useChatKeyState(): KeyState {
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

/** Settings and the thread list while the panel is shown; the window listens to the chat's events. */
export function useChatPanelLoad(): void {
  const threadCount = useChatStore((s) => s.threads.length);
  useEffect(() => {
    const settings = useSettingsStore.getState();
    settings.ensureLoaded().catch(ignored('chat-ui', 'the panel uses the default settings until they load'));
    return () => useChatStore.getState().setScreenSharing(false);
  }, []);
  useEffect(() => {
    if (threadCount > 0) return;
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
  }, [threadCount]);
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

/**
 * The composer: its text, the images attached (files, pasted, dropped or a screenshot), what the
 * provider takes of them, dictation into the text, and the send.
 */
export function useChatComposer(dictation: Dictation) {
  const provider = useSettingsStore((s) => s.values['ai.provider'] ?? 'gemini');
  const [text, setText] = useState('');
  const [attachments, setAttachments] = useState<Attachment[]>([]);
  const [shooting, setShooting] = useState(false);
  const remembered = useRef<string | null>(null);

  useEffect(() => {
    if (!dictation.transcript || remembered.current === null) return;
    setText(appendTranscript(remembered.current, dictation.transcript));
    remembered.current = null;
    // Only a new transcript may write the composer.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [dictation.transcript]);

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

  const remove = (id: string) => setAttachments((list) => list.filter((x) => x.id !== id));

  return { text, setText, attachments, remove, attachFiles, screenshot, shooting, submit, imagesNotice, blank, toggleDictation };
}

/** The composer grows with its text up to a limit; `measureAgain` changes when its width may have. */
export function useComposerHeight(ref: RefObject<HTMLTextAreaElement | null>, text: string, measureAgain: unknown): void {
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    el.style.height = 'auto';
    el.style.height = `${Math.min(el.scrollHeight, 240)}px`;
  }, [ref, text, measureAgain]);
}

/** The history column: shown or not, searched, grouped by date; opening, starting and deleting threads. */
export function useThreadHistory(sidebar: boolean, initialShowHistory: boolean) {
  const threads = useChatStore((s) => s.threads);
  const [showHistory, setShowHistory] = useState(initialShowHistory);
  const [search, setSearch] = useState('');
  const [confirmId, setConfirmId] = useState<string | null>(null);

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
  const askDelete = (id: string) => {
    log.info('history.delete clicked', { id });
    setConfirmId(id);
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

  const groups = useMemo(() => groupThreadsByDate(threads, search, new Date()), [threads, search]);
  return {
    showHistory,
    toggleHistory: () => setShowHistory((on) => !on),
    search,
    setSearch,
    groups,
    newChat,
    selectThread,
    askDelete,
    confirmId,
    confirmThread: threads.find((t) => t.id === confirmId),
    confirmDelete,
    cancelDelete: () => setConfirmId(null),
  };
}

/** The conversation's bubbles: the stored messages, then the reply still streaming. */
export function useChatEntries() {
  const messages = useChatStore((s) => s.messages);
  const streaming = useChatStore((s) => s.streaming);
  const cutIds = useChatStore((s) => s.cutIds);
  return useMemo(() => {
    const list = messages.map((m) => ({ key: m.id, role: m.role, content: m.content, streaming: false, cut: cutIds.includes(m.id) }));
    if (streaming !== '') list.push({ key: 'streaming', role: 'model', content: streaming, streaming: true, cut: false });
    return list;
  }, [messages, streaming, cutIds]);
}

/** The message list follows its end as messages, the stream, the thinking line and proposals arrive. */
export function useFollowEnd(ref: RefObject<HTMLDivElement | null>): void {
  const count = useChatStore((s) => s.messages.length);
  const streaming = useChatStore((s) => s.streaming);
  const busy = useChatStore((s) => s.busy);
  const proposals = useChatStore((s) => s.proposed.length);
  useEffect(() => {
    const el = ref.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [ref, count, streaming, busy, proposals]);
}
