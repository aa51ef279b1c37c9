import type { Project } from '../../../api/types';
import { projectInitials } from '../../compact/miniModel';

/** The project's initials on its colour at a fifth of its strength. */
export function InitialsBadge({ project }: { project: Project | undefined }) {
  if (!project) return null;
  return (
    <span
      title={project.name}
      dir="auto"
      data-testid="initials-badge"
      className="flex h-5 min-w-[20px] shrink-0 items-center justify-center rounded px-1 text-[10px] font-semibold"
      style={{ backgroundColor: `${project.color}33`, color: project.color }}
    >
      {projectInitials(project.name)}
    </span>
  );
}
