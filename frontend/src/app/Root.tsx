import { lazy, Suspense, type ComponentType } from 'react';
import { preloadScreen } from '../screens/registry';
import { START_NAV } from './nav';
import type { WindowRole } from './roles';

// The main window's start screen is fetched beside the window's own code, not after it.
function loadMain() {
  preloadScreen(START_NAV.kind);
  return import('./MainApp').then((m) => ({ default: m.MainApp }));
}

// Each window fetches and parses only its own root: the hidden popover and result windows never
// read the main window's code.
const ROOTS: Record<WindowRole, ComponentType> = {
  main: lazy(loadMain),
  capture: lazy(() => import('../windows/CapturePopover').then((m) => ({ default: m.CapturePopover }))),
  result: lazy(() => import('../windows/ResultWindow').then((m) => ({ default: m.ResultWindow }))),
};

/**
 * Exactly one root component per window, picked by the page's role. The root element appears
 * with the window's code, so whoever waits for it finds the window listening.
 */
export function Root({ role }: { role: WindowRole }) {
  const Component = ROOTS[role];
  return (
    <Suspense fallback={null}>
      <div data-testid="app-root" data-window-role={role} className="h-full">
        <Component />
      </div>
    </Suspense>
  );
}
