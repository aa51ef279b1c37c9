// The page's own window: size, place and watch it. The shell acts only on the calling window,
// so none of these name a window.
import { invoke } from './client';
import type { Monitor, PhysicalPosition } from './types';

export type { Monitor, PhysicalPosition } from './types';

/** Sets the inner size, in logical pixels. */
export function setSize(width: number, height: number): Promise<void> {
  return invoke('plugin:window|set_size', { width, height }).then(() => undefined);
}

/** Moves the outer top-left corner, in logical pixels. */
export function setPosition(x: number, y: number): Promise<void> {
  return invoke('plugin:window|set_position', { x, y }).then(() => undefined);
}

/** The outer top-left corner, in physical pixels. */
export function outerPosition(): Promise<PhysicalPosition> {
  return invoke('plugin:window|outer_position');
}

/** The monitor the window is on (physical pixels), or null when it is on none. */
export function currentMonitor(): Promise<Monitor | null> {
  return invoke('plugin:window|current_monitor');
}

/** Calls back with true when the window gains the focus and false when it loses it; answers the unsubscribe. */
export function onFocusChanged(callback: (focused: boolean) => void): () => void {
  const gained = () => callback(true);
  const lost = () => callback(false);
  window.addEventListener('focus', gained);
  window.addEventListener('blur', lost);
  return () => {
    window.removeEventListener('focus', gained);
    window.removeEventListener('blur', lost);
  };
}
