import { useEffect, useRef } from 'react';
import { api } from '../../api/client';
import { useAppEvent } from '../../api/events';
import { ignored } from '../../api/ignored';
import { onFocusChanged } from '../../api/pageWindow';

const FOCUS_LOSS_MS = 60;

// What a press may start on the pill without moving the window.
const INTERACTIVE = 'button, a, input, textarea, select, [role="button"], [role="menuitem"], [contenteditable="true"]';

/**
 * A move handed to the window manager: its grab takes the focus from the page until the button is
 * released, and that loss is no leaving. Set from the press until "window:move_ended".
 */
let moving = false;

/** Whether a window-manager move of the pill is under way. */
export function pillMoving(): boolean {
  return moving;
}

/** The move is over (or never began). */
export function endPillMove(): void {
  moving = false;
}

/** A primary press on the pill's bare surface hands the window to the window manager to move. */
export function startDrag(e: { button: number; target: EventTarget | null; preventDefault: () => void }): void {
  if (e.button !== 0) return;
  if (e.target instanceof Element && e.target.closest(INTERACTIVE)) return;
  e.preventDefault();
  moving = true;
  api.startWindowDrag().catch((err: unknown) => {
    moving = false;
    ignored('capture', 'the pill stays where it is')(err);
  });
}

/**
 * Whether the window is hidden already: the focus it loses on the way is no leaving, and a hide
 * sent now would reach the back end after a new opening and hide that one.
 */
function windowHidden(): boolean {
  return document.visibilityState === 'hidden';
}

/**
 * The pill goes when it is left: on Escape (which first closes an open panel) and when the focus
 * goes elsewhere, unless an action is under way or the pill is being moved; dropped after a move,
 * it stays where it is and goes only if the focus is elsewhere by then. Answers what cancels a
 * going under way (a new opening: the loss belonged to the last one).
 */
export function useHideOnLeave(hide: () => void, working: () => boolean, panel: { open: boolean; close: () => void }): () => void {
  const panelRef = useRef(panel);
  panelRef.current = panel;
  const workingRef = useRef(working);
  workingRef.current = working;
  // A hide waiting on a focus loss.
  const blurTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      if (panelRef.current.open) panelRef.current.close();
      else hide();
    };
    window.addEventListener('keydown', onKey);
    const stopFocus = onFocusChanged((focused) => {
      clearTimeout(blurTimer.current);
      // A running action keeps the popover up even without the focus, and so does a move.
      if (focused || workingRef.current() || pillMoving() || windowHidden()) return;
      blurTimer.current = setTimeout(() => {
        if (!workingRef.current() && !windowHidden()) hide();
      }, FOCUS_LOSS_MS);
    });
    return () => {
      window.removeEventListener('keydown', onKey);
      stopFocus();
      clearTimeout(blurTimer.current);
    };
  }, [hide]);

  useAppEvent('window:move_ended', (label) => {
    if (label !== 'capture' || !pillMoving()) return;
    endPillMove();
    if (document.hasFocus() || workingRef.current()) return;
    clearTimeout(blurTimer.current);
    blurTimer.current = setTimeout(() => {
      if (!document.hasFocus() && !workingRef.current()) hide();
    }, FOCUS_LOSS_MS);
  });

  return () => clearTimeout(blurTimer.current);
}
