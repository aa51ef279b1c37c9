import { Loader2, X } from 'lucide-react';
import type { ClipboardEvent, DragEvent, KeyboardEvent, RefObject } from 'react';
import { useChatStore } from '../../../stores/chatStore';
import type { Dictation } from '../../voice/dictation';
import { useComposerHeight } from '../chatPanelHooks';
import { ComposerTools, SidebarVoice } from './ComposerTools';
import type { Composer } from './panelTypes';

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
