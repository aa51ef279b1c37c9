import { addDays, startOfWeek } from 'date-fns';
import { CalendarRange, ChevronLeft, ChevronRight } from 'lucide-react';
import { useState } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';
import { ASK_AI_CLEAR_PADDED } from '../../components/copilot/askAiClearance';
import { TutorialButton } from '../../components/tutorial/TutorialButton';
import { Button } from '../../components/ui/Button';
import { useProjectsStore } from '../../stores/projectsStore';
import { weekRangeText } from './plannerModel';
import { usePlannerDrag, usePlannerKeys, usePlannerWeek } from './plannerHooks';
import { PlannerGrid, PlannerSide, SlotPicker } from './PlannerParts';

export { PlannerTaskChip } from './PlannerParts';

const thisMonday = () => startOfWeek(new Date(), { weekStartsOn: 1 });

/** The user's open tasks laid out on the week's hours. */
export function WeekPlannerScreen() {
  const [weekStart, setWeekStart] = useState(thisMonday);
  const [pickerSlot, setPickerSlot] = useState<string | null>(null);
  const projects = useProjectsStore((s) => s.byId);
  const week = usePlannerWeek(weekStart);
  const keys = usePlannerKeys(weekStart, week, setPickerSlot);
  const drag = usePlannerDrag(week.place);

  return (
    <div className="flex h-full min-h-[560px] flex-col gap-4 px-6 py-5" data-screen="planner" data-fills-area="">
      <header className="flex items-end justify-between gap-4">
        <div>
          <div className="text-xs font-medium uppercase tracking-wide text-text-faint">Plan</div>
          <div className="flex items-center gap-2">
            <CalendarRange className="h-5 w-5 text-accent" aria-hidden="true" />
            <h1 className="text-2xl font-semibold tracking-tight">Week planner</h1>
            <TutorialButton tutorialKey="planner" autoOpen={false} />
          </div>
          <div className="text-sm text-text-dim" data-testid="planner-range">
            {weekRangeText(weekStart)}
          </div>
          <p id="planner-pick-how" hidden>
            Enter picks the task; then choose an hour in the week with the arrow keys and press Enter.
          </p>
          <p role="status" className="min-h-4 text-xs text-text-dim" data-testid="planner-said">
            {keys.said}
          </p>
        </div>
        <div className="flex items-center gap-1">
          <Button size="sm" variant="ghost" iconOnly title="Previous week" onClick={() => setWeekStart((w) => addDays(w, -7))}>
            <ChevronLeft className="h-4 w-4" />
          </Button>
          <Button size="sm" variant="secondary" onClick={() => setWeekStart(thisMonday())}>
            This week
          </Button>
          <Button size="sm" variant="ghost" iconOnly title="Next week" onClick={() => setWeekStart((w) => addDays(w, 7))}>
            <ChevronRight className="h-4 w-4" />
          </Button>
        </div>
      </header>

      {/* The grid's last column and its scroll bar end short of the Ask AI button. */}
      <div className={cn('flex min-h-0 flex-1 gap-4', ASK_AI_CLEAR_PADDED)}>
        <PlannerSide
          loading={week.loading}
          readFailure={week.readFailure}
          onRetry={week.retry}
          open={week.open}
          unblocked={week.unblocked}
          projects={projects}
          keys={keys}
          drag={drag}
        />
        <PlannerGrid weekStart={weekStart} slots={week.slots} projects={projects} keys={keys} drag={drag} />
      </div>

      <SlotPicker
        slotKey={pickerSlot}
        onClose={() => setPickerSlot(null)}
        readFailure={week.readFailure}
        unblocked={week.unblocked}
        projects={projects}
        place={week.place}
      />
    </div>
  );
}
