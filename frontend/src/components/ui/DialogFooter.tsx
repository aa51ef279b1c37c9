import type { ReactNode } from 'react';

/**
 * The buttons at the foot of a dialog: at the end of the line, a fixed space below what comes
 * before them. Put it after the dialog's content, not inside a spaced column of fields (the
 * column's gap would add to its space).
 */
export function DialogFooter({ children }: { children: ReactNode }) {
  return <div className="mt-4 flex justify-end gap-2">{children}</div>;
}
