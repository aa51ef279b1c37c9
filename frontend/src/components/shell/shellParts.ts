import { useState } from 'react';
import { preloadable } from '../../lib/preloadable';

// The window's dialogs and drawers start closed: their code (with the pickers, editors and
// markdown they bring) is fetched when one first opens, or while the page is idle, instead of
// being read before the start screen is drawn.
export const MiniViewPart = preloadable(() => import('../compact/MiniView').then((m) => m.MiniView));
export const CopilotDrawerPart = preloadable(() => import('../copilot/CopilotDrawer').then((m) => m.CopilotDrawer));
export const SearchDialogPart = preloadable(() => import('./SearchDialog').then((m) => m.SearchDialog));
export const QuickCaptureDialogPart = preloadable(() =>
  import('./QuickCaptureDialog').then((m) => m.QuickCaptureDialog),
);
export const CaptureTaskDialogPart = preloadable(() =>
  import('./CaptureTaskDialog').then((m) => m.CaptureTaskDialog),
);
export const TaskDetailDialogPart = preloadable(() =>
  import('../tasks/TaskDetailDialog').then((m) => m.TaskDetailDialog),
);
export const NewTaskFormPart = preloadable(() => import('./NewTaskForm').then((m) => m.NewTaskForm));
export const CommandPalettePart = preloadable(() => import('./CommandPalette').then((m) => m.CommandPalette));

/** Fetches the parts' code one after another, for the page's idle moments. */
export const SHELL_PART_PRELOADS: ReadonlyArray<() => Promise<void>> = [
  SearchDialogPart,
  CommandPalettePart,
  NewTaskFormPart,
  QuickCaptureDialogPart,
  TaskDetailDialogPart,
  CaptureTaskDialogPart,
  CopilotDrawerPart,
  MiniViewPart,
].map((p) => p.preload);

/**
 * True from the first time `open` holds on: a part is mounted when it first opens and stays, so
 * that it closes with its own animation.
 */
export function useOpenedOnce(open: boolean): boolean {
  const [opened, setOpened] = useState(open);
  if (open && !opened) setOpened(true);
  return opened || open;
}
