import { useEffect, useRef, useState } from 'react';
import { dictationText } from '../captureModel';

// The page's speech recognition, where the web view offers one.
interface Recognition {
  lang: string;
  continuous: boolean;
  interimResults: boolean;
  onresult: ((e: { results: ArrayLike<ArrayLike<{ transcript: string }> & { isFinal: boolean }> }) => void) | null;
  onerror: (() => void) | null;
  onend: (() => void) | null;
  start(): void;
  stop(): void;
}
type RecognitionClass = new () => Recognition;
function recognitionClass(): RecognitionClass | undefined {
  const w = window as unknown as { SpeechRecognition?: RecognitionClass; webkitSpeechRecognition?: RecognitionClass };
  return w.SpeechRecognition ?? w.webkitSpeechRecognition;
}

/**
 * Dictation into the captured text: what is heard is appended to the text as it stood at the
 * start. `unavailable` is called where the web view has no speech recognition.
 */
export function useDictation(text: string, setText: (text: string) => void, unavailable: () => void): { dictating: boolean; toggle: () => void } {
  const [dictating, setDictating] = useState(false);
  const recognition = useRef<Recognition | null>(null);
  useEffect(() => () => recognition.current?.stop(), []);

  const toggle = () => {
    if (dictating) {
      recognition.current?.stop();
      setDictating(false);
      return;
    }
    const Speech = recognitionClass();
    if (!Speech) {
      unavailable();
      return;
    }
    const r = new Speech();
    r.lang = 'en-US';
    r.continuous = true;
    r.interimResults = true;
    const base = text.trim();
    r.onresult = (e) => {
      const finals: string[] = [];
      const interims: string[] = [];
      for (const result of Array.from(e.results)) (result.isFinal ? finals : interims).push(result[0]?.transcript ?? '');
      setText(dictationText(base, finals.join(''), interims.join('')));
    };
    r.onerror = r.onend = () => {
      recognition.current = null;
      setDictating(false);
    };
    recognition.current = r;
    setDictating(true);
    try {
      r.start();
    } catch {
      recognition.current = null;
      setDictating(false);
    }
  };
  return { dictating, toggle };
}
