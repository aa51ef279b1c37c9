import type { ComponentType } from 'react';
import type { NavState, ScreenKind } from '../lib/nav';
import { preloadable } from '../lib/preloadable';
import { PlaceholderScreen } from './PlaceholderScreen';
import { ignored } from '../api/ignored';
import { runWhenIdle } from '../lib/idleQueue';

/** What the shell hands every screen; each screen reads the members it needs. */
export interface ScreenProps {
  nav: NavState;
  navigate: (nav: NavState) => void;
  /** Opens a project's screen (dashboard cards). */
  openProject: (id: string) => void;
  /** Back to the dashboard (project screen). */
  back: () => void;
}

/**
 * A screen whose code is fetched and parsed the first time it is shown, so that start-up reads
 * only the shell and the start screen.
 */
function lazyScreen<M extends Record<K, ComponentType<ScreenProps>>, K extends keyof M & string>(
  load: () => Promise<M>,
  name: K,
): ComponentType<ScreenProps> {
  const screen = preloadable<ScreenProps>(() => load().then((m) => m[name]));
  PRELOADS.set(screen.Component, screen.preload);
  return screen.Component;
}

const PRELOADS = new Map<ComponentType<ScreenProps>, () => Promise<void>>();

/** Fetches a screen's code ahead of its first visit; a failed fetch is tried again on the visit. */
export function preloadScreen(kind: ScreenKind): Promise<void> {
  const preload = PRELOADS.get(screenFor(kind));
  return preload ? preload().catch(ignored('screens', "the screen's code loads when it is shown")) : Promise.resolve();
}

/**
 * The screens whose code brings the note editor, warmed last: compiling it takes the page a few
 * frames, which a click on any other screen would otherwise wait out.
 */
const WARM_LAST: ReadonlySet<ScreenKind> = new Set(['project', 'notes', 'skills']);

/**
 * Fetches and compiles every screen's code one screen at a time while the page is idle, so a
 * first visit draws at once instead of waiting for its chunk; `more` (the window's dialogs) the
 * same way before the screens warmed last, and `after` once everything else is done. Answers a stop.
 */
export function warmScreens(more: ReadonlyArray<() => Promise<void>> = [], after: ReadonlyArray<() => Promise<void>> = []): () => void {
  const preloads = (last: boolean) =>
    (Object.keys(SCREENS) as ScreenKind[]).filter((k) => WARM_LAST.has(k) === last).map((k) => PRELOADS.get(screenFor(k)));
  const loads = [...new Set([...preloads(false), ...more, ...preloads(true), ...after])].filter((l) => l !== undefined);
  return runWhenIdle(loads.map((load) => () => load().catch(ignored('screens', "the code loads when it is shown"))));
}

/** The screen shown for each kind; a screen joins the window by adding itself here. */
export const SCREENS: Partial<Record<ScreenKind, ComponentType<ScreenProps>>> = {
  dashboard: lazyScreen(() => import('./dashboard/routes'), 'DashboardRoute'),
  archived: lazyScreen(() => import('./dashboard/routes'), 'DashboardRoute'),
  today: lazyScreen(() => import('./today/routes'), 'TodayRoute'),
  upcoming: lazyScreen(() => import('./today/routes'), 'TodayRoute'),
  saved_view: lazyScreen(() => import('./today/routes'), 'SavedViewRoute'),
  project: lazyScreen(() => import('./project/routes'), 'ProjectRoute'),
  reports: lazyScreen(() => import('./reports/routes'), 'ReportsRoute'),
  board: lazyScreen(() => import('./board/AllProjectsBoard'), 'AllProjectsBoard'),
  planner: lazyScreen(() => import('./planner/WeekPlannerScreen'), 'WeekPlannerScreen'),
  habits: lazyScreen(() => import('./habits/HabitsScreen'), 'HabitsScreen'),
  notes: lazyScreen(() => import('./notes/routes'), 'NotesRoute'),
  recurring: lazyScreen(() => import('./recurring/RecurringScreen'), 'RecurringScreen'),
  coffee: lazyScreen(() => import('./coffee/CoffeeScreen'), 'CoffeeScreen'),
  system: lazyScreen(() => import('./system/SystemScreen'), 'SystemScreen'),
  settings: lazyScreen(() => import('./settings/SettingsScreen'), 'SettingsScreen'),
  keychain: lazyScreen(() => import('./vault/VaultScreen'), 'VaultScreen'),
  skills: lazyScreen(() => import('./skills/SkillsScreen'), 'SkillsScreen'),
  inbox: lazyScreen(() => import('./inbox/InboxScreen'), 'InboxScreen'),
  copilot: lazyScreen(() => import('./copilot/CopilotScreen'), 'CopilotScreen'),
};

export function screenFor(kind: ScreenKind): ComponentType<ScreenProps> {
  return SCREENS[kind] ?? PlaceholderScreen;
}
