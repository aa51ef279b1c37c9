import * as Select from '@radix-ui/react-select';
import { Check, ChevronDown, ChevronUp } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';

export interface SelectOption {
  value: string;
  label: ReactNode;
  leading?: ReactNode;
}

export interface SelectFieldProps {
  value: string | null | undefined;
  onValueChange: (value: string) => void;
  options: SelectOption[];
  placeholder?: string;
  triggerClassName?: string;
  disabled?: boolean;
  ariaLabel?: string;
  id?: string;
}

// Radix keeps "" for "nothing chosen"; a value no option has shows the placeholder too.
export function SelectField({
  value,
  onValueChange,
  options,
  placeholder = 'Select…',
  triggerClassName,
  disabled,
  ariaLabel,
  id,
}: SelectFieldProps) {
  const current = options.find((o) => o.value === value);
  // A closed select still draws every option, hidden, for the keys typed on it to find: thirty
  // projects' worth on a day list as it mounts. They are drawn once the field is reached (the
  // pointer comes over it, or it takes focus, which comes before any key) or opened.
  const [reached, setReached] = useState(false);
  const reach = () => setReached(true);
  return (
    <Select.Root value={current ? current.value : ''} onValueChange={onValueChange} onOpenChange={reach} disabled={disabled}>
      <Select.Trigger
        id={id}
        aria-label={ariaLabel}
        onPointerEnter={reach}
        onFocus={reach}
        className={cn(
          'flex h-9 w-full items-center gap-2 rounded-lg bg-bg-card px-3 text-left text-sm text-text outline-none',
          'focus-visible:ring-2 focus-visible:ring-accent/50 disabled:cursor-not-allowed disabled:opacity-50',
          triggerClassName,
        )}
      >
        {current?.leading}
        <span className={cn('min-w-0 flex-1 truncate', !current && 'text-text-faint')} dir="auto">
          {current ? current.label : placeholder}
        </span>
        <ChevronDown className="h-4 w-4 shrink-0 text-text-faint" aria-hidden="true" />
      </Select.Trigger>
      {reached && (
        <Select.Portal>
          <Select.Content
            position="popper"
            sideOffset={4}
            className="z-50 max-h-[60vh] min-w-[var(--radix-select-trigger-width)] overflow-hidden rounded-lg border border-line bg-bg-soft shadow-xl"
          >
            <Select.ScrollUpButton className="flex h-6 items-center justify-center text-text-faint">
              <ChevronUp className="h-4 w-4" />
            </Select.ScrollUpButton>
            <Select.Viewport className="p-1">
              {options.map((o) => (
                <Select.Item
                  key={o.value}
                  value={o.value}
                  className="flex cursor-pointer select-none items-center gap-2 rounded-md px-2 py-1.5 text-sm text-text outline-none data-[highlighted]:bg-accent/15"
                >
                  {o.leading}
                  <Select.ItemText>
                    <bdi>{o.label}</bdi>
                  </Select.ItemText>
                  <Select.ItemIndicator className="ml-auto">
                    <Check className="h-4 w-4 text-accent" />
                  </Select.ItemIndicator>
                </Select.Item>
              ))}
            </Select.Viewport>
            <Select.ScrollDownButton className="flex h-6 items-center justify-center text-text-faint">
              <ChevronDown className="h-4 w-4" />
            </Select.ScrollDownButton>
          </Select.Content>
        </Select.Portal>
      )}
    </Select.Root>
  );
}
