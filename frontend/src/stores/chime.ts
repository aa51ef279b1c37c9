import { useSettingsStore } from './settingsStore';
import { ignored } from '../api/ignored';

// A short rising three-note chime on completion; at most one plays at a time.
//
// One audio context serves every chime of the page: making one costs 12–17 ms (far more the
// first time), which a completion's frame would wait behind. It is made ahead of need, kept, and
// suspended between chimes, so an idle page runs no audio thread.

type Stop = () => void;
let stopCurrent: Stop | null = null;
let context: AudioContext | null = null;
/** Chimes still sounding; the context is suspended once none is. */
let sounding = 0;

const NOTES: [frequency: number, offset: number, length: number][] = [
  [587.33, 0, 0.28],
  [880, 0.1, 0.28],
  [1318.5, 0.18, 0.32],
];
/** How long a chime sounds, its last note's tail included. */
const CHIME_MS = 900;
/** The fade of a chime cut short by the next one. */
const FADE_MS = 100;

function audioContextClass(): typeof AudioContext | undefined {
  if (typeof window === 'undefined') return undefined;
  const w = window as unknown as { AudioContext?: typeof AudioContext; webkitAudioContext?: typeof AudioContext };
  return w.AudioContext ?? w.webkitAudioContext;
}

function chimesOn(): boolean {
  return (useSettingsStore.getState().values['sound.completion'] ?? 'true') === 'true';
}

/** The page's audio context, made on first need; null where the page has no audio output. */
function audio(): AudioContext | null {
  if (context && context.state !== 'closed') return context;
  const Ctx = audioContextClass();
  if (!Ctx) return null;
  try {
    context = new Ctx();
  } catch {
    context = null;
  }
  return context;
}

function suspendWhenQuiet(): void {
  if (sounding > 0 || !context || context.state !== 'running') return;
  context.suspend().catch(ignored('chime', 'an idle audio context only costs its thread'));
}

/** Makes the audio context ahead of the first chime and leaves it suspended. */
export function prepareCompletionChime(): void {
  if (!chimesOn()) return;
  if (!context) audio();
  suspendWhenQuiet();
}

export function stopCompletionChime(): void {
  const stop = stopCurrent;
  stopCurrent = null;
  if (stop) stop();
}

/** Tests only: forget the page's audio context (each test stubs its own). */
export function resetCompletionChimeForTests(): void {
  stopCompletionChime();
  context = null;
  sounding = 0;
}

export function playCompletionChime(): void {
  if (!chimesOn()) return;
  stopCompletionChime();
  const ctx = audio();
  if (!ctx) return;
  try {
    if (ctx.state === 'suspended') ctx.resume().catch(ignored('chime', 'a chime that cannot start is not heard'));
    const master = ctx.createGain();
    master.gain.value = 0.06;
    master.connect(ctx.destination);
    const t = ctx.currentTime + 0.02;
    for (const [frequency, offset, length] of NOTES) {
      const start = t + offset;
      const end = start + length;
      const osc = ctx.createOscillator();
      const env = ctx.createGain();
      osc.type = 'sine';
      osc.frequency.value = frequency;
      env.gain.setValueAtTime(0, start);
      env.gain.linearRampToValueAtTime(1, start + 0.02);
      env.gain.exponentialRampToValueAtTime(0.001, end);
      osc.connect(env);
      env.connect(master);
      osc.start(start);
      osc.stop(end + 0.05);
    }
    sounding += 1;
    let ended = false;
    const end = () => {
      if (ended) return;
      ended = true;
      try {
        master.disconnect();
      } catch {
        // already let go
      }
      sounding -= 1;
      suspendWhenQuiet();
    };
    const endTimer = setTimeout(() => {
      if (stopCurrent === stop) stopCurrent = null;
      end();
    }, CHIME_MS);
    const stop: Stop = () => {
      clearTimeout(endTimer);
      try {
        const now = ctx.currentTime;
        master.gain.cancelScheduledValues(now);
        master.gain.setValueAtTime(Math.max(master.gain.value, 0.0001), now);
        master.gain.exponentialRampToValueAtTime(0.0001, now + FADE_MS / 2000);
      } catch {
        // nothing to fade
      }
      setTimeout(end, FADE_MS);
    };
    stopCurrent = stop;
  } catch {
    // no usable audio output
  }
}
