import { useEffect, useRef } from 'react';
import { api } from '../../api/client';
import type { ChatMessage } from '../../api/types';

const GOOD_WORDS: Array<[RegExp, number]> = [
  [/\bpremium\b/i, 30],
  [/\benhanced\b/i, 25],
  [/\bneural\b/i, 25],
  [/\bnatural\b/i, 20],
  [/\(\s*siri\s*\)/i, 30],
];
const GOOD_NAMES = new Set([
  'ava', 'evan', 'zoe', 'jamie', 'nathan', 'noelle', 'serena', 'tom', 'arthur', 'martha', 'rocko', 'shelley', 'reed',
]);
const NOVELTY =
  /\b(compact|fred|albert|zarvox|trinoids|bells|bahh|bubbles|cellos|deranged|hysterical|whisper|good news|bad news|jester|organ|princess|ralph|kathy)\b/i;

/** The most natural voice for the user's language; the earlier one wins a tie. */
export function pickBestVoice(
  voices: readonly SpeechSynthesisVoice[],
  userLang: string = typeof navigator !== 'undefined' && navigator.language ? navigator.language : 'en-US',
): SpeechSynthesisVoice | null {
  if (voices.length === 0) return null;
  const base = userLang.split('-')[0].toLowerCase();
  let best: SpeechSynthesisVoice | null = null;
  let bestScore = -Infinity;
  for (const v of voices) {
    let score = 0;
    if (v.lang === userLang) score += 40;
    else if (v.lang.split('-')[0].toLowerCase() === base) score += 20;
    for (const [re, points] of GOOD_WORDS) if (re.test(v.name)) score += points;
    const plain = v.name.toLowerCase().replace(/\s*\([^)]*\)\s*$/, '').trim();
    if (GOOD_NAMES.has(plain)) score += 18;
    if (v.localService) score += 5;
    if (NOVELTY.test(v.name)) score -= 40;
    if (score > bestScore) {
      best = v;
      bestScore = score;
    }
  }
  return best;
}

/** Reply text without Markdown, as it should be read aloud. */
export function stripMarkdownForSpeech(text: string): string {
  return text
    .replace(/```[\s\S]*?```/g, ' ')
    .replace(/`([^`]*)`/g, '$1')
    .replace(/!\[([^\]]*)\]\([^)]*\)/g, '$1')
    .replace(/\[([^\]]*)\]\([^)]*\)/g, '$1')
    .replace(/^[ \t]*#{1,6}[ \t]*/gm, '')
    .replace(/^[ \t]*> ?/gm, '')
    .replace(/^[ \t]*[-*+][ \t]+/gm, '')
    .replace(/^[ \t]*\d+\.[ \t]+/gm, '')
    .replace(/\*\*([^*]+)\*\*/g, '$1')
    .replace(/__([^_]+)__/g, '$1')
    .replace(/\*([^*]+)\*/g, '$1')
    .replace(/_([^_]+)_/g, '$1')
    .replace(/<quillo-link\b[^>]*>([\s\S]*?)<\/quillo-link>/g, '$1')
    .replace(/\|/g, ' ')
    .replace(/\s+/g, ' ')
    .trim();
}

export interface SpeakRepliesInput {
  enabled: boolean;
  messages: readonly ChatMessage[];
  /** A new turn was sent: speech stops. */
  busy: boolean;
  setPlaying: (playing: boolean) => void;
}

/**
 * Reads each newly arrived model reply aloud: through the local speech program when it is
 * installed, else the web view's own speech synthesis; silent when neither exists. Replies on
 * screen when the hook starts are not read.
 */
export function useSpeakReplies({ enabled, messages, busy, setPlaying }: SpeakRepliesInput): void {
  const handled = useRef<ChatMessage | null>(null);
  const startedAt = useRef(Date.now());
  const audio = useRef<HTMLAudioElement | null>(null);
  const piper = useRef(false);
  const voice = useRef<SpeechSynthesisVoice | null>(null);
  const setPlayingRef = useRef(setPlaying);
  setPlayingRef.current = setPlaying;
  const first = useRef(true);

  if (first.current) {
    first.current = false;
    const last = [...messages].reverse().find((m) => m.role === 'model');
    if (last) handled.current = last;
  }

  const stopAll = () => {
    try {
      if (typeof window !== 'undefined' && window.speechSynthesis) window.speechSynthesis.cancel();
    } catch {
      // nothing to stop
    }
    const current = audio.current;
    audio.current = null;
    if (current) {
      try {
        current.pause();
        current.removeAttribute('src');
      } catch {
        // already gone
      }
    }
    setPlayingRef.current(false);
  };

  useEffect(() => {
    if (!enabled) return;
    let alive = true;
    api
      .voiceCheckPiper()
      .then((s) => {
        if (alive) piper.current = s.installed;
      })
      .catch(() => {
        if (alive) piper.current = false;
      });
    return () => {
      alive = false;
      stopAll();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [enabled]);

  useEffect(() => {
    const synth = typeof window !== 'undefined' ? window.speechSynthesis : undefined;
    if (!synth) return;
    const choose = () => {
      voice.current = pickBestVoice(synth.getVoices());
    };
    choose();
    synth.addEventListener?.('voiceschanged', choose);
    return () => synth.removeEventListener?.('voiceschanged', choose);
  }, []);

  useEffect(() => {
    if (enabled && busy) stopAll();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [busy, enabled]);

  useEffect(() => {
    if (!enabled) return;
    const last = messages[messages.length - 1];
    if (!last || last.role !== 'model' || !last.id || last.id === 'pending' || last === handled.current) return;
    handled.current = last;
    const created = Date.parse(last.created_at);
    if (Number.isFinite(created) && created < startedAt.current) return;
    const text = stripMarkdownForSpeech(last.content);
    if (!text) return;
    if (piper.current) void speakWithPiper(text);
    else speakWithBrowser(text);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [messages, enabled]);

  async function speakWithPiper(text: string) {
    try {
      const r = await api.voiceSynthesize(text);
      const el = new Audio(`data:${r.audio_mime};base64,${r.audio_base64}`);
      audio.current = el;
      const mine = (flag: boolean) => () => {
        if (audio.current === el) setPlayingRef.current(flag);
      };
      el.addEventListener('playing', mine(true));
      el.addEventListener('ended', mine(false));
      el.addEventListener('pause', mine(false));
      el.addEventListener('error', mine(false));
      await el.play();
    } catch {
      setPlayingRef.current(false);
    }
  }

  function speakWithBrowser(text: string) {
    const synth = typeof window !== 'undefined' ? window.speechSynthesis : undefined;
    if (!synth || typeof SpeechSynthesisUtterance === 'undefined') return;
    const u = new SpeechSynthesisUtterance(text);
    if (voice.current) {
      u.voice = voice.current;
      u.lang = voice.current.lang;
    }
    u.rate = 0.98;
    u.pitch = 1;
    u.volume = 1;
    u.onstart = () => setPlayingRef.current(true);
    u.onend = () => setPlayingRef.current(false);
    u.onerror = () => setPlayingRef.current(false);
    try {
      synth.speak(u);
    } catch {
      setPlayingRef.current(false);
    }
  }
}
