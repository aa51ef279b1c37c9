import * as Popover from '@radix-ui/react-popover';
import type { ComponentPropsWithoutRef, ReactNode, RefObject } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';

export interface AnchoredPopoverProps extends Omit<ComponentPropsWithoutRef<typeof Popover.Content>, 'children'> {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  /** The element it hangs off, the same one throughout. */
  anchor: RefObject<HTMLElement | null>;
  testId?: string;
  children: ReactNode;
}

/**
 * A small panel below the end of an element of a row (a button, a hidden trigger). It is set up
 * only while open, so a long list carries no popover per row.
 */
export function AnchoredPopover({ open, onOpenChange, anchor, testId, className, children, ...content }: AnchoredPopoverProps) {
  if (!open) return null;
  return (
    <Popover.Root open onOpenChange={onOpenChange}>
      <Popover.Anchor virtualRef={anchor as RefObject<HTMLElement>} />
      <Popover.Portal>
        <Popover.Content
          align="end"
          side="bottom"
          sideOffset={6}
          collisionPadding={8}
          data-testid={testId}
          {...content}
          className={cn('z-50 rounded-xl border border-line bg-bg-soft p-3 text-text shadow-xl animate-fade-in', className)}
        >
          {children}
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}
