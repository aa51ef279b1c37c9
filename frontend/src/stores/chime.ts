import { useSettingsStore } from './settingsStore';
import { ignored } from '../api/ignored';

// A short rising three-note chime on completion; at most one plays at a time.

type Stop = () => void;
let stopCurrent: Stop | null = null;

const NOTES: [frequency: number, offset: number, length: number][] = [
  [587.33, 0, 0.28],
  [880, 0.1, 0.28],
  [1318.5, 0.18, 0.32],
];

function audioContextClass(): typeof AudioContext | undefined {
  if (typeof window === 'undefined') return undefined;
  const w = window as unknown as { AudioContext?: typeof AudioContext; webkitAudioContext?: typeof AudioContext };
  return w.AudioContext ?? w.webkitAudioContext;
}

export function stopCompletionChime(): void {
  const stop = stopCurrent;
  stopCurrent = null;
  if (stop) stop();
}

export function playCompletionChime(): void {
  if ((useSettingsStore.getState().values['sound.completion'] ?? 'true') !== 'true') return;
  stopCompletionChime();
  const Ctx = audioContextClass();
  if (!Ctx) return;
  let ctx: AudioContext;
  try {
    ctx = new Ctx();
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
    const closeTimer = setTimeout(() => {
      if (stopCurrent === stop) stopCurrent = null;
      ctx.close().catch(ignored('chime', "the chime's audio is let go with the page"));
    }, 900);
    const stop: Stop = () => {
      clearTimeout(closeTimer);
      try {
        const now = ctx.currentTime;
        master.gain.cancelScheduledValues(now);
        master.gain.setValueAtTime(Math.max(master.gain.value, 0.0001), now);
        master.gain.exponentialRampToValueAtTime(0.0001, now + 0.05);
      } catch {
        // nothing to fade
      }
      setTimeout(() => ctx.close().catch(ignored('chime', "the chime's audio is let go with the page")), 100);
    };
    stopCurrent = stop;
  } catch {
    // no usable audio output
  }
}
