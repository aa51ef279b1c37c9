import { closestCorners, DndContext } from '@dnd-kit/core';
import { useMemo, useState } from 'react';
import { BulkActionBar } from '../../components/tasks/BulkActionBar';
import { PrioritizationReviewDialog } from '../../components/tasks/PrioritizationReviewDialog';
import { TaskDetailDialog } from '../../components/tasks/TaskDetailDialog';
import { ProjectChipPicker } from '../../components/tasks/TaskParts';
import { TutorialButton } from '../../components/tutorial/TutorialButton';
import { ReadFailed } from '../../components/ui/ReadFailed';
import { SkeletonList } from '../../components/ui/Skeleton';
import { usePaintedMark } from '../../lib/paintedMark';
import { tomorrowLocal } from '../../lib/dates';
import { useProjectsStore } from '../../stores/projectsStore';
import { useSettingsStore } from '../../stores/settingsStore';
import { useTasksStore, type StoreTaskFilter } from '../../stores/tasksStore';
import { TaskRows } from './DayTaskRows';
import { TODAY_FILTER, UPCOMING_FILTER } from './filters';
import { InlineTaskAdder } from './InlineTaskAdder';
import { SaveViewDialog } from './TodayDialogs';
import { DayEmpty, PlanFailed, TagChips, TodayActions, WhatsNextCard } from './TodayParts';
import { useDayDrag, useDayFilters, useDayList, useRowActions } from './todayHooks';
import { useTodayAi } from './useTodayAi';
import { longDay } from '../../lib/localDates';

/** A saved view the screen opens with: its task filter and its project filter. */
export interface OpenedView {
  name: string;
  filter: StoreTaskFilter;
  projectFilter: string | null;
}

export interface TodayScreenProps {
  upcoming?: boolean;
  view?: OpenedView;
}

/** The day plan: today's tasks across projects (or every day's, or a saved view's). */
export function TodayScreen({ upcoming = false, view }: TodayScreenProps) {
  const viewFilter = view?.filter;
  const wanted = viewFilter ?? (upcoming ? UPCOMING_FILTER : TODAY_FILTER);
  const { tasks, ours, readFailure, childCounts } = useDayList(wanted);
  const projects = useProjectsStore((s) => s.projects);
  const projectsById = useProjectsStore((s) => s.byId);
  const locked = useSettingsStore((s) => s.values['today.locked'] === 'true');
  const [saveViewName, setSaveViewName] = useState<string | null>(null);
  const ai = useTodayAi();
  const { plan, planError, whatsNext } = ai;
  const isToday = !upcoming && !view;
  const filters = useDayFilters(tasks, upcoming, view?.projectFilter ?? null);
  const { projectFilter, tags } = filters;
  // What a keyboard drag says: the task's title and its place in the list, in words.
  const listName = view ? view.name : upcoming ? 'Upcoming' : 'Today';
  const drag = useDayDrag(filters.visible, isToday, listName);
  const { shown } = drag;
  const rowActions = useRowActions();
  const { selected } = rowActions;

  usePaintedMark(view ? 'saved_view' : upcoming ? 'upcoming' : 'today', ours);

  // Only the review dialog looks tasks up by id; a long list does not build the map for nothing.
  const tasksById = useMemo(() => (plan ? Object.fromEntries(tasks.map((t) => [t.id, t])) : {}), [tasks, plan]);

  const pickTask = whatsNext ? tasks.find((t) => t.id === whatsNext.taskId) : undefined;
  const selectionActive = selected.size > 0;
  const now = new Date();
  const label = view ? 'Saved view' : upcoming ? 'Upcoming' : 'Today';
  const heading = view ? view.name : upcoming ? 'Upcoming' : longDay(now);

  return (
    <div className="mx-auto flex w-full max-w-3xl flex-col gap-4 px-6 py-6" data-screen={upcoming ? 'upcoming' : 'today'}>
      {/* On a narrow page (large text) the buttons go under the heading rather than over it. */}
      <header className="flex flex-wrap items-start justify-between gap-x-4 gap-y-2">
        <div className="min-w-[12rem] flex-1">
          <div className="text-xs font-medium uppercase tracking-wide text-text-faint">{label}</div>
          <div className="flex items-center gap-1">
            <h1 className="min-w-0 break-words text-2xl font-semibold tracking-tight">{heading}</h1>
            {isToday && <TutorialButton tutorialKey="today" />}
          </div>
        </div>
        {isToday && <TodayActions tasks={tasks} ai={ai} locked={locked} onSaveView={() => setSaveViewName('')} />}
      </header>

      <div className="flex flex-col gap-2">
        <ProjectChipPicker value={projectFilter} onChange={filters.setProjectFilter} />
        {tags.length > 0 && <TagChips tags={tags} tagFilter={filters.tagFilter} setTagFilter={filters.setTagFilter} />}
      </div>

      {pickTask && whatsNext && <WhatsNextCard task={pickTask} reason={whatsNext.reason} onDismiss={ai.dismissWhatsNext} />}

      {readFailure !== null ? (
        <ReadFailed
          what={view ? "This view's tasks" : upcoming ? 'The coming tasks' : "Today's tasks"}
          message={readFailure}
          onRetry={() => useTasksStore.getState().reload()}
        />
      ) : !ours ? (
        <SkeletonList rows={5} rowClassName="h-12" />
      ) : shown.length === 0 ? (
        <DayEmpty text={view ? 'No tasks match this view.' : upcoming ? 'Nothing coming up.' : 'Today looks open.'} />
      ) : (
        <DndContext sensors={drag.sensors} collisionDetection={closestCorners} onDragEnd={drag.onDragEnd} accessibility={drag.accessibility}>
          <TaskRows
            shown={shown}
            listName={listName}
            pending={drag.pending}
            projectsById={projectsById}
            childCounts={childCounts}
            expanded={rowActions.expanded}
            selected={selected}
            onToggleDone={rowActions.onToggleDone}
            onOpen={rowActions.onOpen}
            onToggleExpand={rowActions.onToggleExpand}
            onToggleSelect={rowActions.onToggleSelect}
          />
        </DndContext>
      )}

      <InlineTaskAdder defaultDay={locked ? tomorrowLocal() : 'today'} projects={projects} />
      {locked && <p className="-mt-2 text-xs text-text-faint">Plan locked - new tasks scheduled for tomorrow.</p>}

      <TaskDetailDialog task={rowActions.opened} onClose={rowActions.closeOpened} />
      <SaveViewDialog
        name={saveViewName}
        onNameChange={setSaveViewName}
        filterJson={() => JSON.stringify({ ...useTasksStore.getState().filter, projectFilter })}
      />
      {selectionActive && <BulkActionBar selected={selected} onClear={rowActions.clearSelection} />}
      {plan && (
        <PrioritizationReviewDialog
          result={plan}
          tasksById={tasksById}
          projectsById={projectsById}
          onCancel={ai.cancelPlan}
          onApply={() => ai.applyPlan(plan.items)}
        />
      )}
      {planError !== null && <PlanFailed error={planError} onClose={ai.dismissPlanError} />}
    </div>
  );
}
