import type { ComponentType } from 'react';
import type { NavState, ScreenKind } from '../app/nav';
import { AllProjectsBoard } from './board/AllProjectsBoard';
import { DashboardRoute } from './dashboard/routes';
import { CoffeeScreen } from './coffee/CoffeeScreen';
import { CopilotScreen } from './copilot/CopilotScreen';
import { HabitsScreen } from './habits/HabitsScreen';
import { InboxScreen } from './inbox/InboxScreen';
import { NotesRoute } from './notes/routes';
import { PlaceholderScreen } from './PlaceholderScreen';
import { WeekPlannerScreen } from './planner/WeekPlannerScreen';
import { ProjectRoute } from './project/routes';
import { ReportsRoute } from './reports/routes';
import { RecurringScreen } from './recurring/RecurringScreen';
import { SkillsScreen } from './skills/SkillsScreen';
import { SystemScreen } from './system/SystemScreen';
import { SavedViewRoute, TodayRoute } from './today/routes';
import { SettingsScreen } from './settings/SettingsScreen';
import { VaultScreen } from './vault/VaultScreen';

/** What the shell hands every screen; each screen reads the members it needs. */
export interface ScreenProps {
  nav: NavState;
  navigate: (nav: NavState) => void;
  /** Opens a project's screen (dashboard cards). */
  openProject: (id: string) => void;
  /** Back to the dashboard (project screen). */
  back: () => void;
}

/** The screen shown for each kind; a screen joins the window by adding itself here. */
export const SCREENS: Partial<Record<ScreenKind, ComponentType<ScreenProps>>> = {
  dashboard: DashboardRoute,
  archived: DashboardRoute,
  today: TodayRoute,
  upcoming: TodayRoute,
  saved_view: SavedViewRoute,
  project: ProjectRoute,
  reports: ReportsRoute,
  board: AllProjectsBoard,
  planner: WeekPlannerScreen,
  habits: HabitsScreen,
  notes: NotesRoute,
  recurring: RecurringScreen,
  coffee: CoffeeScreen,
  system: SystemScreen,
  settings: SettingsScreen,
  keychain: VaultScreen,
  skills: SkillsScreen,
  inbox: InboxScreen,
  copilot: CopilotScreen,
};

export function screenFor(kind: ScreenKind): ComponentType<ScreenProps> {
  return SCREENS[kind] ?? PlaceholderScreen;
}
