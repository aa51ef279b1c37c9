// The page's own window: size, place and watch it. The shell acts only on the calling window,
// so none of these name a window.
import { invokeRaw } from './bridge';

export interface PhysicalPosition {
  x: number;
  y: number;
}

export interface Monitor {
  position: PhysicalPosition;
  size: { width: number; height: number };
  scale_factor: number;
}

/** Sets the inner size, in logical pixels. */
export function setSize(width: number, height: number): Promise<void> {
  return invokeRaw('plugin:window|set_size', { width, height }).then(() => undefined);
}

/** Moves the outer top-left corner, in logical pixels. */
export function setPosition(x: number, y: number): Promise<void> {
  return invokeRaw('plugin:window|set_position', { x, y }).then(() => undefined);
}

/** The outer top-left corner, in physical pixels. */
export function outerPosition(): Promise<PhysicalPosition> {
  return invokeRaw('plugin:window|outer_position') as Promise<PhysicalPosition>;
}

/** The monitor the window is on (physical pixels), or null when it is on none. */
export function currentMonitor(): Promise<Monitor | null> {
  return invokeRaw('plugin:window|current_monitor') as Promise<Monitor | null>;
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
