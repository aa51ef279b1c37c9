import type { Task } from '../../api/types';

// A tag starts at the beginning of the text or after white space: "email#nope" carries none.
const TAG = /(?:^|\s)#([A-Za-z0-9_-]+)/g;

/** Tags of a task's title and notes, lower-cased, each once, in order of first appearance. */
export function extractHashtags(title: string, notes?: string | null): string[] {
  // Most tasks carry no tag at all: a long list is counted without running the pattern.
  const inTitle = title.includes('#');
  const inNotes = !!notes && notes.includes('#');
  if (!inTitle && !inNotes) return [];
  const seen = new Set<string>();
  // The notes start a line of their own, so a tag may open them.
  if (inTitle) for (const m of title.matchAll(TAG)) seen.add(m[1].toLowerCase());
  if (inNotes) for (const m of notes.matchAll(TAG)) seen.add(m[1].toLowerCase());
  return [...seen];
}

// Tasks are not changed in place (a change brings a new object), so a task's tags are read
// once: counting them over a long list after each change stays cheap.
const tagsOf = new WeakMap<object, { title: string; notes: string | null | undefined; tags: string[] }>();

export function taskHashtags(task: Pick<Task, 'title' | 'notes'>): string[] {
  const known = tagsOf.get(task);
  if (known && known.title === task.title && known.notes === task.notes) return known.tags;
  const tags = extractHashtags(task.title, task.notes);
  tagsOf.set(task, { title: task.title, notes: task.notes, tags });
  return tags;
}

/**
 * (tag, number of tasks carrying it) over the tasks that are not archived, most used first;
 * ties keep the order in which the tags first appear.
 */
export function countHashtags(tasks: readonly Task[]): Array<[string, number]> {
  const counts = new Map<string, number>();
  for (const t of tasks) {
    if (t.status === 'archived') continue;
    for (const tag of taskHashtags(t)) counts.set(tag, (counts.get(tag) ?? 0) + 1);
  }
  // Array.prototype.sort is stable, so equal counts stay in first-seen order.
  return [...counts.entries()].sort((a, b) => b[1] - a[1]);
}
