import { useEffect, useRef, useState } from 'react';
import { useChatStore } from '../../stores/chatStore';
import { ConfirmDialog } from '../ui/ConfirmDialog';
import { useDictation, type Dictation } from '../voice/dictation';
import { useSpeakReplies } from '../voice/speech';
import { deleteConfirmText, readSpeakReplies } from './chatModel';
import { useChatComposer, useChatKeyState, useChatPanelLoad, useThreadHistory } from './chatPanelHooks';
import { ChatComposer } from './panel/ChatComposer';
import { ChatHeader } from './panel/ChatHeader';
import { ChatHistoryColumn } from './panel/ChatHistoryColumn';
import { ChatMessages } from './panel/ChatMessages';
import { KeyMissingNotice } from './panel/KeyMissingNotice';

export type { Attachment } from './chatPanelHooks';

// Where a dialog puts the focus when it opens with nothing chosen for it.
const FIRST_STOP = 'button:not([disabled]), [href], input:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

export interface CopilotChatPanelProps {
  variant?: 'embedded' | 'sidebar';
  initialShowHistory?: boolean;
  showFullscreenToggle?: boolean;
  showCloseButton?: boolean;
  onClose?: () => void;
  /** The dictation to use, when the host shows its state too (the co-pilot screen's stage). */
  dictation?: Dictation;
}

/** The whole co-pilot conversation: history, messages, proposals, applied actions and composer. */
export function CopilotChatPanel({
  variant = 'embedded',
  initialShowHistory = false,
  showFullscreenToggle = true,
  showCloseButton = true,
  onClose,
  dictation: hostDictation,
}: CopilotChatPanelProps) {
  const messages = useChatStore((s) => s.messages);
  const busy = useChatStore((s) => s.busy);
  const keyState = useChatKeyState();
  const sidebar = variant === 'sidebar';
  const [speakReplies, setSpeakReplies] = useState(readSpeakReplies);
  const ownDictation = useDictation();
  const dictation = hostDictation ?? ownDictation;
  const composerRef = useRef<HTMLTextAreaElement>(null);

  useChatPanelLoad();
  const history = useThreadHistory(sidebar, initialShowHistory);
  const composer = useChatComposer(dictation);
  useSpeakReplies({
    enabled: sidebar && speakReplies,
    messages,
    busy,
    setPlaying: (playing) => useChatStore.getState().setTtsPlaying(playing),
  });
  const keyMissing = !keyState.ready;
  // In the drawer the message field takes the caret, also when it can be typed in only a moment
  // after the drawer opened (the key is looked up then), unless the focus was moved meanwhile.
  useEffect(() => {
    const field = composerRef.current;
    if (variant !== 'embedded' || keyMissing || !field) return;
    const drawer = field.closest<HTMLElement>('[role=dialog]');
    const active = document.activeElement;
    if (drawer && (active === drawer || active === drawer.querySelector(FIRST_STOP) || !drawer.contains(active))) field.focus();
  }, [variant, keyMissing]);

  return (
    <div className="flex h-full min-h-0 flex-col bg-bg-soft text-text" data-testid="copilot-chat" data-variant={variant}>
      <ChatHeader
        sidebar={sidebar}
        history={history}
        dictation={dictation}
        showFullscreenToggle={showFullscreenToggle}
        showCloseButton={showCloseButton}
        onClose={onClose}
      />
      <div className="relative flex min-h-0 flex-1">
        {history.showHistory && <ChatHistoryColumn sidebar={sidebar} history={history} />}
        <div className="flex min-h-0 min-w-0 flex-1 flex-col">
          {keyMissing && <KeyMissingNotice keyState={keyState} />}
          <ChatMessages
            sidebar={sidebar}
            onSuggestion={(s) => {
              composer.setText(s);
              composerRef.current?.focus();
            }}
          />
          <ChatComposer
            composer={composer}
            composerRef={composerRef}
            dictation={dictation}
            keyMissing={keyMissing}
            sidebar={sidebar}
            measureAgain={history.showHistory}
            speakReplies={speakReplies}
            setSpeakReplies={setSpeakReplies}
          />
        </div>
      </div>
      <ConfirmDialog
        open={history.confirmId !== null}
        title="Delete conversation"
        description={deleteConfirmText(history.confirmThread)}
        onConfirm={() => void history.confirmDelete()}
        onCancel={history.cancelDelete}
      />
    </div>
  );
}
