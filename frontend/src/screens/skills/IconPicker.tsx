import * as Popover from '@radix-ui/react-popover';
import { useState } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';
import { PopoverPanel } from '../../components/ui/PopoverPanel';
import { matchingIcons, skillIcon } from './skillIcons';

export interface IconPickerProps {
  value: string;
  onChange: (name: string) => void;
}

/** A button showing the current glyph; it opens a searchable grid of the skill icons. */
export function IconPicker({ value, onChange }: IconPickerProps) {
  const [open, setOpen] = useState(false);
  // Kept while the picker closes and opens again.
  const [search, setSearch] = useState('');
  const Current = skillIcon(value);
  const names = matchingIcons(search);
  return (
    <Popover.Root open={open} onOpenChange={setOpen}>
      <Popover.Trigger
        aria-label="Pick icon"
        className="flex h-11 w-full items-center justify-center rounded-lg border border-line bg-bg-card text-text hover:border-accent/60 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-accent/50"
      >
        <Current className="h-5 w-5" aria-hidden="true" />
      </Popover.Trigger>
      {/* It opens from the skill editor, a dialog: it stays above it. */}
      <PopoverPanel align="start" sideOffset={6} inset="menu" layer="overDialog" label="Pick icon" className="w-[280px]">
        <input
          dir="auto"
          autoFocus
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          placeholder="Search icons…"
          aria-label="Search icons"
          className="mb-2 h-8 w-full rounded-md bg-bg-card px-2 text-sm text-text outline-none placeholder:text-text-faint focus:ring-2 focus:ring-accent/50"
        />
        {/* Eight 32-px buttons fill the row exactly: a wider gap would make the grid scroll sideways. */}
        <div className="grid max-h-[220px] grid-cols-8 gap-x-0.5 gap-y-1 overflow-y-auto" role="listbox" aria-label="Icons">
          {names.length === 0 && <div className="col-span-8 py-4 text-center text-xs text-text-faint">No match</div>}
          {names.map((name) => {
            const Glyph = skillIcon(name);
            return (
              <button
                key={name}
                type="button"
                role="option"
                aria-selected={name === value}
                title={name}
                aria-label={name}
                onClick={() => {
                  onChange(name);
                  setOpen(false);
                }}
                className={cn(
                  'flex h-8 w-8 items-center justify-center rounded-md text-text-dim hover:bg-bg-card hover:text-text',
                  name === value && 'bg-accent/15 text-accent',
                )}
              >
                <Glyph className="h-4 w-4" aria-hidden="true" />
              </button>
            );
          })}
        </div>
      </PopoverPanel>
    </Popover.Root>
  );
}
