import { useEffect, useState } from 'react';
import { api } from '../../api/client';
import type { StoreTaskFilter } from '../../stores/tasksStore';
import { TodayScreen, type OpenedView } from './TodayScreen';

/**
 * A saved view's text as the filter it stands for. Only the task filter's own members are
 * kept (with the right types); `projectFilter` is the list's project filter. Null when the
 * text is not a JSON object.
 */
export function parseViewFilter(text: string): { filter: StoreTaskFilter; projectFilter: string | null } | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) return null;
  const raw = parsed as Record<string, unknown>;
  const filter: StoreTaskFilter = {};
  const textOrNull = (v: unknown) => typeof v === 'string' || v === null;
  for (const key of ['date', 'project_id', 'status', 'parent_task_id'] as const) {
    if (key in raw && textOrNull(raw[key])) filter[key] = raw[key] as string | null;
  }
  if (typeof raw.include_archived === 'boolean') filter.include_archived = raw.include_archived;
  const projectFilter = typeof raw.projectFilter === 'string' ? raw.projectFilter : null;
  return { filter, projectFilter };
}

/** Opens a saved view: the task list with the view's own filters applied. */
export function SavedViewScreen({ id }: { id: string }) {
  const [view, setView] = useState<OpenedView | null | undefined>(undefined);
  useEffect(() => {
    let live = true;
    setView(undefined);
    api.listSavedViews().then(
      (views) => {
        if (!live) return;
        const found = views.find((v) => v.id === id);
        const parsed = found ? parseViewFilter(found.filter_json) : null;
        setView(found && parsed ? { name: found.name, ...parsed } : null);
      },
      () => live && setView(null),
    );
    return () => {
      live = false;
    };
  }, [id]);

  if (view === undefined) return <div className="p-6 text-sm text-text-faint">Loading…</div>;
  // A view that is gone or unreadable shows the plain day list.
  return <TodayScreen key={id} view={view ?? undefined} />;
}
