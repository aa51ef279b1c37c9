import type { Project, Task } from '../../api/types';

/** The cards show a project's first pending tasks; the back end picks them and counts the rest. */
export const SHOWN_TASKS = 4;
export const DASHBOARD_FILTER = { pending: true, limit_per_project: SHOWN_TASKS };

/** "Good morning" and the rest by the local hour. */
export function greeting(now: Date): string {
  const h = now.getHours();
  if (h < 5) return 'Good evening';
  if (h < 12) return 'Good morning';
  if (h < 18) return 'Good afternoon';
  return 'Good evening';
}

/** First letters of the first two words, upper-cased; "·" for a name without words. */
export function projectInitials(name: string): string {
  const words = name.split(/\s+/).filter((w) => w !== '');
  if (words.length === 0) return '·';
  return words
    .slice(0, 2)
    .map((w) => Array.from(w)[0].toUpperCase())
    .join('');
}

/** Each project's tasks that are neither done nor archived, by position. */
export function pendingByProject(tasks: readonly Task[]): Map<string, Task[]> {
  const out = new Map<string, Task[]>();
  for (const t of tasks) {
    if (t.status === 'done' || t.status === 'archived') continue;
    const list = out.get(t.project_id);
    if (list) list.push(t);
    else out.set(t.project_id, [t]);
  }
  for (const list of out.values()) list.sort((a, b) => a.position - b.position);
  return out;
}

/** (id, new index) for every project whose stored position differs from its place. */
export function positionUpdates(ordered: readonly Project[]): Array<[string, number]> {
  return ordered.flatMap((p, i) => (p.position === i ? [] : [[p.id, i] as [string, number]]));
}

export const pendingLabel = (n: number) => `${n} pending task${n === 1 ? '' : 's'}`;
