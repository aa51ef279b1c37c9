import * as Popover from '@radix-ui/react-popover';
import type { ComponentPropsWithoutRef } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';

/**
 * The layers a popover can float on. Most float at the dialogs' own level, where the later
 * portal wins the tie; one opened from a dialog that must also stay above what stands over the
 * dialogs (toasts, the delete questions) floats on `overDialog`.
 */
const LAYERS = {
  popover: 'z-50',
  overDialog: 'z-[70]',
} as const;
export type PopoverLayer = keyof typeof LAYERS;

/** How far the content sits from the panel's edge: lists and grids of choices, forms, or none (the content keeps its own). */
const INSETS = {
  menu: 'p-1',
  form: 'p-3',
  flush: 'p-0',
} as const;
export type PopoverInset = keyof typeof INSETS;

// No taller than the room the popover has beside its trigger: at large text sizes a panel that
// does not fit scrolls rather than running off the window.
const SHELL =
  'max-h-[var(--radix-popover-content-available-height)] overflow-y-auto rounded-xl border border-line bg-bg-soft text-sm text-text shadow-xl animate-fade-in';

/** The panel's name as heard: the id of its own heading, or a text when it shows none. */
export type PopoverName = { labelledBy: string; label?: never } | { label: string; labelledBy?: never };

/** What a popover's panel takes besides its name: the popover's own placement, its inset and its layer. */
export type PopoverLook = Omit<ComponentPropsWithoutRef<typeof Popover.Content>, 'aria-label' | 'aria-labelledby'> & {
  inset?: PopoverInset;
  layer?: PopoverLayer;
};

export type PopoverPanelProps = PopoverLook & PopoverName;

/**
 * The floating panel of every popover: one look (border, radius, shadow, text), a name, and the
 * popover's own closing on Escape and on a press outside. Place it inside a `Popover.Root`.
 */
export function PopoverPanel({ label, labelledBy, inset = 'form', layer = 'popover', sideOffset = 4, className, children, ...content }: PopoverPanelProps) {
  return (
    <Popover.Portal>
      <Popover.Content
        sideOffset={sideOffset}
        {...content}
        aria-label={label}
        aria-labelledby={labelledBy}
        data-layer={layer}
        className={cn(LAYERS[layer], SHELL, INSETS[inset], className)}
      >
        {children}
      </Popover.Content>
    </Popover.Portal>
  );
}
