import * as RadixDialog from '@radix-ui/react-dialog';
import type { ReactNode } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';
import { useFocusReturn } from './focusReturn';

export interface ModalProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  /** Accessible title; shown as the caption unless `hideTitle`. */
  title: string;
  hideTitle?: boolean;
  /** Width and placement classes of the panel (e.g. "w-[420px] top-[20%]"). */
  className?: string;
  overlayClassName?: string;
  titleClassName?: string;
  testId?: string;
  children: ReactNode;
  onOpenAutoFocus?: (e: Event) => void;
}

/** A dialog centred over a dimmed, slightly blurred window; fades in 180 ms and out 140 ms. */
export function Modal({
  open, onOpenChange, title, hideTitle, className, overlayClassName, titleClassName, testId, children, onOpenAutoFocus,
}: ModalProps) {
  const onCloseAutoFocus = useFocusReturn(open);
  return (
    <RadixDialog.Root open={open} onOpenChange={onOpenChange}>
      <RadixDialog.Portal>
        <RadixDialog.Overlay
          className={cn(
            'fixed inset-0 z-40 bg-black/50 backdrop-blur-sm data-[state=open]:animate-fade-in data-[state=closed]:animate-fade-out',
            overlayClassName,
          )}
        />
        <RadixDialog.Content
          aria-describedby={undefined}
          data-testid={testId}
          data-centred-dialog=""
          onOpenAutoFocus={onOpenAutoFocus}
          onCloseAutoFocus={onCloseAutoFocus}
          className={cn(
            'fixed left-1/2 top-1/2 z-50 max-w-[92vw] -translate-x-1/2 -translate-y-1/2 rounded-2xl border border-line bg-bg-soft p-5 text-text shadow-2xl',
            'data-[state=open]:animate-fade-in data-[state=closed]:animate-fade-out focus:outline-none',
            className,
          )}
        >
          <RadixDialog.Title className={cn('mb-3 text-base font-semibold', titleClassName, hideTitle && 'sr-only')}>{title}</RadixDialog.Title>
          {children}
        </RadixDialog.Content>
      </RadixDialog.Portal>
    </RadixDialog.Root>
  );
}
