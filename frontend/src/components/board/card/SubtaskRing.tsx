/** A 14-px ring: a faint full circle with an arc for the done share, from the top. */
export function SubtaskRing({ done, total }: { done: number; total: number }) {
  const r = 6;
  const length = 2 * Math.PI * r;
  const share = total > 0 ? Math.min(1, done / total) : 0;
  return (
    <svg width={14} height={14} viewBox="0 0 14 14" aria-hidden="true" data-testid="subtask-ring">
      <circle cx={7} cy={7} r={r} fill="none" stroke="currentColor" strokeOpacity={0.2} strokeWidth={2} />
      <circle
        cx={7}
        cy={7}
        r={r}
        fill="none"
        stroke="#4F8EF7"
        strokeWidth={2}
        strokeDasharray={`${share * length} ${length}`}
        transform="rotate(-90 7 7)"
      />
    </svg>
  );
}
