import { useCallback, useEffect, useRef, useState } from 'react';
import { errorMessage } from '../../api/bridge';
import { api } from '../../api/client';

/** The hint shown for a dictation failure; a text no rule knows is shown as it is. */
export function explainDictationError(text: string): string {
  const t = text.toLowerCase();
  if (t.includes('captured 0 samples')) {
    return 'No audio was captured — check that Quillo may use the microphone and that it is not muted in your sound settings.';
  }
  if (t.includes('no default input device') || t.includes('no input device')) {
    return 'No microphone detected. Plug one in or pick a different default input device.';
  }
  if (t.includes('permission') || t.includes('not authorized') || t.includes('tcc')) {
    return "Quillo doesn't have microphone permission. Grant it in your desktop's privacy or sound settings.";
  }
  if (t.includes('no stt provider')) {
    return 'No transcription provider yet. Open Settings → Integrations and install "Local transcription (Whisper)".';
  }
  return text;
}

export interface Dictation {
  supported: boolean;
  listening: boolean;
  transcribing: boolean;
  transcript: string;
  error: string | null;
  start: () => Promise<void>;
  stop: () => Promise<void>;
}

/**
 * Dictation through the back end's recorder: start records the microphone, stop transcribes
 * it. Never throws; a failure ends as a hint in `error`. Answers arriving after the component
 * is gone are dropped.
 */
export function useDictation(options: { lang?: string | null } = {}): Dictation {
  const [listening, setListening] = useState(false);
  const [transcribing, setTranscribing] = useState(false);
  const [transcript, setTranscript] = useState('');
  const [error, setError] = useState<string | null>(null);
  const mounted = useRef(true);
  // Refs so that two clicks in one frame cannot start twice.
  const listeningRef = useRef(false);
  const busyRef = useRef(false);
  const lang = options.lang ?? null;

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const start = useCallback(async () => {
    if (listeningRef.current || busyRef.current) return;
    busyRef.current = true;
    setError(null);
    setTranscript('');
    try {
      await api.voiceRecordStart();
      listeningRef.current = true;
      if (mounted.current) setListening(true);
    } catch (e) {
      if (mounted.current) setError(explainDictationError(errorMessage(e)));
    } finally {
      busyRef.current = false;
    }
  }, []);

  const stop = useCallback(async () => {
    if (!listeningRef.current || busyRef.current) return;
    listeningRef.current = false;
    busyRef.current = true;
    setListening(false);
    setTranscribing(true);
    try {
      const result = await api.voiceRecordStopTranscribe(lang);
      if (mounted.current) setTranscript(result.text);
    } catch (e) {
      if (mounted.current) setError(explainDictationError(errorMessage(e)));
    } finally {
      busyRef.current = false;
      if (mounted.current) setTranscribing(false);
    }
  }, [lang]);

  return { supported: true, listening, transcribing, transcript, error, start, stop };
}

/** The composer's text once a transcript arrives: what was there, a space, the transcript. */
export function appendTranscript(before: string, transcript: string): string {
  const base = before.replace(/\s+$/, '');
  if (!transcript) return before;
  return base ? `${base} ${transcript}` : transcript;
}
