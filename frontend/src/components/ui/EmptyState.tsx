import type { LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';

const SIZES = { sm: 'h-10 w-10', md: 'h-12 w-12', lg: 'h-16 w-16' } as const;

/** A centred note for a list with nothing in it. */
export function EmptyState({
  icon: Icon,
  title,
  description,
  action,
  size = 'md',
}: {
  icon: LucideIcon;
  title: string;
  description?: ReactNode;
  action?: ReactNode;
  size?: keyof typeof SIZES;
}) {
  return (
    <div className="flex flex-col items-center gap-2 py-10 text-center" data-testid="empty-state">
      <div className={cn('flex items-center justify-center rounded-full bg-accent/15 text-accent', SIZES[size])}>
        <Icon className="h-1/2 w-1/2" aria-hidden="true" />
      </div>
      <div className="text-sm font-medium text-text">{title}</div>
      {description && <div className="max-w-sm text-xs text-text-dim">{description}</div>}
      {action && <div className="mt-1 flex gap-2">{action}</div>}
    </div>
  );
}
