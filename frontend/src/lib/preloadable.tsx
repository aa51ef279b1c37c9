import { lazy, useState, type ComponentType } from 'react';

export interface Preloadable<P extends object> {
  /** Draws the component, fetching its code first when that has not happened yet. */
  Component: ComponentType<P>;
  /** Fetches the code ahead of the first draw; later draws then need no suspense. */
  preload: () => Promise<void>;
}

/**
 * A component whose code is fetched on first use, or earlier through `preload`. Once fetched it
 * is drawn directly: a suspended draw shows its fallback for a while even when the code arrives
 * a moment later, which a preloaded screen must not pay.
 */
export function preloadable<P extends object>(load: () => Promise<ComponentType<P>>): Preloadable<P> {
  let loaded: ComponentType<P> | null = null;
  let fetching: Promise<ComponentType<P>> | null = null;
  const fetchCode = (): Promise<ComponentType<P>> =>
    (fetching ??= load().then(
      (c) => (loaded = c),
      (e: unknown) => {
        // A failed fetch may be tried again on the next draw.
        fetching = null;
        throw e;
      },
    ));
  const Lazy = lazy(() => fetchCode().then((c) => ({ default: c }))) as unknown as ComponentType<P>;
  function Component(props: P) {
    // Chosen once per mount: switching from the lazy stand-in to the component would remount it.
    const [Ready] = useState(() => loaded);
    return Ready ? <Ready {...props} /> : <Lazy {...props} />;
  }
  return { Component, preload: () => fetchCode().then(() => undefined) };
}
