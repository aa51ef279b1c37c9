import { Loader2, Mic, MicOff } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';
import { Button } from '../ui';
import { appendTranscript, useDictation } from './dictation';

export interface DictationButtonProps {
  /** The field's text now; the transcript is appended to what it held when dictation started. */
  value: string;
  onChange: (text: string) => void;
  lang?: string | null;
  disabled?: boolean;
  className?: string;
  /** Shows the hint under the button when dictation fails. */
  showError?: boolean;
}

/** A microphone toggle for any text field: click to speak, click again to transcribe. */
export function DictationButton({ value, onChange, lang, disabled, className, showError = true }: DictationButtonProps) {
  const dictation = useDictation({ lang });
  const remembered = useRef<string | null>(null);
  const valueRef = useRef(value);
  valueRef.current = value;

  useEffect(() => {
    if (!dictation.transcript || remembered.current === null) return;
    onChange(appendTranscript(remembered.current, dictation.transcript));
    remembered.current = null;
    // Only a new transcript may write the field.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [dictation.transcript]);

  const toggle = () => {
    if (dictation.listening) {
      void dictation.stop();
      return;
    }
    remembered.current = valueRef.current;
    void dictation.start();
  };

  const title = dictation.transcribing ? 'Transcribing…' : dictation.listening ? 'Stop dictation' : 'Dictate (push to talk)';
  return (
    <span className={cn('inline-flex flex-col items-start', className)}>
      <Button
        variant="ghost"
        size="sm"
        iconOnly
        title={title}
        aria-label="Toggle voice input"
        aria-pressed={dictation.listening}
        data-dictation={dictation.transcribing ? 'transcribing' : dictation.listening ? 'listening' : 'idle'}
        disabled={disabled || dictation.transcribing}
        onClick={toggle}
        className={cn(dictation.listening && 'text-prio-p1')}
      >
        {dictation.transcribing ? (
          <Loader2 className="h-4 w-4 animate-spin" aria-hidden />
        ) : dictation.listening ? (
          <MicOff className="h-4 w-4" aria-hidden />
        ) : (
          <Mic className="h-4 w-4" aria-hidden />
        )}
      </Button>
      {showError && dictation.error && (
        <span role="alert" className="mt-1 text-xs text-prio-p1">
          {dictation.error}
        </span>
      )}
    </span>
  );
}
