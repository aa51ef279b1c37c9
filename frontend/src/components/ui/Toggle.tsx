import * as Switch from '@radix-ui/react-switch';

export interface ToggleProps {
  checked: boolean;
  onCheckedChange: (checked: boolean) => void;
  ariaLabel?: string;
  disabled?: boolean;
}

export function Toggle({ checked, onCheckedChange, ariaLabel, disabled }: ToggleProps) {
  return (
    <Switch.Root
      checked={checked}
      onCheckedChange={onCheckedChange}
      aria-label={ariaLabel}
      disabled={disabled}
      // Off, its outline and knob in the faint text colour, on, the accent with a knob in the colour
      // drawn on it: either stands out from the card it is on at 3:1 or more, in both themes.
      className="relative inline-flex h-6 w-11 shrink-0 items-center rounded-full border border-text-faint bg-transparent transition-colors focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-accent/40 disabled:opacity-50 data-[state=checked]:border-accent data-[state=checked]:bg-accent"
    >
      <Switch.Thumb className="block h-4 w-4 translate-x-1 rounded-full bg-text-faint transition-transform data-[state=checked]:translate-x-6 data-[state=checked]:bg-on-accent" />
    </Switch.Root>
  );
}
