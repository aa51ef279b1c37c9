import * as Popover from '@radix-ui/react-popover';
import type { ReactNode, RefObject } from 'react';
import { PopoverPanel, type PopoverLook, type PopoverName } from './PopoverPanel';

export type AnchoredPopoverProps = Omit<PopoverLook, 'children'> &
  PopoverName & {
    open: boolean;
    onOpenChange: (open: boolean) => void;
    /** The element it hangs off, the same one throughout. */
    anchor: RefObject<HTMLElement | null>;
    testId?: string;
    children: ReactNode;
  };

/**
 * A small panel below the end of an element of a row (a button, a hidden trigger). It is set up
 * only while open, so a long list carries no popover per row.
 */
export function AnchoredPopover({ open, onOpenChange, anchor, testId, children, ...panel }: AnchoredPopoverProps) {
  if (!open) return null;
  return (
    <Popover.Root open onOpenChange={onOpenChange}>
      <Popover.Anchor virtualRef={anchor as RefObject<HTMLElement>} />
      <PopoverPanel align="end" side="bottom" sideOffset={6} collisionPadding={8} data-testid={testId} {...panel}>
        {children}
      </PopoverPanel>
    </Popover.Root>
  );
}
