import { CapturePopover } from '../windows/CapturePopover';
import { ResultWindow } from '../windows/ResultWindow';
import { MainApp } from './MainApp';
import type { WindowRole } from './roles';

const ROOTS: Record<WindowRole, () => React.JSX.Element> = {
  main: MainApp,
  capture: CapturePopover,
  result: ResultWindow,
};

/** Exactly one root component per window, picked by the page's role. */
export function Root({ role }: { role: WindowRole }) {
  const Component = ROOTS[role];
  return (
    <div data-testid="app-root" data-window-role={role} className="h-full">
      <Component />
    </div>
  );
}
