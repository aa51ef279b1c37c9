import { useEffect, useRef, useState } from 'react';
import { invoke } from '../../api/client';
import { emit } from '../../api/events';
import type { Outcome, PopoverCalls } from '../captureModel';

/** The calls the popover's actions make, with `status` telling what is under way. */
const popoverCalls = (status: (text: string) => void): PopoverCalls => ({
  shortTitle: (text) => invoke('ai_short_title', { text }),
  formatNote: (text) => invoke('ai_format_note', { text }),
  createNote: (input) => invoke('create_note', { input }),
  runSkill: (id, text) => invoke('run_skill', { id, text }),
  showResult: (payload) => invoke('show_result', payload),
  surfaceMain: () => invoke('surface_main_window'),
  emitNewTask: (seed) => emit('capture:new_task', seed),
  emitNewNote: (note) => emit('capture:new_note', note),
  hide: () => invoke('hide_capture'),
  status,
});

export type Face = { kind: 'pick' } | { kind: 'working'; status: string; failed?: boolean };
const PICK: Face = { kind: 'pick' };

/**
 * What the pill shows: its buttons, or the status of an action under way (and for a moment its
 * failure). One action runs at a time.
 */
export function usePopoverFace() {
  const [face, setFace] = useState<Face>(PICK);
  const faceRef = useRef(face);
  faceRef.current = face;
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  /** Whether an action is under way. */
  const working = () => faceRef.current.kind === 'working';

  /** The buttons again, at once. */
  const pick = () => {
    clearTimeout(timer.current);
    setFace(PICK);
  };

  /** Shows a passing message in place of the buttons, then the buttons again. */
  const flash = (status: string, ms: number, failed = false) => {
    setFace({ kind: 'working', status, failed });
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setFace(PICK), ms);
  };

  /** Runs an action unless one is under way; `starting` is called as it starts. */
  const run = async (action: (c: PopoverCalls) => Promise<Outcome>, failureMs: number, starting: () => void) => {
    if (working()) return;
    starting();
    const outcome = await action(popoverCalls((status) => setFace({ kind: 'working', status })));
    if (outcome.kind === 'failed') flash(outcome.message, failureMs, true);
    else setFace(PICK);
  };

  return { face, working, pick, flash, run };
}
