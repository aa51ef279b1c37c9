import { mergeClassNames as cn } from '../../api/classNames';

/** A placeholder where a part of the screen comes once read (marked, so that the tests wait for it to go). */
export function Skeleton({ className }: { className?: string }) {
  return (
    <div aria-hidden="true" data-skeleton="" className={cn('relative overflow-hidden rounded-md bg-bg-card/80', className)}>
      <div className="absolute inset-0 animate-shimmer bg-gradient-to-r from-transparent via-white/[0.04] to-transparent" />
    </div>
  );
}

export function SkeletonList({ rows = 5, className, rowClassName }: { rows?: number; className?: string; rowClassName?: string }) {
  return (
    <div aria-busy="true" aria-live="polite" className={cn('flex flex-col gap-2', className)}>
      {Array.from({ length: rows }, (_, i) => (
        <Skeleton key={i} className={cn('h-10 w-full', rowClassName)} />
      ))}
    </div>
  );
}
