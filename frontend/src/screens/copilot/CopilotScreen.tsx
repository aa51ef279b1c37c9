import { CopilotChatPanel } from '../../components/copilot/CopilotChatPanel';
import { mascotState } from '../../components/copilot/chatModel';
import { QuilloMascot } from '../../components/copilot/QuilloMascot';
import { useDictation } from '../../components/voice/dictation';
import { useChatStore } from '../../stores/chatStore';

/** The co-pilot's full screen: a large mascot on a soft glow, the chat as a floating sidebar. */
export function CopilotScreen() {
  const ttsPlaying = useChatStore((s) => s.ttsPlaying);
  const streaming = useChatStore((s) => s.streaming);
  const busy = useChatStore((s) => s.busy);
  const sharing = useChatStore((s) => s.screenSharing);
  // One dictation for the panel and the stage, so the mascot listens when the panel does.
  const dictation = useDictation();
  const state = mascotState({
    ttsPlaying,
    streaming,
    busy,
    listening: dictation.listening,
    transcribing: dictation.transcribing,
    sharing,
  });
  return (
    <div
      className="relative h-full min-h-[520px] overflow-hidden"
      data-screen="copilot" data-fills-area=""
      style={{ background: 'radial-gradient(circle at 38% 42%, color-mix(in srgb, var(--accent) 14%, transparent), transparent 62%)' }}
    >
      <div className="absolute inset-y-0 left-0 flex items-center justify-center" style={{ right: 480 + 24 }}>
        <div className="aspect-square" style={{ width: 'min(64vh, 80%)' }}>
          <QuilloMascot state={state} size="100%" />
        </div>
      </div>
      {/* On a narrow page (large text) the chat takes the width there is, not more. */}
      <div className="absolute bottom-4 right-4 top-4 w-[480px] max-w-[calc(100%-2rem)] overflow-hidden rounded-2xl border border-line shadow-2xl">
        <CopilotChatPanel variant="sidebar" showFullscreenToggle={false} showCloseButton={false} dictation={dictation} />
      </div>
    </div>
  );
}
