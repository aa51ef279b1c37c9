import { Home, Minimize2, Settings } from 'lucide-react';
import { useCallback, useRef, useState } from 'react';
import type { Project, Task } from '../../api/types';
import { useVirtualRows } from '../ui/virtualRows';
import { useTasksStore } from '../../stores/tasksStore';
import { formatMinutes } from '../tasks/format';
import { TaskDetailDialog } from '../tasks/TaskDetailDialog';
import { ActiveCard, DoneSection, HEADER_BUTTON, MiniStrip } from './MiniCards';
import { ignore, useExpandedTasks, useJoltControls, useMiniData, useMiniStrip } from './miniHooks';
import { MiniAddTask, MiniProjectPicker, MiniTaskRow } from './MiniParts';

/** The main window's compact face while a Jolt runs: the day's list around it, or a one-line strip. */
export function MiniView() {
  const [projectId, setProjectId] = useState<string | null>(null);
  const [editing, setEditing] = useState<Task | null>(null);
  const data = useMiniData(projectId);
  const f = data.figures;
  const strip = useMiniStrip(f.activeTask !== null);
  const controls = useJoltControls(f, data.mode);
  const { expanded, toggle: toggleExpand } = useExpandedTasks();
  const { start } = controls;
  const { project, childCounts, childrenByParent } = data;

  if (strip.mini) return <MiniStrip data={data} controls={controls} onMaximize={strip.toggle} />;

  const active = f.activeTask;
  return (
    <div data-testid="mini-view" className="flex h-full flex-col gap-3 overflow-y-auto bg-bg p-3 text-text">
      <header className="flex items-center gap-1">
        <MiniProjectPicker value={projectId} onChange={setProjectId} />
        <span className="flex-1 text-sm font-semibold">Today</span>
        <button type="button" className={HEADER_BUTTON} title="Settings" aria-label="Settings" onClick={controls.openSettings}>
          <Settings className="h-4 w-4" />
        </button>
        <button type="button" className={HEADER_BUTTON} title="Home" aria-label="Home" onClick={controls.goHome}>
          <Home className="h-4 w-4" />
        </button>
        <button type="button" className={HEADER_BUTTON} title="Minimize to active task" aria-label="Minimize" onClick={strip.toggle}>
          <Minimize2 className="h-4 w-4" />
        </button>
      </header>

      <div>
        <div className="flex justify-between text-xs text-text-dim">
          <span>Est: {formatMinutes(f.estimateMinutes)}</span>
          <span>
            {f.done}/{f.total} Done
          </span>
        </div>
        <div className="mt-1 h-1 overflow-hidden rounded-full bg-bg-card">
          <div className="h-full rounded-full bg-accent" style={{ width: `${f.progress}%` }} />
        </div>
      </div>

      {active && <ActiveCard active={active} data={data} controls={controls} />}

      <MiniPendingList
        pending={f.pending}
        project={project}
        start={start}
        onEdit={setEditing}
        childCounts={childCounts}
        childrenByParent={childrenByParent}
        expanded={expanded}
        toggleExpand={toggleExpand}
        empty={f.pending.length === 0 && !active}
      />

      <MiniAddTask date="today" />

      {f.doneTasks.length > 0 && <DoneSection doneTasks={f.doneTasks} doneSeconds={f.doneSeconds} project={project} />}

      <TaskDetailDialog task={editing} onClose={() => setEditing(null)} />
    </div>
  );
}

const ROW_HEIGHT = 36;
const ROW_GAP = 4;

interface MiniPendingListProps {
  pending: Task[];
  project: (t: Task) => Project | undefined;
  start: (t: Task) => void;
  onEdit: (t: Task) => void;
  childCounts: ReturnType<typeof useMiniData>['childCounts'];
  childrenByParent: ReturnType<typeof useMiniData>['childrenByParent'];
  expanded: ReadonlySet<string>;
  toggleExpand: (id: string) => void;
  empty: boolean;
}

/**
 * The tasks left, only those near the view mounted: a day of two hundred made the compact view's
 * first frame, the one a Jolt's click waits for, a tenth of a second long.
 */
function MiniPendingList({ pending, project, start, onEdit, childCounts, childrenByParent, expanded, toggleExpand, empty }: MiniPendingListProps) {
  const listRef = useRef<HTMLDivElement>(null);
  const getKey = useCallback((i: number) => pending[i].id, [pending]);
  const rows = useVirtualRows({ count: pending.length, estimateSize: ROW_HEIGHT, gap: ROW_GAP, getKey, listRef, overscan: 3, initialHeight: window.innerHeight });
  return (
    <div ref={listRef} className="flex flex-col gap-1" role="list" aria-label="Tasks left today" style={rows.padding}>
      {rows.indexes.map((i) => {
        const t = pending[i];
        return (
          <div key={t.id} data-index={i} ref={rows.measureRef} className="flex flex-col gap-1" role="listitem" aria-label={t.title}>
            <MiniTaskRow
              task={t}
              project={project(t)}
              onClick={() => start(t)}
              onComplete={() => ignore(useTasksStore.getState().complete(t.id))}
              onEdit={() => onEdit(t)}
              counts={childCounts[t.id]}
              expanded={expanded.has(t.id)}
              onToggleExpand={() => toggleExpand(t.id)}
            />
            {expanded.has(t.id) && (
              <div className="flex flex-col gap-1" role="list" aria-label={`Sub-tasks of ${t.title}`}>
                {(childrenByParent[t.id] ?? []).map((c) => (
                  <div key={c.id} role="listitem" aria-label={c.title}>
                    <MiniTaskRow
                      task={c}
                      project={project(c)}
                      onClick={() => start(c)}
                      onComplete={() => ignore(useTasksStore.getState().complete(c.id))}
                      onEdit={() => onEdit(c)}
                      expanded={false}
                      onToggleExpand={() => {}}
                      indent
                    />
                  </div>
                ))}
              </div>
            )}
          </div>
        );
      })}
      {empty && <div className="py-6 text-center text-sm text-text-faint">Nothing left to jolt.</div>}
    </div>
  );
}
