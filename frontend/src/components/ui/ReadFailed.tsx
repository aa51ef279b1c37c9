import { RotateCw } from 'lucide-react';
import { useState } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';
import { Button } from './Button';

/**
 * What a screen shows in place of its list when reading it failed: what could not be read, why,
 * and a way to read it again. Never an empty state: an empty list and a failed read look apart.
 */
export function ReadFailed({
  what,
  message,
  onRetry,
  className,
}: {
  /** The things that could not be read, in the user's words ("Today's tasks"). */
  what: string;
  message: string;
  onRetry: () => Promise<unknown> | void;
  className?: string;
}) {
  const [trying, setTrying] = useState(false);
  const retry = async () => {
    setTrying(true);
    try {
      await onRetry();
    } catch {
      // The failure of the new read is shown by the screen itself.
    } finally {
      setTrying(false);
    }
  };
  return (
    <div
      role="alert"
      data-testid="read-failed"
      className={cn('flex flex-col items-start gap-3 rounded-2xl bg-prio-p1/10 p-4 text-sm text-text ring-1 ring-prio-p1/30', className)}
    >
      <div>
        <div className="font-medium">{what} could not be read.</div>
        <div className="mt-0.5 text-xs text-text-dim">{message}</div>
      </div>
      <Button size="sm" variant="secondary" disabled={trying} onClick={() => void retry()}>
        <RotateCw className="h-3.5 w-3.5" aria-hidden="true" />
        Try again
      </Button>
    </div>
  );
}
