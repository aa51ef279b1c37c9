import { useDndMonitor, type DragStartEvent } from '@dnd-kit/core';
import { SortableContext, verticalListSortingStrategy } from '@dnd-kit/sortable';
import { Fragment, memo, useCallback, useId, useMemo, useRef, useState } from 'react';
import type { Project, Task } from '../../api/types';
import { SortableTaskRow } from '../../components/tasks/SortableTaskRow';
import { AddSubtaskInput } from '../../components/tasks/TaskParts';
import { LightTaskRow, TaskRow } from '../../components/tasks/TaskRow';
import { TASK_DRAG_INSTRUCTIONS } from '../../components/ui/dragWords';
import { useNewRowIndex } from '../../components/ui/newRow';
import { useRovingList } from '../../components/ui/rovingList';
import { useLightRows, useVirtualRows, type ListPlace } from '../../components/ui/virtualRows';
import { useTasksStore, type ChildCountEntry } from '../../stores/tasksStore';

const NO_INDEXES: number[] = [];
/** A row's height before it is measured, and the list's gap (gap-1.5). */
const ROW_HEIGHT = 52;
const ROW_GAP = 6;
/**
 * Where the day lists were last laid out. Today, Upcoming and the saved views put the same header
 * above the same list, so a list shown again (or another of them) starts about where the last did.
 */
const DAY_LIST_PLACE: ListPlace = { margin: null, height: null };

interface TaskRowsProps {
  shown: readonly Task[];
  /** The list's name, as heard. */
  listName: string;
  pending: boolean;
  projectsById: Record<string, Project>;
  childCounts: Record<string, ChildCountEntry>;
  expanded: ReadonlySet<string>;
  selected: ReadonlySet<string>;
  onToggleDone: (task: Task) => void;
  onOpen: (task: Task) => void;
  onToggleExpand: (task: Task) => void;
  onToggleSelect: (task: Task) => void;
}

/**
 * The list's rows. Only the rows near the screen are mounted (the dragged row and the focused
 * one stay), and scrolling redraws this part alone, not the screen around it.
 */
export const TaskRows = memo(function TaskRows({
  shown,
  listName,
  pending,
  projectsById,
  childCounts,
  expanded,
  selected,
  onToggleDone,
  onOpen,
  onToggleExpand,
  onToggleSelect,
}: TaskRowsProps) {
  const listRef = useRef<HTMLDivElement | null>(null);
  // The row being dragged is known here alone: a pickup or a drop redraws the rows, not the
  // screen around them.
  const [dragging, setDragging] = useState<string | null>(null);
  const monitor = useMemo(
    () => ({
      onDragStart: ({ active }: DragStartEvent) => setDragging(String(active.id)),
      onDragEnd: () => setDragging(null),
      onDragCancel: () => setDragging(null),
    }),
    [],
  );
  useDndMonitor(monitor);
  // The row the keyboard goes to is mounted and drawn full at once: it takes the focus.
  const [keyTarget, setKeyTarget] = useState<number | null>(null);
  const revealRef = useRef<(index: number) => void>(() => undefined);
  const reveal = useCallback((i: number) => revealRef.current(i), []);
  const getKey = useCallback((i: number) => shown[i]?.id ?? String(i), [shown]);
  const roving = useRovingList({ listRef, count: shown.length, reveal, paused: dragging !== null, keyAt: getKey });
  const focused = roving.focused;
  // A task just added is brought into view, wherever the list put it.
  const added = useNewRowIndex(shown.length, getKey, (i) => virtualizer.scrollToIndex(i, { align: 'center' }));
  // A list may hold many thousands of rows: nothing here walks it unless a row is held.
  const keep = useMemo(() => {
    const held = [dragging ? shown.findIndex((t) => t.id === dragging) : -1, focused ?? -1, keyTarget ?? -1, added];
    return held.some((i) => i >= 0) ? held.filter((i) => i >= 0 && i < shown.length) : NO_INDEXES;
  }, [shown, dragging, focused, keyTarget, added]);
  // Few rows beyond the screen: every mounted row redraws at each step of a drag, and scrolling
  // mounts the rows it reaches before the frame is painted.
  const rows = useVirtualRows({ count: shown.length, estimateSize: ROW_HEIGHT, gap: ROW_GAP, getKey, listRef, keep, overscan: 3, place: DAY_LIST_PLACE });
  const light = useLightRows(rows.keys, keyTarget === null ? null : (shown[keyTarget]?.id ?? null));
  const virtualizer = rows.virtualizer;
  revealRef.current = (i) => {
    setKeyTarget(i);
    virtualizer.scrollToIndex(i, { align: 'auto' });
  };
  const selectionActive = selected.size > 0;
  const howTo = useId();
  return (
    // Only mounted rows take part in sorting; a drop is mapped onto the whole list by id.
    <SortableContext items={rows.keys} strategy={verticalListSortingStrategy}>
      {/* How to use the rows is told once, by the list, not again by every row. */}
      <span id={howTo} hidden>
        {TASK_DRAG_INSTRUCTIONS.draggable}
      </span>
      <div
        ref={listRef}
        role="list"
        aria-label={listName}
        aria-describedby={howTo}
        className="flex flex-col gap-1.5"
        style={rows.padding}
        data-testid="task-list"
        data-count={shown.length}
        data-pending={pending ? 'true' : undefined}
        {...roving.listProps}
      >
        {rows.indexes.map((i) => [i, shown[i]] as const).map(([i, t]) => (
          <Fragment key={t.id}>
            {light.has(t.id) ? (
              <LightTaskRow
                index={i}
                measureRef={rows.measureRef}
                task={t}
                project={projectsById[t.project_id]}
                selectionMode={!selectionActive ? 'inactive' : selected.has(t.id) ? 'selected' : 'shown'}
              />
            ) : (
              <SortableTaskRow
                index={i}
                measureRef={rows.measureRef}
                task={t}
                project={projectsById[t.project_id]}
                onToggleDone={onToggleDone}
                onClick={onOpen}
                childCount={childCounts[t.id]}
                expanded={expanded.has(t.id)}
                onToggleExpand={onToggleExpand}
                selectionMode={!selectionActive ? 'inactive' : selected.has(t.id) ? 'selected' : 'shown'}
                onToggleSelect={onToggleSelect}
              />
            )}
            {expanded.has(t.id) && <SubtaskList parent={t} onToggleDone={onToggleDone} onOpen={onOpen} projectsById={projectsById} />}
          </Fragment>
        ))}
      </div>
    </SortableContext>
  );
});

function SubtaskList({
  parent,
  onToggleDone,
  onOpen,
  projectsById,
}: {
  parent: Task;
  onToggleDone: (task: Task) => void;
  onOpen: (task: Task) => void;
  projectsById: Record<string, Project>;
}) {
  const children = useTasksStore((s) => s.childrenByParent[parent.id]);
  return (
    <div role="list" aria-label={`Sub-tasks of ${parent.title}`} className="ml-8 flex flex-col gap-1.5" data-testid="subtask-list" data-row-part="">
      {(children ?? []).map((c) => (
        <TaskRow key={c.id} task={c} project={projectsById[c.project_id]} onToggleDone={onToggleDone} onClick={onOpen} />
      ))}
      <AddSubtaskInput parent={parent} />
    </div>
  );
}
