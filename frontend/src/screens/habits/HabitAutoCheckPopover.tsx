import { Link2 } from 'lucide-react';
import { useEffect, useId, useRef, useState } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';
import { Button, TextInput } from '../../components/ui';
import { AnchoredPopover } from '../../components/ui/AnchoredPopover';
import { setHabitPatterns, useHabitPatterns } from '../../stores/habitTaskLinks';
import { parsePatterns } from './habitsModel';

/**
 * Ties a habit to task titles: completing a task whose title contains a pattern ticks today.
 * `armed`: the row was reached; until then an unlinked habit's button, hidden, has no icon.
 */
export function HabitAutoCheckPopover({ habitId, armed = true }: { habitId: string; armed?: boolean }) {
  const patterns = useHabitPatterns(habitId);
  const [open, setOpen] = useState(false);
  const [text, setText] = useState('');
  const joined = patterns.join(', ');
  useEffect(() => setText(joined), [joined, open]);
  const linked = patterns.length > 0;

  const save = () => {
    setHabitPatterns(habitId, parsePatterns(text));
    setOpen(false);
  };
  const clear = () => {
    setHabitPatterns(habitId, []);
    setOpen(false);
  };

  const buttonRef = useRef<HTMLButtonElement | null>(null);
  const headingId = useId();
  // A grid shows every habit at once: the popover is set up only while it is open, beside the
  // button, which stays the same element throughout.
  return (
    <>
      <Button
        ref={buttonRef}
        tabIndex={-1}
        variant="ghost"
        size="sm"
        iconOnly
        title={linked ? `Auto-check on: ${joined}` : 'Link to task'}
        aria-haspopup="dialog"
        aria-expanded={open}
        data-state={open ? 'open' : 'closed'}
        data-testid="habit-link"
        onClick={() => setOpen((o) => !o)}
        className={cn(
          'h-6 w-6',
          linked ? 'text-accent' : 'text-text-faint opacity-0 focus-visible:opacity-100 group-focus-within:opacity-100 group-hover:opacity-100',
          open && 'opacity-100',
        )}
      >
        {(armed || linked || open) && <Link2 className="h-4 w-4" />}
      </Button>
      <AnchoredPopover
        open={open}
        onOpenChange={setOpen}
        anchor={buttonRef}
        testId="habit-link-popover"
        labelledBy={headingId}
        // A press on the button itself closes it through the button.
        onInteractOutside={(e) => {
          if (buttonRef.current?.contains(e.target as Node)) e.preventDefault();
        }}
        className="flex w-72 flex-col gap-2"
      >
        <div id={headingId} className="text-xs font-medium text-text-dim">
          Auto-check when task title contains…
        </div>
        <TextInput
          size="sm"
          autoFocus
          aria-label="Task title patterns"
          placeholder="workout, run, meditate"
          value={text}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              save();
            }
          }}
        />
        <p className="text-xs text-text-faint">Comma-separated. Case-insensitive substring match.</p>
        <div className="flex items-center justify-end gap-2">
          {linked && (
            <Button variant="danger" size="sm" onClick={clear}>
              Clear
            </Button>
          )}
          <Button variant="primary" size="sm" onClick={save}>
            Save
          </Button>
        </div>
      </AnchoredPopover>
    </>
  );
}
