const two = (n: number) => String(n).padStart(2, '0');

/** "h:mm:ss" from an hour on, else "m:ss" (3725 → 1:02:05, 65 → 1:05, 0 → 0:00). */
export function formatClock(seconds: number): string {
  const total = Math.max(0, Math.floor(seconds));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${m}:${two(s)}`;
}
