import { Suspense, type ComponentType } from 'react';
import { preloadable, type Preloadable } from '../lib/preloadable';
import { preloadScreen } from '../screens/registry';
import { START_NAV } from '../lib/nav';
import type { WindowRole } from './roles';
import { ignored } from '../api/ignored';

/** How long the main window's first draw may wait for the start screen's data once its code is in. */
const START_DATA_WAIT_MS = 150;

const wait = (ms: number) => new Promise<void>((resolve) => window.setTimeout(resolve, ms));

// Each window fetches and parses only its own root: the hidden popover and result windows never
// read the main window's code. The main window's start screen is fetched beside it, and the
// start screen's data is asked for meanwhile.
const ROOTS: Record<WindowRole, Preloadable<object>> = {
  main: preloadable(() => {
    const data = import('./startData').then((m) => m.prefetchStartData(), ignored('app', 'the screen reads its data itself'));
    const code = Promise.all([import('./MainApp'), preloadScreen(START_NAV.kind)]);
    // The answers are usually waiting by the time the code is read: drawing first would draw the
    // start screen empty, lay it out, and do both again a moment later. A slow answer does not
    // hold the window back for long.
    return code.then(([m]) => Promise.race([data, wait(START_DATA_WAIT_MS)]).then((): ComponentType<object> => m.MainApp));
  }),
  capture: preloadable(() => import('../windows/CapturePopover').then((m): ComponentType<object> => m.CapturePopover)),
  result: preloadable(() => import('../windows/ResultWindow').then((m): ComponentType<object> => m.ResultWindow)),
};

/** Fetches a window's code before it is first drawn. */
export function preloadRoot(role: WindowRole): Promise<void> {
  return ROOTS[role].preload();
}

/**
 * Exactly one root component per window, picked by the page's role. The root element appears
 * with the window's code, so whoever waits for it finds the window listening.
 */
export function Root({ role }: { role: WindowRole }) {
  const { Component } = ROOTS[role];
  return (
    <Suspense fallback={null}>
      <div data-testid="app-root" data-window-role={role} className="h-full">
        <Component />
      </div>
    </Suspense>
  );
}
