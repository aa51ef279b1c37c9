const STRIPE: Record<number, string> = {
  1: 'bg-prio-p1',
  2: 'bg-prio-p2',
  3: 'bg-prio-p3',
  4: 'bg-prio-p4',
};

export const priorityColorVar = (priority: number) => `var(--prio-p${Math.min(4, Math.max(1, priority || 3))})`;

/** A 4-pixel bar along a row's right edge in the priority's colour. */
export function PriorityStripe({ priority }: { priority: number }) {
  return (
    <span
      aria-hidden="true"
      className={`pointer-events-none absolute inset-y-0 right-0 w-1 rounded-r-xl ${STRIPE[priority] ?? STRIPE[3]}`}
    />
  );
}
