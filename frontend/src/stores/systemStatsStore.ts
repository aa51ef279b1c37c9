import { create } from 'zustand';
import { api } from '../api/client';
import { createLogger } from '../api/logger';
import type { SystemStats } from '../api/types';

const log = createLogger('sysmon');

export const DEFAULT_INTERVAL_MS = 3000;

interface SystemStatsState {
  /** The last figures received; kept when a refresh fails. */
  stats: SystemStats | null;
  intervalMs: number;
  refresh: () => Promise<void>;
  /** Polls while at least one reader holds it: at once, then every `intervalMs`. Returns the release. */
  start: () => () => void;
  /** A running poller moves to the new period at once. */
  setInterval: (ms: number) => void;
}

// The poller is shared: one reading per period however many readers hold it.
let readers = 0;
let timer: ReturnType<typeof setInterval> | null = null;
let inFlight = false;

export const useSystemStatsStore = create<SystemStatsState>((set, get) => {
  const schedule = () => {
    if (timer !== null) clearInterval(timer);
    timer = setInterval(() => void get().refresh(), get().intervalMs);
  };

  return {
    stats: null,
    intervalMs: DEFAULT_INTERVAL_MS,

    refresh: async () => {
      // A slow reading is not piled on by the next period's.
      if (inFlight) return;
      inFlight = true;
      try {
        set({ stats: await api.readSystemStats() });
      } catch (e) {
        log.warn('refresh failed', e);
      } finally {
        inFlight = false;
      }
    },

    start: () => {
      readers += 1;
      if (readers === 1) {
        log.info('poller started', { intervalMs: get().intervalMs });
        void get().refresh();
        schedule();
      }
      let released = false;
      return () => {
        if (released) return;
        released = true;
        readers -= 1;
        if (readers === 0 && timer !== null) {
          clearInterval(timer);
          timer = null;
        }
      };
    },

    setInterval: (ms) => {
      set({ intervalMs: ms });
      if (timer !== null) schedule();
    },
  };
});

/** Tests only: stop a poller a test left held, and forget its readers. */
export function resetSystemStatsForTests(): void {
  if (timer !== null) clearInterval(timer);
  timer = null;
  readers = 0;
  inFlight = false;
}
