import { History, Maximize2, Minimize2, X } from 'lucide-react';
import { useChatStore } from '../../../stores/chatStore';
import { Button } from '../../ui/Button';
import type { Dictation } from '../../voice/dictation';
import { mascotState } from '../chatModel';
import { QuilloMascot } from '../QuilloMascot';
import { ON_PANEL } from './panelLook';
import type { ThreadHistory } from './panelTypes';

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
      <Button
        variant="ghost"
        size="sm"
        iconOnly
        className={ON_PANEL}
        title={history.showHistory ? 'Hide history' : 'Show history'}
        aria-label="Toggle history"
        aria-pressed={history.showHistory}
        onClick={history.toggleHistory}
      >
        <History className="h-4 w-4" aria-hidden="true" />
      </Button>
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
        <Button
          variant="ghost"
          size="sm"
          iconOnly
          className={ON_PANEL}
          title={fullscreen ? 'Exit fullscreen' : 'Fullscreen'}
          aria-label="Toggle fullscreen"
          onClick={() => useChatStore.getState().setFullscreen(!fullscreen)}
        >
          {fullscreen ? <Minimize2 className="h-4 w-4" aria-hidden="true" /> : <Maximize2 className="h-4 w-4" aria-hidden="true" />}
        </Button>
      )}
      {showCloseButton && (
        <Button variant="ghost" size="sm" iconOnly className={ON_PANEL} title="Close" onClick={onClose}>
          <X className="h-4 w-4" aria-hidden="true" />
        </Button>
      )}
    </header>
  );
}
