import * as Popover from '@radix-ui/react-popover';
import { Check, ChevronDown } from 'lucide-react';
import { useState } from 'react';
import type { Project } from '../../api/types';
import { requestOpenProject } from '../../lib/nav';
import { InitialsBadge } from '../../components/board/card/InitialsBadge';
import { ColorDot } from '../../components/ui/ColorDot';
import { PopoverPanel } from '../../components/ui/PopoverPanel';
import { useProjectsStore } from '../../stores/projectsStore';

/** The unarchived projects whose name holds the filter, ignoring case. */
export function switcherProjects(projects: readonly Project[], filter: string): Project[] {
  const needle = filter.trim().toLowerCase();
  return projects.filter((p) => p.archived !== 1 && p.name.toLowerCase().includes(needle));
}

/** The project's name as a button that opens a filtered menu of the other projects. */
export function ProjectSwitcher({ project }: { project: Project }) {
  const projects = useProjectsStore((s) => s.projects);
  const [open, setOpen] = useState(false);
  const [filter, setFilter] = useState('');
  const shown = switcherProjects(projects, filter);
  const pick = (p: Project) => {
    setOpen(false);
    setFilter('');
    if (p.id !== project.id) requestOpenProject(p.id);
  };
  return (
    <Popover.Root open={open} onOpenChange={setOpen}>
      <Popover.Trigger asChild>
        <button
          type="button"
          aria-label="Switch project"
          className="flex min-w-0 items-center gap-2 rounded-lg px-2 py-1 hover:bg-bg-soft"
          data-testid="project-switcher"
        >
          <InitialsBadge project={project} />
          <span className="truncate text-xl font-semibold tracking-tight" dir="auto">{project.name}</span>
          <ChevronDown className="h-4 w-4 shrink-0 text-text-faint" aria-hidden="true" />
        </button>
      </Popover.Trigger>
      <PopoverPanel align="start" sideOffset={6} inset="menu" label="Switch project" className="flex max-h-[360px] w-[260px] flex-col">
        <input
          dir="auto"
          autoFocus
          value={filter}
          onChange={(e) => setFilter(e.target.value)}
          onKeyDown={(e) => e.stopPropagation()}
          placeholder="Switch to project…"
          className="mb-1 h-8 rounded-md bg-bg-card px-2 text-sm text-text outline-none placeholder:text-text-faint"
        />
        <div className="min-h-0 flex-1 overflow-y-auto" role="menu">
          {shown.length === 0 ? (
            <div className="px-2 py-2 text-sm text-text-faint">No matches</div>
          ) : (
            shown.map((p) => (
              <button
                key={p.id}
                type="button"
                role="menuitem"
                onClick={() => pick(p)}
                className="flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left text-sm hover:bg-accent/15"
              >
                <ColorDot color={p.color} size={8} />
                <span className="min-w-0 flex-1 truncate" dir="auto">{p.name}</span>
                {p.id === project.id && <Check className="h-3.5 w-3.5 text-accent" aria-hidden="true" />}
              </button>
            ))
          )}
        </div>
      </PopoverPanel>
    </Popover.Root>
  );
}
