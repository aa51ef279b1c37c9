import { api } from '../api/client';
import type { WindowMode } from '../api/types';

type LayoutListener = (mode: WindowMode) => void;
const listeners = new Set<LayoutListener>();

function tell(mode: WindowMode): void {
  for (const listener of [...listeners]) listener(mode);
}

/**
 * Hears the layout the page switches to by itself: "compact" the moment compact mode is asked for
 * here, and the shell's own mode again when it refused. The shell's "window:mode" follows as usual.
 */
export function onLayoutAsked(listener: LayoutListener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/**
 * Turns the window compact. The page shows its compact view at once, in the frame of the click,
 * and the window's resize by the window manager follows; a refusal puts back the layout the
 * shell reports (the full one when that cannot be read either).
 */
export function enterCompactMode(): Promise<unknown> {
  tell('compact');
  return api.enterCompactMode().catch((e: unknown) => {
    api.getWindowMode().then(
      (m) => tell(m === 'compact' ? 'compact' : 'normal'),
      () => tell('normal'),
    );
    throw e;
  });
}
