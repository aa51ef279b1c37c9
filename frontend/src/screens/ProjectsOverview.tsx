import { useEffect, useState } from 'react';
import { api } from '../api/client';
import type { Project } from '../api/types';
import { ColorDot } from '../components/ui';
import { useProjectsStore } from '../stores/projectsStore';
import type { ScreenProps } from './registry';
import { ignored } from '../api/ignored';

/**
 * A plain list of the projects (or, for "archived", the archived ones) until the full
 * dashboard joins the window.
 */
export function ProjectsOverview({ nav, openProject }: ScreenProps) {
  const active = useProjectsStore((s) => s.projects);
  const [archived, setArchived] = useState<Project[]>([]);
  const showArchived = nav.kind === 'archived';
  useEffect(() => {
    if (!showArchived) return;
    api.listProjects(true).then((all) => setArchived(all.filter((p) => p.archived === 1)), ignored('projects', 'no archived projects are listed'));
  }, [showArchived]);

  const projects = showArchived ? archived : active.filter((p) => p.archived !== 1);
  return (
    <div className="p-6" data-screen={nav.kind}>
      <h1 className="mb-4 text-xl font-semibold">{showArchived ? 'Archived projects' : 'Projects'}</h1>
      <ul className="grid grid-cols-[repeat(auto-fill,minmax(220px,1fr))] gap-3">
        {projects.map((p) => (
          <li key={p.id}>
            <button
              type="button"
              onClick={() => openProject(p.id)}
              data-testid="project-card"
              className="flex w-full items-center gap-3 rounded-xl border border-line bg-bg-soft p-4 text-left text-sm transition-colors hover:bg-bg-card"
            >
              <ColorDot color={p.color} size={12} />
              <span className="truncate font-medium" dir="auto">{p.name}</span>
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}
