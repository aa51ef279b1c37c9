import type { CurrentSession } from '../../api/types';

/** Whether a Jolt in this phase is on a short or long break. */
export const isBreakPhase = (phase: CurrentSession['phase'] | undefined): boolean =>
  phase === 'short_break' || phase === 'long_break';
