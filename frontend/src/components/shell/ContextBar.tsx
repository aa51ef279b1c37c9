import { ChevronRight, X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { api } from '../../api/client';
import type { Project, SavedView } from '../../api/types';
import type { NavState } from '../../lib/nav';
import { ColorDot } from '../ui/ColorDot';
import { ignored } from '../../api/ignored';

export interface ContextBarProps {
  nav: NavState;
  onClear: () => void;
}

/** Says which saved view, project or archive is in view, with a way back to the dashboard. */
export function ContextBar({ nav, onClear }: ContextBarProps) {
  const [views, setViews] = useState<SavedView[]>([]);
  const [projects, setProjects] = useState<Project[]>([]);
  const watchedId = nav.kind === 'saved_view' || nav.kind === 'project' ? nav.id : undefined;

  useEffect(() => {
    let live = true;
    if (nav.kind === 'saved_view') api.listSavedViews().then((v) => live && setViews(v), ignored('shell', 'the bar shows no saved view names'));
    if (nav.kind === 'project') api.listProjects(true).then((p) => live && setProjects(p), ignored('shell', 'the bar shows no project names'));
    return () => {
      live = false;
    };
  }, [nav.kind, watchedId]);

  let label: string | null = null;
  let prefix: string | null = null;
  let color: string | null = null;
  if (nav.kind === 'saved_view') {
    const view = views.find((v) => v.id === nav.id);
    if (view) {
      prefix = 'Saved view ·';
      label = view.name;
    }
  } else if (nav.kind === 'project') {
    const project = projects.find((p) => p.id === nav.id);
    if (project) {
      label = project.name;
      color = project.color;
    }
  } else if (nav.kind === 'archived') {
    label = 'Archived projects';
  }
  if (label === null) return null;

  return (
    <div className="flex h-7 shrink-0 items-center gap-2 border-b border-line px-4 text-xs text-text-faint">
      <span>In context</span>
      <ChevronRight className="h-3 w-3" aria-hidden="true" />
      <span className="flex max-w-[20rem] items-center gap-1.5 rounded-full bg-bg-soft px-2 py-0.5 text-text">
        {color && <ColorDot color={color} size={8} />}
        {prefix && <span className="shrink-0">{prefix}</span>}
        <span className="truncate" dir="auto">{label}</span>
      </span>
      <div className="flex-1" />
      <button
        type="button"
        title="Return to dashboard"
        onClick={onClear}
        className="flex items-center gap-1 rounded px-1.5 py-0.5 hover:bg-bg-soft hover:text-text"
      >
        <X className="h-3 w-3" aria-hidden="true" />
        Clear
      </button>
    </div>
  );
}
