// The main window's navigation: one in-memory state, no router, no history.

export const SCREEN_KINDS = [
  'dashboard',
  'archived',
  'today',
  'upcoming',
  'project',
  'board',
  'reports',
  'settings',
  'notes',
  'saved_view',
  'habits',
  'skills',
  'copilot',
  'coffee',
  'inbox',
  'system',
  'keychain',
  'recurring',
  'planner',
] as const;

export type ScreenKind = (typeof SCREEN_KINDS)[number];

export interface NavState {
  kind: ScreenKind;
  /** Project or saved-view id (kinds "project" and "saved_view"). */
  id?: string;
  /** A note to open on arrival (kinds "project" and "notes"). */
  openNoteId?: string;
}

export const START_NAV: NavState = { kind: 'dashboard' };

/** Names a "quillo:nav" path may use for a screen without an id. */
const PATH_NAMES: ReadonlySet<string> = new Set([
  'dashboard', 'today', 'upcoming', 'inbox', 'board', 'reports', 'notes', 'archived', 'settings',
  'habits', 'skills', 'copilot', 'coffee', 'system', 'keychain', 'recurring', 'planner',
]);

/**
 * The screen a path names: "today", "/today/", "project/<id>"; further segments are ignored.
 * Null for the empty path, a bare "project" and any name that is not a screen.
 */
export function navFromPath(path: unknown): NavState | null {
  if (typeof path !== 'string') return null;
  const trimmed = path.trim().replace(/^\/+|\/+$/g, '');
  if (trimmed === '') return null;
  const [first, second] = trimmed.split('/');
  if (first === 'project' && second) return { kind: 'project', id: second };
  return PATH_NAMES.has(first) ? { kind: first as ScreenKind } : null;
}

/** What keys a screen: a change of key mounts the screen afresh. */
export function navKey(nav: NavState): string {
  return nav.kind === 'project' || nav.kind === 'saved_view' ? `${nav.kind}:${nav.id ?? ''}` : nav.kind;
}

/** Page-wide navigation requests any part of the page may send. */
export function requestNav(path: string): void {
  window.dispatchEvent(new CustomEvent('quillo:nav', { detail: { path } }));
}
export function requestOpenProject(id: string): void {
  window.dispatchEvent(new CustomEvent('nav:open-project', { detail: { id } }));
}
export function requestOpenTask(id: string): void {
  window.dispatchEvent(new CustomEvent('nav:open-task', { detail: { id } }));
}
/** Opens a note: in its project's screen, or in the notes screen when it has no project. */
export function requestOpenNote(note: { id: string; project_id: string | null }): void {
  window.dispatchEvent(new CustomEvent('nav:open-note', { detail: { id: note.id, project_id: note.project_id } }));
}

/** Where a note opens: its project's screen, else the notes screen, with the note selected. */
export function navForNote(detail: Record<string, unknown>): NavState | null {
  const id = detail.id;
  if (typeof id !== 'string' || id === '') return null;
  const projectId = detail.project_id;
  return typeof projectId === 'string' && projectId !== ''
    ? { kind: 'project', id: projectId, openNoteId: id }
    : { kind: 'notes', openNoteId: id };
}

export function requestSettings(): void {
  window.dispatchEvent(new CustomEvent('nav:settings'));
}

/** Each screen's name as a person says it: the name its landmark is heard by. */
const SCREEN_TITLES: Record<ScreenKind, string> = {
  dashboard: 'Projects',
  archived: 'Archived projects',
  today: 'Today',
  upcoming: 'Upcoming',
  project: 'Project',
  board: 'Board',
  reports: 'Reports',
  settings: 'Settings',
  notes: 'Notes',
  saved_view: 'Saved view',
  habits: 'Habits',
  skills: 'Skills',
  copilot: 'Co-pilot',
  coffee: 'Coffee',
  inbox: 'Notifications',
  system: 'System',
  keychain: 'Keychain',
  recurring: 'Recurring',
  planner: 'Planner',
};

/** The shown screen's name; a project's screen is called by the project's name once it is known. */
export function screenTitle(nav: NavState, projectName?: string | null): string {
  if (nav.kind === 'project' && projectName) return projectName;
  return SCREEN_TITLES[nav.kind];
}
