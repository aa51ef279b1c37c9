import { useCallback, useEffect, useState } from 'react';
import { DEFAULT_SORT, isSortKey, type NoteSortKey } from './notesModel';
import { ignoreFailure } from '../../api/ignored';

// Folders and icons are the page's own: kept per note id in local storage, shared by every part
// of the page through window events.

export interface NoteMeta {
  icon?: string;
  folder?: string;
}

export const META_KEY = 'notes.meta.v1';
export const EXPANDED_KEY = 'notes.tree.expanded.v1';
export const SORT_KEY = 'notes.tree.sort.v1';
export const SIDEBAR_KEY = 'notes.sidebar.collapsed.v1';

const META_EVENT = 'notes-meta-changed';
const EXPANDED_EVENT = 'notes-tree-expanded-changed';
const SORT_EVENT = 'notes-tree-sort-changed';

function readJson(key: string): unknown {
  try {
    const raw = localStorage.getItem(key);
    return raw === null ? null : JSON.parse(raw);
  } catch {
    return null;
  }
}

function write(key: string, value: string, event?: string): void {
  try {
    localStorage.setItem(key, value);
  } catch (e) {
    ignoreFailure('notes', 'a full or refused storage keeps the old value', e);
  }
  if (event) window.dispatchEvent(new Event(event));
}

export function readNoteMetaMap(): Record<string, NoteMeta> {
  const value = readJson(META_KEY);
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, NoteMeta>) : {};
}

export function setNoteMeta(noteId: string, fields: NoteMeta): void {
  const map = readNoteMetaMap();
  map[noteId] = { ...(map[noteId] ?? {}), ...fields };
  write(META_KEY, JSON.stringify(map), META_EVENT);
}

// The reader is fixed per event name, so the listener depends on the name alone.
function useStored<T>(event: string, read: () => T): T {
  const [value, setValue] = useState(read);
  useEffect(() => {
    const reread = () => setValue(read());
    window.addEventListener(event, reread);
    return () => window.removeEventListener(event, reread);
  }, [event]);
  return value;
}

export function useAllNoteMeta(): Record<string, NoteMeta> {
  return useStored(META_EVENT, readNoteMetaMap);
}

export function useNoteMeta(noteId: string | null): NoteMeta {
  const all = useAllNoteMeta();
  return (noteId && all[noteId]) || {};
}

export function readExpanded(): Set<string> {
  const value = readJson(EXPANDED_KEY);
  return new Set(Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : []);
}

const writeExpanded = (set: Set<string>) => write(EXPANDED_KEY, JSON.stringify([...set]), EXPANDED_EVENT);

export function useTreeExpanded() {
  const expanded = useStored(EXPANDED_EVENT, readExpanded);
  const toggle = useCallback((path: string) => {
    const set = readExpanded();
    if (set.has(path)) set.delete(path);
    else set.add(path);
    writeExpanded(set);
  }, []);
  const expand = useCallback((paths: readonly string[]) => {
    const set = readExpanded();
    paths.forEach((p) => set.add(p));
    writeExpanded(set);
  }, []);
  const collapseAll = useCallback(() => writeExpanded(new Set()), []);
  return { expanded, toggle, expand, collapseAll };
}

export function readSort(): NoteSortKey {
  try {
    const raw = localStorage.getItem(SORT_KEY);
    return isSortKey(raw) ? raw : DEFAULT_SORT;
  } catch {
    return DEFAULT_SORT;
  }
}

export function useTreeSort(): [NoteSortKey, (key: NoteSortKey) => void] {
  const sort = useStored(SORT_EVENT, readSort);
  return [sort, useCallback((key: NoteSortKey) => write(SORT_KEY, key, SORT_EVENT), [])];
}

export function readSidebarCollapsed(): boolean {
  try {
    return localStorage.getItem(SIDEBAR_KEY) === '1';
  } catch {
    return false;
  }
}

export function writeSidebarCollapsed(collapsed: boolean): void {
  write(SIDEBAR_KEY, collapsed ? '1' : '0');
}
