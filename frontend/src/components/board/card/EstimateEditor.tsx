import { useState } from 'react';
import type { Task } from '../../../api/types';
import { inQuotes } from '../../../lib/spoken';
import { useTasksStore } from '../../../stores/tasksStore';
import { formatMinutes } from '../../tasks/format';
import { ignore } from './cardTools';

/** The estimate as text, or a field for it once clicked. */
export function EstimateEditor({ task }: { task: Task }) {
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState('');
  const save = (value: string) => {
    const minutes = value.trim() === '' ? null : Math.max(0, Math.round(Number(value)));
    if (minutes !== null && !Number.isFinite(minutes)) return;
    ignore(useTasksStore.getState().update(task.id, { estimated_minutes: minutes }));
  };
  if (!editing) {
    return (
      <button
        type="button"
        tabIndex={-1}
        data-testid="card-estimate"
        aria-label={task.estimated_minutes === null ? `Add an estimate to ${inQuotes(task.title)}` : `Estimate of ${inQuotes(task.title)}: ${formatMinutes(task.estimated_minutes)}`}
        onClick={(e) => {
          e.stopPropagation();
          setText(task.estimated_minutes === null ? '' : String(task.estimated_minutes));
          setEditing(true);
        }}
        className="rounded px-1 font-mono text-[11px] tabular-nums text-text-faint hover:bg-bg-soft hover:text-text"
      >
        {task.estimated_minutes === null ? '+ EST' : formatMinutes(task.estimated_minutes)}
      </button>
    );
  }
  return (
    <input
      tabIndex={-1}
      autoFocus
      type="number"
      min={0}
      placeholder="min"
      aria-label="Estimate in minutes"
      value={text}
      onClick={(e) => e.stopPropagation()}
      onPointerDown={(e) => e.stopPropagation()}
      onChange={(e) => setText(e.target.value)}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === 'Enter') {
          save(text);
          setEditing(false);
        } else if (e.key === 'Escape') {
          setText('');
          setEditing(false);
        }
      }}
      onBlur={() => {
        if (!editing) return;
        if (text.trim() !== '') save(text);
        setEditing(false);
      }}
      className="h-6 w-16 rounded bg-bg-card px-1 text-[11px] text-text outline-none focus:ring-1 focus:ring-accent"
    />
  );
}
