import { AnimatePresence, motion } from 'framer-motion';
import { api } from '../../api/client';
import { errorMessage } from '../../api/bridge';
import { createLogger } from '../../api/logger';
import type { CurrentSession, TickPayload } from '../../api/types';
import { formatClock } from '../../lib/formatClock';
import { useTimerStore } from '../../stores/timerStore';
import { pushToast } from '../../stores/toastStore';
import { isBreakPhase } from './breakPhase';

const log = createLogger('break');

const BACKDROP = 'radial-gradient(circle at 50% 30%, #14B8A622 0%, #0B0B0E 60%), #0B0B0E';

export interface BreakFigures {
  long: boolean;
  paused: boolean;
  remaining: number;
  progress: number;
}

/** The break's clock, or null while the Jolt is not on a break. A target of 0 counts as none. */
export function breakFigures(
  session: Pick<CurrentSession, 'phase' | 'paused' | 'elapsed_seconds' | 'phase_target_secs'> | null,
  tick: Pick<TickPayload, 'paused' | 'elapsed_seconds' | 'phase_target_secs'> | null,
): BreakFigures | null {
  if (!session || !isBreakPhase(session.phase)) return null;
  const long = session.phase === 'long_break';
  const paused = session.paused ?? tick?.paused ?? false;
  const elapsed = tick?.elapsed_seconds ?? session.elapsed_seconds ?? 0;
  const target = tick?.phase_target_secs || session.phase_target_secs || (long ? 900 : 300);
  return {
    long,
    paused,
    remaining: Math.max(0, target - elapsed),
    progress: Math.min(100, (elapsed / target) * 100),
  };
}

/** Covers the main window while the running Jolt is on a short or long break. */
export function BreakOverlay() {
  const session = useTimerStore((s) => s.session);
  const tick = useTimerStore((s) => s.tick);
  const figures = breakFigures(session, tick);

  const skip = () => {
    api.finishPhase().then(
      () => log.info('finishPhase IPC ok'),
      (e) => {
        log.error('finishPhase IPC failed', e);
        pushToast('Skip break failed', errorMessage(e));
      },
    );
  };

  const togglePause = async () => {
    const wasPaused = figures?.paused ?? false;
    try {
      await (wasPaused ? api.resumeTimer() : api.pauseTimer());
      await useTimerStore.getState().hydrate();
      log.info(wasPaused ? 'resumeTimer IPC ok' : 'pauseTimer IPC ok');
    } catch (e) {
      log.error('pause/resume IPC failed', e);
      pushToast('Couldn’t change break state', errorMessage(e));
    }
  };

  return (
    <AnimatePresence>
      {figures && (
        <motion.div
          key="break"
          data-testid="break-overlay"
          className="fixed inset-0 z-[55] flex items-center justify-center px-6 text-[#F4F4F5]"
          style={{ background: BACKDROP }}
          initial={{ opacity: 0 }}
          animate={{ opacity: 1 }}
          exit={{ opacity: 0 }}
          transition={{ duration: 0.25 }}
        >
          <div className="flex w-full max-w-md flex-col items-center gap-5 text-center">
            <div className="text-sm tracking-wide text-[#A1A1AA]">
              {figures.long ? 'Long break' : 'Break'}
              {figures.paused ? ' · paused' : ''}
            </div>
            <div className="font-mono text-7xl font-semibold tabular-nums" data-testid="break-clock">
              {formatClock(figures.remaining)}
            </div>
            <div className="h-1.5 w-full overflow-hidden rounded-full bg-white/10">
              <div className="h-full rounded-full bg-accent" style={{ width: `${figures.progress}%` }} />
            </div>
            <div className="flex gap-3">
              <button
                type="button"
                className="h-9 rounded-lg bg-white/10 px-4 text-sm font-medium hover:bg-white/15"
                onClick={() => void togglePause()}
              >
                {figures.paused ? 'Resume break' : 'Pause break'}
              </button>
              <button
                type="button"
                className="h-9 rounded-lg bg-accent px-4 text-sm font-medium text-on-accent hover:brightness-110"
                onClick={skip}
              >
                Skip break
              </button>
            </div>
            <p className="text-sm text-[#A1A1AA]">
              Stretch, hydrate, look 20 feet away. Back in {formatClock(figures.remaining)}.
            </p>
          </div>
        </motion.div>
      )}
    </AnimatePresence>
  );
}
