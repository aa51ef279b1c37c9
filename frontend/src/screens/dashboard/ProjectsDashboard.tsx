import { closestCorners, DndContext, DragOverlay } from '@dnd-kit/core';
import { rectSortingStrategy, SortableContext } from '@dnd-kit/sortable';
import { useMemo, useState } from 'react';
import type { Project } from '../../api/types';
import { ProjectDialog } from '../../components/shell/ProjectDialog';
import { PROJECT_DRAG_INSTRUCTIONS } from '../../components/ui/dragWords';
import { ReadFailed } from '../../components/ui/ReadFailed';
import { usePaintedMark } from '../../lib/paintedMark';
import { useSettingsStore } from '../../stores/settingsStore';
import { COLUMNS, useCardRows, useDashboardData, useDashboardDrag } from './dashboardHooks';
import { greeting } from './dashboardModel';
import { ProjectCard } from './ProjectCard';

export interface ProjectsDashboardProps {
  archived?: boolean;
  onOpenProject: (projectId: string) => void;
}

/** The home screen: a greeting and the projects as cards with their next pending tasks. */
export function ProjectsDashboard({ archived = false, onOpenProject }: ProjectsDashboardProps) {
  const userName = useSettingsStore((s) => s.values['user.name']);
  const [optionsFor, setOptionsFor] = useState<Project | null>(null);
  const data = useDashboardData(archived);
  const { projects, failure } = data;
  usePaintedMark(archived ? 'archived' : 'dashboard', data.painted);
  const listName = archived ? 'Archived projects' : 'Your projects';
  const name = (userName ?? '').trim() || 'there';

  return (
    <div className="mx-auto flex w-full max-w-5xl flex-col gap-6 px-6 py-6" data-screen={archived ? 'archived' : 'dashboard'}>
      <header>
        <h1 className="text-2xl font-semibold tracking-tight">
          {greeting(new Date())}, {name}
        </h1>
        <p className="mt-1 text-sm text-text-dim">Stack a few wins today.</p>
      </header>
      <section className="flex flex-col gap-3">
        <div>
          <h2 className="text-base font-semibold">{archived ? 'Archived Projects' : 'Your Projects'}</h2>
          <p className="text-xs text-text-faint">{archived ? 'Projects you have archived' : 'Where your work lives'}</p>
        </div>
        {failure ? (
          <ReadFailed what={failure.what} message={failure.message} onRetry={failure.retry} />
        ) : archived && projects.length === 0 ? (
          <p className="text-sm text-text-faint">No archived projects.</p>
        ) : (
          <ProjectGrid data={data} archived={archived} listName={listName} onOpenProject={onOpenProject} onOptions={setOptionsFor} />
        )}
      </section>
      <ProjectDialog project={optionsFor} onClose={() => setOptionsFor(null)} />
    </div>
  );
}

/** The cards, three to a row, to open, drag into another order, or drop a task on. */
function ProjectGrid({
  data,
  archived,
  listName,
  onOpenProject,
  onOptions,
}: {
  data: ReturnType<typeof useDashboardData>;
  archived: boolean;
  listName: string;
  onOpenProject: (projectId: string) => void;
  onOptions: (project: Project) => void;
}) {
  const { projects, pending, counts } = data;
  const drag = useDashboardDrag(data, listName, onOpenProject);
  const { gridRef, listProps, grid } = useCardRows(projects, data.tasksById, drag.dragging);
  const cardIds = useMemo(() => projects.map((p) => `proj:${p.id}`), [projects]);
  const { draggedTask } = drag;
  return (
    <DndContext
      sensors={drag.sensors}
      collisionDetection={closestCorners}
      onDragStart={drag.onDragStart}
      onDragEnd={drag.onDragEnd}
      onDragCancel={drag.onDragCancel}
      accessibility={drag.accessibility}
    >
      <SortableContext items={cardIds} strategy={rectSortingStrategy}>
        <span id="project-grid-how-to" hidden>
          {PROJECT_DRAG_INSTRUCTIONS.draggable}
        </span>
        <div ref={gridRef} role="list" aria-label={listName} aria-describedby="project-grid-how-to" {...listProps} className="flex flex-col gap-4" style={grid.padding} data-testid="project-grid">
          {grid.indexes.map((row) => (
            <div key={row} data-index={row} ref={grid.measureRef} className="grid grid-cols-3 gap-4">
              {projects.slice(row * COLUMNS, row * COLUMNS + COLUMNS).map((p) => (
                <ProjectCard
                  key={p.id}
                  project={p}
                  tasks={pending.get(p.id)}
                  pendingCount={counts.get(p.id) ?? 0}
                  onOpen={drag.open}
                  onOptions={onOptions}
                  archived={archived}
                  onRestore={data.restore}
                  draggable={!archived}
                />
              ))}
            </div>
          ))}
        </div>
      </SortableContext>
      <DragOverlay dropAnimation={null}>
        {draggedTask ? (
          <div className="max-w-[240px] truncate rounded-lg bg-bg-card px-3 py-1.5 text-sm text-text shadow-xl ring-1 ring-accent/40">
            {draggedTask.title}
          </div>
        ) : null}
      </DragOverlay>
    </DndContext>
  );
}
