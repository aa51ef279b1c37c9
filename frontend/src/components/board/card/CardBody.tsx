import { ChevronDown, ChevronLeft, ChevronRight, ChevronUp, ListTree, NotebookPen, Plus } from 'lucide-react';
import { memo, useState, type ReactNode } from 'react';
import { mergeClassNames as cn } from '../../../api/classNames';
import type { Project, Task } from '../../../api/types';
import { inQuotes, priorityWords, taskActionNames } from '../../../lib/spoken';
import { useProjectsStore } from '../../../stores/projectsStore';
import { useTasksStore, type ChildCountEntry } from '../../../stores/tasksStore';
import { DeleteTaskDialog } from '../../tasks/DeleteTaskDialog';
import { formatDeadline, isPastInstant } from '../../tasks/format';
import { priorityColorVar } from '../../tasks/PriorityStripe';
import { CardMenu } from './CardMenu';
import { ignore, stopEvent, TOOL } from './cardTools';
import type { ColumnMove } from './columnMove';
import { EstimateEditor } from './EstimateEditor';
import { InitialsBadge } from './InitialsBadge';
import { SubtaskList } from './SubtaskList';
import { SubtaskRing } from './SubtaskRing';

// Its tooltip is its name, which says which card it acts on.
function ToolButton({ label, onClick, children }: { label: string; onClick: () => void; children: ReactNode }) {
  return (
    <button type="button" tabIndex={-1} title={label} className={TOOL} onClick={onClick}>
      {children}
    </button>
  );
}

interface CardBodyProps {
  task: Task;
  project: Project | undefined;
  childCount: ChildCountEntry | undefined;
  onOpen: (task: Task) => void;
  inDone: boolean;
  movePrev?: ColumnMove;
  moveNext?: ColumnMove;
  armed: boolean;
}

// What a card shows inside its sortable frame. A drag draws every sortable frame again at each
// change of the drop target; this part only when its own props change.
export const CardBody = memo(function CardBody({ task, project, childCount, onOpen, inDone, movePrev, moveNext, armed }: CardBodyProps) {
  const projects = useProjectsStore((s) => s.projects);
  const [menuOpen, setMenuOpen] = useState(false);
  const [expanded, setExpanded] = useState(false);
  const [confirmDelete, setConfirmDelete] = useState(false);
  const total = childCount?.total ?? 0;
  const done = childCount?.done ?? 0;
  const pastDeadline = isPastInstant(task.deadline_at);
  const toggleExpanded = () => {
    if (!expanded) ignore(useTasksStore.getState().loadChildren(task.id));
    setExpanded(!expanded);
  };

  return (
    <>
      <span aria-hidden="true" className="absolute inset-y-0 left-0 w-0.5" style={{ backgroundColor: priorityColorVar(task.priority) }} />
      {/* The stripe's colour, in words: the card's description. */}
      <span id={`${task.id}-card-priority`} className="sr-only">
        {priorityWords(task.priority)}
      </span>

      {armed && (
        <div
          className={cn(
            'absolute right-1.5 top-1.5 z-10 flex items-center gap-0.5 rounded-lg bg-bg-card/95 p-0.5 opacity-0 shadow-sm transition-opacity group-hover:opacity-100 group-focus-within:opacity-100',
            menuOpen && 'opacity-100',
          )}
          onClick={stopEvent}
          onPointerDown={stopEvent}
          data-testid="card-tools"
        >
          <ToolButton label={taskActionNames(task.title).subtasks(expanded)} onClick={toggleExpanded}>
            <ListTree className="h-3.5 w-3.5" aria-hidden="true" />
          </ToolButton>
          <ToolButton label={`Edit the notes of ${inQuotes(task.title)}`} onClick={() => onOpen(task)}>
            <NotebookPen className="h-3.5 w-3.5" aria-hidden="true" />
          </ToolButton>
          {movePrev && (
            <ToolButton label={`${movePrev.label}: ${inQuotes(task.title)}`} onClick={() => movePrev.run(task)}>
              <ChevronLeft className="h-3.5 w-3.5" aria-hidden="true" />
            </ToolButton>
          )}
          {moveNext && (
            <ToolButton label={`${moveNext.label}: ${inQuotes(task.title)}`} onClick={() => moveNext.run(task)}>
              <ChevronRight className="h-3.5 w-3.5" aria-hidden="true" />
            </ToolButton>
          )}
          <CardMenu task={task} projects={projects} onOpen={onOpen} onDelete={() => setConfirmDelete(true)} onOpenChange={setMenuOpen} />
        </div>
      )}

      <div className="flex items-start gap-2">
        <span
          className={cn('min-w-0 flex-1 text-sm leading-snug text-text [overflow-wrap:anywhere]', inDone && 'text-text-dim line-through')}
          data-testid="card-title"
          dir="auto"
        >
          {task.title}
        </span>
        <InitialsBadge project={project} />
      </div>

      <div className="mt-1.5 flex items-center gap-2 text-[11px] text-text-faint" onClick={(e) => e.stopPropagation()}>
        <EstimateEditor task={task} />
        {task.deadline_at && (
          <span className={cn('truncate', pastDeadline && 'text-prio-p1')} data-testid="card-deadline">
            {formatDeadline(task.deadline_at)}
          </span>
        )}
      </div>

      {total > 0 && (
        <div className="mt-2 flex items-center gap-1.5 text-[11px] text-text-faint" onClick={(e) => e.stopPropagation()}>
          <SubtaskRing done={done} total={total} />
          <span data-testid="card-subtask-count">
            {done}/{total} Subtasks
          </span>
          <button type="button" tabIndex={-1} title={`Add a sub-task to ${inQuotes(task.title)}`} className={TOOL} onClick={() => onOpen(task)}>
            <Plus className="h-3 w-3" aria-hidden="true" />
          </button>
          <div className="flex-1" />
          <button
            type="button"
            tabIndex={-1}
            aria-label={expanded ? `Hide the sub-tasks of ${inQuotes(task.title)}` : `Show the sub-tasks of ${inQuotes(task.title)}`}
            className={TOOL}
            onClick={toggleExpanded}
          >
            {expanded ? <ChevronUp className="h-3.5 w-3.5" aria-hidden="true" /> : <ChevronDown className="h-3.5 w-3.5" aria-hidden="true" />}
          </button>
        </div>
      )}

      {expanded && <SubtaskList parent={task} />}

      {confirmDelete && (
        // The dialog is portalled, but its events still bubble here through the React tree.
        <div className="contents" onClick={stopEvent} onPointerDown={stopEvent} onKeyDown={stopEvent}>
          <DeleteTaskDialog
            title={task.title}
            open
            onOpenChange={setConfirmDelete}
            onDelete={() => ignore(useTasksStore.getState().remove(task.id))}
          />
        </div>
      )}
    </>
  );
});
