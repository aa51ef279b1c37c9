import { ImagePlus, Loader2, Mic, MicOff, Monitor, MonitorUp } from 'lucide-react';
import { useRef } from 'react';
import { mergeClassNames as cn } from '../../../api/classNames';
import { useChatStore } from '../../../stores/chatStore';
import { Button } from '../../ui/Button';
import type { Dictation } from '../../voice/dictation';
import { writeSpeakReplies } from '../chatModel';
import { ON_PANEL } from './panelLook';
import type { Composer } from './panelTypes';

export function ComposerTools({ composer, dictation }: { composer: Composer; dictation: Dictation }) {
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
      <Button variant="ghost" size="sm" iconOnly className={ON_PANEL} title="Attach image" onClick={() => fileRef.current?.click()}>
        <ImagePlus className="h-4 w-4" aria-hidden="true" />
      </Button>
      <Button
        variant="ghost"
        size="sm"
        iconOnly
        className={ON_PANEL}
        title="Send a screenshot of your screen"
        aria-label="Attach screenshot"
        disabled={composer.shooting}
        onClick={composer.screenshot}
      >
        {composer.shooting ? <Loader2 className="h-4 w-4 animate-spin" aria-hidden="true" /> : <Monitor className="h-4 w-4" aria-hidden="true" />}
      </Button>
      <Button
        variant="ghost"
        size="sm"
        iconOnly
        title={screenSharing ? 'Stop screen share (~1 frame / 2s)' : 'Share screen with co-pilot'}
        aria-label="Toggle screen share"
        aria-pressed={screenSharing}
        className={cn(ON_PANEL, screenSharing && 'bg-accent/15 text-accent')}
        onClick={() => useChatStore.getState().setScreenSharing(!screenSharing)}
      >
        <MonitorUp className="h-4 w-4" aria-hidden="true" />
      </Button>
      <Button
        variant="ghost"
        size="sm"
        iconOnly
        title={dictationTitle}
        aria-label="Toggle voice input"
        aria-pressed={dictation.listening}
        disabled={dictation.transcribing}
        className={cn(ON_PANEL, dictation.listening && 'text-prio-p1')}
        onClick={composer.toggleDictation}
      >
        {dictation.transcribing ? (
          <Loader2 className="h-4 w-4 animate-spin" aria-hidden="true" />
        ) : dictation.listening ? (
          <MicOff className="h-4 w-4" aria-hidden="true" />
        ) : (
          <Mic className="h-4 w-4" aria-hidden="true" />
        )}
      </Button>
    </>
  );
}

export function SidebarVoice({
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
