import { Plus, Trash2 } from 'lucide-react';
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useState } from 'react';
import { ignoreFailure } from '../../api/ignored';
import { mergeClassNames as cn } from '../../api/classNames';
import type { HabitWithCheckins } from '../../api/types';
import { TutorialButton } from '../../components/tutorial/TutorialButton';
import { Button, ConfirmDialog, ReadFailed, RowList } from '../../components/ui';
import { useRovingGroup } from '../../components/ui/rovingList';
import { useHabitsStore } from '../../stores/habitsStore';
import { HabitAutoCheckPopover } from './HabitAutoCheckPopover';
import { habitDayName, inQuotes } from '../../lib/spoken';
import { dueOn, gridDays, streak } from './habitsModel';
import { NewHabitDialog } from './NewHabitDialog';

const ROW_HEIGHT = 44;
// A grid has hundreds of cells: their three looks are joined once, not per cell and draw.
const CELL = 'h-5 w-5 shrink-0 rounded transition-colors';
const CELL_ON = CELL;
const CELL_DUE = cn(CELL, 'bg-bg-card hover:bg-accent/25');
const CELL_FREE = cn(CELL, 'border border-dashed border-text-faint bg-transparent hover:bg-accent/15');
const NO_ROWS: HabitWithCheckins[] = [];
// One key reader for every draw: a new one would make the list work out every row's place again.
const habitKey = (row: HabitWithCheckins) => row.habit.id;

/** Every habit as a row of the last 21 days to tick off, with its current streak. */
export function HabitsScreen() {
  // The days are fixed while the screen is shown; it loads afresh when shown again.
  const days = useMemo(() => gridDays(), []);
  // Until this visit's grid has come, the last visit's is not shown; one read as the screen was
  // chosen is this visit's.
  const [shownOnce, setShownOnce] = useState(() => useHabitsStore.getState().fresh(days[0], days[days.length - 1]));
  const rows = useHabitsStore((s) => (shownOnce ? s.rows : NO_ROWS));
  const loaded = useHabitsStore((s) => shownOnce && s.loaded);
  const readFailure = useHabitsStore((s) => (shownOnce ? s.readFailed : null));
  const [creating, setCreating] = useState(false);
  const [deleting, setDeleting] = useState<HabitWithCheckins | null>(null);

  // A habit changed elsewhere (a check-in from a completed task, another window) shows up at once.
  useEffect(() => useHabitsStore.getState().subscribe(), []);

  // Asked for before the first frame is painted, not after it.
  useLayoutEffect(() => {
    void useHabitsStore
      .getState()
      .show(days[0], days[days.length - 1])
      .then(() => setShownOnce(true));
  }, [days]);

  const load = useCallback(() => useHabitsStore.getState().requestReload(), []);

  const toggle = useCallback(async (habitId: string, date: string, checked: boolean) => {
    try {
      await useHabitsStore.getState().toggle(habitId, date, checked);
    } catch (e) {
      ignoreFailure('habits', 'the grid stays as it was', e);
    }
  }, []);

  const confirmDelete = async () => {
    const row = deleting;
    setDeleting(null);
    if (!row) return;
    try {
      await useHabitsStore.getState().remove(row.habit.id);
    } catch (e) {
      ignoreFailure('habits', 'the habit stays listed', e);
      await load();
    }
  };

  return (
    <div className="mx-auto flex w-full max-w-[1024px] flex-col gap-5 px-6 py-6" data-screen="habits">
      <header className="flex items-end gap-2">
        <div className="min-w-0 flex-1">
          <p className="text-xs text-text-faint">Habits</p>
          <div className="flex items-center gap-1">
            <h1 className="text-2xl font-semibold tracking-tight">Daily habits</h1>
            <TutorialButton tutorialKey="habits" />
          </div>
        </div>
        <Button variant="primary" onClick={() => setCreating(true)} data-testid="new-habit">
          <Plus className="h-4 w-4" aria-hidden="true" />
          New habit
        </Button>
      </header>

      {readFailure !== null ? (
        <ReadFailed what="The habits" message={readFailure} onRetry={() => useHabitsStore.getState().reload()} />
      ) : loaded && rows.length === 0 ? (
        <div className="rounded-xl border border-line bg-bg-card p-6 text-center" data-testid="habits-empty">
          <p className="text-sm font-medium">No habits yet.</p>
          <p className="mt-1 text-sm text-text-faint">Create one to start tracking your daily streak.</p>
        </div>
      ) : (
        <RowList
          testId="habit-list"
          label="Habits"
          items={rows}
          rowHeight={ROW_HEIGHT}
          getKey={habitKey}
          renderRow={(row) => <HabitRow row={row} days={days} onToggle={toggle} onDelete={setDeleting} />}
        />
      )}

      <NewHabitDialog open={creating} onClose={() => setCreating(false)} onCreated={() => void load()} />
      <ConfirmDialog
        open={deleting !== null}
        title="Delete habit"
        description={`"${deleting?.habit.name ?? ''}" and all its check-ins will be removed. This can't be undone.`}
        onConfirm={() => void confirmDelete()}
        onCancel={() => setDeleting(null)}
      />
    </div>
  );
}

interface HabitRowProps {
  row: HabitWithCheckins;
  days: string[];
  onToggle: (habitId: string, date: string, checked: boolean) => void;
  onDelete: (row: HabitWithCheckins) => void;
}

// The list measures its rows after they are drawn and draws again: a row whose habit, check-ins
// and days are the same is not drawn again with it.
const HabitRow = memo(function HabitRow({ row, days, onToggle, onDelete }: HabitRowProps) {
  const { habit } = row;
  // The tools' icons show on hover or focus only: they are drawn once the row is first reached.
  const [armed, setArmed] = useState(false);
  const arm = useCallback(() => setArmed(true), []);
  const checked = useMemo(() => new Set(row.checkin_dates), [row.checkin_dates]);
  const due = useMemo(() => dueOn(habit), [habit]);
  const current = streak(checked, new Date(), due);
  const dayGroup = useRovingGroup<HTMLDivElement>({ inRow: true });
  const today = days[days.length - 1];
  // Where the days do not all fit (large text, a narrow window) they scroll, today in view at first;
  // the name keeps its room.
  const grid = dayGroup.ref;
  useLayoutEffect(() => {
    const el = grid.current;
    if (el && el.scrollWidth > el.clientWidth) el.scrollLeft = el.scrollWidth;
  }, [grid]);
  return (
    // A row of the habits' list: Tab goes from it to its days (the arrows go from day to day),
    // its auto-check and its delete button.
    <div
      role="listitem"
      tabIndex={-1}
      aria-label={`${habit.name}, streak ${current} ${current === 1 ? 'day' : 'days'}`}
      data-row=""
      data-row-focus=""
      className="group flex min-h-11 items-center gap-3 rounded-lg px-2 py-1 hover:bg-bg-soft"
      data-testid="habit-row"
      data-habit={habit.name}
      onPointerEnter={arm}
      onFocus={arm}
    >
      <span aria-hidden="true" className="h-5 w-5 shrink-0 rounded" style={{ backgroundColor: habit.color }} />
      {/* The name takes what the days leave, up to 10rem; short of room it keeps 7rem and the days scroll. */}
      <span className="min-w-[7rem] max-w-40 flex-1 break-words text-sm font-medium" data-testid="habit-name" dir="auto">
        {habit.name}
      </span>
      <div
        {...dayGroup}
        className="flex min-w-0 gap-1 overflow-x-auto"
        role="group"
        aria-label={`${habit.name} days`}
      >
        {days.map((date) => {
          const on = checked.has(date);
          // A day the habit is not due is drawn as an outline: no miss when left unticked.
          const free = !due(date);
          return (
            <button
              key={date}
              type="button"
              tabIndex={-1}
              title={free ? `${date} · not due` : date}
              aria-label={habitDayName(date, today, on ? 'done' : free ? 'not due' : 'not done')}
              aria-pressed={on}
              data-date={date}
              data-due={free ? 'false' : undefined}
              onClick={() => onToggle(habit.id, date, on)}
              className={on ? CELL_ON : free ? CELL_FREE : CELL_DUE}
              style={on ? { backgroundColor: habit.color } : undefined}
            />
          );
        })}
      </div>
      <span className="w-14 shrink-0 text-sm tabular-nums text-text-dim" data-testid="habit-streak">
        {`🔥 ${current}d`}
      </span>
      <HabitAutoCheckPopover habitId={habit.id} armed={armed} />
      <Button
        variant="danger"
        size="sm"
        iconOnly
        tabIndex={-1}
        title={`Delete habit ${inQuotes(habit.name)}`}
        className="opacity-0 focus-visible:opacity-100 group-focus-within:opacity-100 group-hover:opacity-100"
        onClick={() => onDelete(row)}
      >
        {armed && <Trash2 className="h-4 w-4" />}
      </Button>
    </div>
  );
});
