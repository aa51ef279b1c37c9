import type { Note, Project, Task } from '../../api/types';
import type { ScreenKind } from '../../lib/nav';
import { APP_KEYS, formatAccelerator } from '../../lib/keyNames';

// The keyboard rules of the command palette and the search dialog, kept free of React so the
// filter, the selection and the dropping of late answers can be checked on their own.

export type PaletteSection = 'Navigate' | 'Create' | 'Action' | 'Projects' | 'Notes';

export type PaletteItemId =
  | `nav.${string}`
  | `project.${string}`
  | `note.${string}`
  | 'create.task'
  | 'action.chat'
  | 'action.jolt_first'
  | 'action.prioritize'
  | 'action.show_capture'
  | 'action.reload_tasks';

export interface PaletteEntry {
  id: PaletteItemId;
  section: PaletteSection;
  label: string;
  hint?: string;
  /** The screen a "Go to" item shows. */
  kind?: ScreenKind;
  /** The project an item of "Projects" opens. */
  projectId?: string;
  /** The note an item of "Notes" opens. */
  note?: { id: string; project_id: string | null };
}

const go = (kind: ScreenKind, label: string): PaletteEntry => ({ id: `nav.${kind}`, section: 'Navigate', label, kind });

/** Every palette item, in the order shown. */
export const PALETTE_ENTRIES: readonly PaletteEntry[] = [
  go('dashboard', 'Go to Projects'),
  go('archived', 'Go to Archived projects'),
  go('today', 'Go to Today'),
  go('upcoming', 'Go to Upcoming'),
  go('planner', 'Go to Planner'),
  go('board', 'Go to Board'),
  go('reports', 'Go to Reports'),
  go('notes', 'Go to Notes'),
  go('habits', 'Go to Habits'),
  go('recurring', 'Go to Recurring rules'),
  go('skills', 'Go to Skills'),
  go('copilot', 'Go to Co-pilot'),
  go('inbox', 'Go to Notifications'),
  go('keychain', 'Go to Keychain'),
  go('coffee', 'Go to Coffee (keep awake)'),
  go('system', 'Go to System'),
  go('settings', 'Open Settings'),
  { id: 'create.task', section: 'Create', label: 'New task', hint: 'Quick add' },
  { id: 'action.chat', section: 'Action', label: 'Open AI chat', hint: formatAccelerator(APP_KEYS.copilot) },
  { id: 'action.jolt_first', section: 'Action', label: 'Jolt first task on Today' },
  { id: 'action.prioritize', section: 'Action', label: 'AI-prioritize today' },
  { id: 'action.show_capture', section: 'Action', label: 'Show capture popover' },
  { id: 'action.reload_tasks', section: 'Action', label: 'Reload tasks', hint: 'Refresh from disk' },
];

/** One item per project that is not archived, to open it. */
export function projectEntries(projects: readonly Pick<Project, 'id' | 'name' | 'archived'>[]): PaletteEntry[] {
  return projects
    .filter((p) => p.archived !== 1)
    .map((p) => ({ id: `project.${p.id}`, section: 'Projects', label: p.name, hint: 'Project', projectId: p.id }));
}

/** One item per note found for the query, to open it where it lives. */
export function noteEntries(notes: readonly Pick<Note, 'id' | 'title' | 'content' | 'project_id'>[]): PaletteEntry[] {
  return notes.map((n) => ({ id: `note.${n.id}`, section: 'Notes', label: noteResultTitle(n), hint: 'Note', note: { id: n.id, project_id: n.project_id } }));
}

/** The items whose label or hint holds the query (trimmed, any case); all of them for an empty query. */
export function filterPalette<T extends { label: string; hint?: string }>(items: readonly T[], query: string): T[] {
  const q = query.trim().toLowerCase();
  if (q === '') return [...items];
  return items.filter((i) => i.label.toLowerCase().includes(q) || (i.hint ?? '').toLowerCase().includes(q));
}

/** The items grouped by section, sections in the order of their first item. */
export function groupBySection<T extends { section: string }>(items: readonly T[]): Array<{ section: string; items: T[] }> {
  const groups: Array<{ section: string; items: T[] }> = [];
  for (const item of items) {
    const group = groups.find((g) => g.section === item.section);
    if (group) group.items.push(item);
    else groups.push({ section: item.section, items: [item] });
  }
  return groups;
}

/** The highlighted position for a selection index over `count` items; -1 when there are none. */
export function highlightedIndex(index: number, count: number): number {
  return count === 0 ? -1 : Math.min(index, count - 1);
}

/** The selection after Arrow Down or Arrow Up; other keys leave it. */
export function moveSelection(index: number, key: string, count: number): number {
  if (key === 'ArrowDown') return Math.max(0, Math.min(count - 1, index + 1));
  if (key === 'ArrowUp') return Math.max(0, index - 1);
  return index;
}

export type SearchEntry = { kind: 'task'; task: Task } | { kind: 'note'; note: Note };

export interface SearchResults {
  tasks: Task[];
  notes: Note[];
}

export const NO_RESULTS: SearchResults = { tasks: [], notes: [] };

/** The shown entries: every task first, then every note. */
export function searchEntries(results: SearchResults): SearchEntry[] {
  return [
    ...results.tasks.map((task): SearchEntry => ({ kind: 'task', task })),
    ...results.notes.map((note): SearchEntry => ({ kind: 'note', note })),
  ];
}

/** A note's name in the results: its title, else the start of its first line, else "Untitled". */
export function noteResultTitle(note: Pick<Note, 'title' | 'content'>): string {
  const title = (note.title ?? '').trim();
  if (title !== '') return title;
  const first = (note.content ?? '').split('\n')[0].slice(0, 60).trim();
  return first !== '' ? first : 'Untitled';
}

export interface SearchDeps {
  searchTasks: (query: string) => Promise<Task[]>;
  searchNotes: (query: string) => Promise<Note[]>;
}

/** Both searches at once; a failed one counts as no results. */
export async function searchBoth(query: string, deps: SearchDeps): Promise<SearchResults> {
  const list = <T>(p: Promise<T[]>) => p.then((r) => (Array.isArray(r) ? r : []), () => [] as T[]);
  const [tasks, notes] = await Promise.all([list(deps.searchTasks(query)), list(deps.searchNotes(query))]);
  return { tasks, notes };
}

/**
 * Searches as the user types: every query is sent at once, and an answer is shown only while its
 * query is still the latest, so a slow answer for "ab" never replaces the one for "abc".
 */
export function createLatestSearch(deps: SearchDeps, show: (results: SearchResults) => void) {
  let latest = 0;
  return {
    run(query: string): Promise<void> {
      const mine = ++latest;
      const q = query.trim();
      if (q === '') {
        show(NO_RESULTS);
        return Promise.resolve();
      }
      return searchBoth(q, deps).then((results) => {
        if (mine === latest) show(results);
      });
    },
    /** Drops every answer still on its way (the dialog closed or opened afresh). */
    cancel(): void {
      latest++;
    },
  };
}
