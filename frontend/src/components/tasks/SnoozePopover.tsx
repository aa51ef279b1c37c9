import { useId, useRef, useState } from 'react';
import { describeNaturalDate, parseNaturalDate } from '../../lib/naturalDate';
import { useTasksStore } from '../../stores/tasksStore';
import { AnchoredPopover } from '../ui/AnchoredPopover';
import { rowTargetOf } from '../ui/focusReturn';
import { Button } from '../ui/Button';
import { ignored } from '../../api/ignored';

const CHIPS = ['tomorrow', 'friday', 'next mon', 'in 3 days', 'next week'];
const START_TEXT = 'tomorrow';

export const snoozeTriggerId = (taskId: string) => `snooze-trigger-${taskId}`;

/** Opens the snooze popover of a task row by clicking its hidden trigger. */
export function openSnooze(taskId: string): void {
  document.getElementById(snoozeTriggerId(taskId))?.click();
}

/**
 * Moves a task to a day typed in plain words. It hangs off a hidden button at the row's end;
 * anything that clicks that button opens it. Its content mounts only while open, so a long
 * list carries one hidden button per row and nothing more.
 */
export function SnoozePopover({ taskId }: { taskId: string }) {
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLButtonElement>(null);
  const headingId = useId();
  return (
    <>
      <button
        ref={anchor}
        id={snoozeTriggerId(taskId)}
        type="button"
        tabIndex={-1}
        aria-hidden="true"
        className="pointer-events-none absolute bottom-0 right-0 h-px w-px opacity-0"
        onClick={(e) => {
          e.stopPropagation();
          setOpen(true);
        }}
      />
      <AnchoredPopover
        open={open}
        onOpenChange={setOpen}
        anchor={anchor}
        testId="snooze-popover"
        labelledBy={headingId}
        // Closed by a snooze or by Escape, it gives the focus back to its row.
        onCloseAutoFocus={(e) => {
          const row = rowTargetOf(anchor.current);
          if (!row) return;
          e.preventDefault();
          row.focus();
        }}
        // Clicks inside must not reach the row, which would open the task.
        onClick={(e) => e.stopPropagation()}
        onPointerDown={(e) => e.stopPropagation()}
        className="w-64"
      >
        <SnoozeForm taskId={taskId} headingId={headingId} onDone={() => setOpen(false)} />
      </AnchoredPopover>
    </>
  );
}

function SnoozeForm({ taskId, headingId, onDone }: { taskId: string; headingId: string; onDone: () => void }) {
  const [text, setText] = useState(START_TEXT);
  const day = parseNaturalDate(text);
  const snooze = () => {
    if (!day) return;
    useTasksStore.getState().update(taskId, { scheduled_for_date: day }).catch(ignored('tasks', 'the task keeps its day'));
    setText(START_TEXT);
    onDone();
  };
  return (
    <div className="flex flex-col gap-2">
      <div id={headingId} className="text-xs font-medium text-text-dim">
        Snooze until…
      </div>
      <input
        dir="auto"
        autoFocus
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            e.preventDefault();
            snooze();
          }
        }}
        placeholder="tomorrow · friday · in 3 days"
        aria-label="Snooze until"
        className="h-8 w-full rounded-lg bg-bg-card px-2.5 text-sm text-text outline-none placeholder:text-text-faint focus:ring-2 focus:ring-accent/50"
      />
      <div className="flex items-center justify-between gap-2">
        {day ? (
          <span className="text-xs text-text-dim" data-testid="snooze-preview">
            → {describeNaturalDate(text)}
          </span>
        ) : (
          <span className="text-xs italic text-text-faint" data-testid="snooze-preview">
            no date matched
          </span>
        )}
        <Button size="sm" variant="primary" disabled={!day} onClick={snooze}>
          Snooze
        </Button>
      </div>
      <div className="flex flex-wrap gap-1">
        {CHIPS.map((chip) => (
          <button
            key={chip}
            type="button"
            onClick={() => setText(chip)}
            className="rounded-full bg-bg-card px-2 py-0.5 text-[11px] text-text-dim hover:bg-accent/15 hover:text-text"
          >
            {chip}
          </button>
        ))}
      </div>
    </div>
  );
}
