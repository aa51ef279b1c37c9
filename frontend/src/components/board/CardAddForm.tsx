import { Plus, X } from 'lucide-react';
import { mergeClassNames as cn } from '../../api/classNames';
import { useState, type KeyboardEvent } from 'react';
import { ignored } from '../../api/ignored';

const FIELD =
  'h-8 rounded-md bg-bg-soft px-2 text-sm text-text outline-none placeholder:text-text-faint focus:ring-1 focus:ring-accent';

/**
 * A board column's form for a new card: a title (Enter adds, Escape cancels), optionally its
 * minutes (digits only), and Confirm while the title is not blank. Cancelling clears it.
 */
export function CardAddForm({
  titlePlaceholder,
  withMinutes = false,
  hint,
  onSubmit,
  onClose,
}: {
  titlePlaceholder: string;
  withMinutes?: boolean;
  hint?: string;
  onSubmit: (title: string, minutes: number | null) => Promise<unknown>;
  onClose: () => void;
}) {
  const [title, setTitle] = useState('');
  const [minutes, setMinutes] = useState('');
  const close = () => {
    setTitle('');
    setMinutes('');
    onClose();
  };
  const submit = () => {
    const t = title.trim();
    if (!t) return;
    onSubmit(t, minutes === '' ? null : Number(minutes)).catch(ignored('board', 'the form keeps its text'));
    close();
  };
  const keys = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      submit();
    } else if (e.key === 'Escape') close();
  };
  return (
    <div className="flex flex-col gap-2 rounded-xl bg-bg-card p-2.5 ring-1 ring-accent/40 animate-fade-in" data-testid="add-form">
      <button type="button" onClick={close} className="flex items-center gap-1 self-start text-xs text-text-faint hover:text-text">
        <X className="h-3 w-3" aria-hidden="true" />
        Cancel
      </button>
      <input autoFocus dir="auto" value={title} placeholder={titlePlaceholder} aria-label={titlePlaceholder} onChange={(e) => setTitle(e.target.value)} onKeyDown={keys} className={FIELD} />
      {withMinutes && (
        <input
          dir="auto"
          value={minutes}
          placeholder="00:00"
          aria-label="Minutes"
          inputMode="numeric"
          onChange={(e) => setMinutes(e.target.value.replace(/\D/g, ''))}
          onKeyDown={keys}
          className={`${FIELD} w-24 font-mono`}
        />
      )}
      <div className="flex items-center justify-between">
        <span className="text-[11px] text-text-faint">{hint}</span>
        <button
          type="button"
          disabled={title.trim() === ''}
          onClick={submit}
          className="h-7 rounded-md bg-accent px-3 text-xs font-medium text-on-accent disabled:cursor-not-allowed disabled:opacity-50"
        >
          Confirm
        </button>
      </div>
    </div>
  );
}

/** The text button at the top of a column that opens its add form. */
export function AddCardButton({ onClick, upper = false }: { onClick: () => void; upper?: boolean }) {
  return (
    // A row of the column it opens: the arrows reach it.
    <button
      type="button"
      tabIndex={-1}
      data-row=""
      data-add-card=""
      aria-label="Add task"
      onClick={onClick}
      className={cn(
        'flex h-8 shrink-0 items-center gap-1.5 rounded-lg px-2 text-xs text-text-faint hover:bg-bg-card hover:text-text',
        upper && 'h-7 text-[11px] font-medium uppercase tracking-wide',
      )}
    >
      <Plus className="h-3.5 w-3.5" aria-hidden="true" />
      Add task
    </button>
  );
}

/** Once a closed adder has given its place back, the focus goes to the column's add button. */
export function focusAddButtonSoon(column: HTMLElement | null): void {
  requestAnimationFrame(() => column?.querySelector<HTMLElement>('[data-add-card]')?.focus());
}
