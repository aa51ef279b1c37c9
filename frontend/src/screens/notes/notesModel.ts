import type { Note, NotesGraph } from '../../api/types';

// ---- titles, sorting, filtering ----

/** What the tree needs of a note: a whole note or its summary (whose preview starts its content). */
export interface ListedNote {
  id: string;
  project_id: string | null;
  title: string;
  created_at: string;
  updated_at: string;
  pinned: number;
  content?: string;
  preview?: string;
}

/** The title the tree shows: the title, else the content's first line (40 characters), else "Untitled". */
export function noteDisplayTitle(note: Pick<ListedNote, 'title' | 'content' | 'preview'>): string {
  if (note.title !== '') return note.title;
  const first = ((note.content ?? note.preview ?? '').split('\n')[0] ?? '').slice(0, 40);
  return first !== '' ? first : 'Untitled';
}

export const NOTE_SORT_KEYS = [
  ['name_asc', 'File name (A to Z)'],
  ['name_desc', 'File name (Z to A)'],
  ['modified_desc', 'Modified time (new to old)'],
  ['modified_asc', 'Modified time (old to new)'],
  ['created_desc', 'Created time (new to old)'],
  ['created_asc', 'Created time (old to new)'],
] as const;

export type NoteSortKey = (typeof NOTE_SORT_KEYS)[number][0];

export const DEFAULT_SORT: NoteSortKey = 'modified_desc';

export function isSortKey(value: unknown): value is NoteSortKey {
  return NOTE_SORT_KEYS.some(([k]) => k === value);
}

const nameKey = (n: ListedNote) => noteDisplayTitle({ title: n.title.trim(), content: n.content, preview: n.preview }).toLowerCase();
const textOrder = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

const COMPARE: Record<NoteSortKey, (a: ListedNote, b: ListedNote) => number> = {
  name_asc: (a, b) => nameKey(a).localeCompare(nameKey(b)),
  name_desc: (a, b) => nameKey(b).localeCompare(nameKey(a)),
  modified_desc: (a, b) => textOrder(b.updated_at, a.updated_at),
  modified_asc: (a, b) => textOrder(a.updated_at, b.updated_at),
  created_desc: (a, b) => textOrder(b.created_at, a.created_at),
  created_asc: (a, b) => textOrder(a.created_at, b.created_at),
};

const pinnedFirst = (a: ListedNote, b: ListedNote) => Number(b.pinned === 1) - Number(a.pinned === 1);
const orderOf = (key: NoteSortKey) => (a: ListedNote, b: ListedNote) => pinnedFirst(a, b) || COMPARE[key](a, b);

const inOrder = <T extends ListedNote>(notes: readonly T[], order: (a: T, b: T) => number): boolean => {
  for (let i = 1; i < notes.length; i++) if (order(notes[i - 1], notes[i]) > 0) return false;
  return true;
};

/** A sorted copy; pinned notes first, each group in the chosen order (ties keep their order). */
export function sortNotes<T extends ListedNote>(notes: readonly T[], key: NoteSortKey): T[] {
  const order = orderOf(key);
  // The list usually comes in the order shown: a look through it is all it takes.
  return inOrder(notes, order) ? [...notes] : [...notes].sort(order);
}

/** Notes sorted by `sortNotes`, with what they were sorted from. */
export interface SortedNotes<T extends ListedNote> {
  from: readonly T[];
  key: NoteSortKey;
  sorted: T[];
}

/**
 * `notes` sorted as `sortNotes` does. When they are the notes `prev` was sorted from with more
 * after them (a list that comes in slices), only the new ones are sorted and merged in.
 */
export function sortNotesOnto<T extends ListedNote>(prev: SortedNotes<T> | null, notes: readonly T[], key: NoteSortKey): SortedNotes<T> {
  const head = prev && prev.key === key && prev.from.length <= notes.length ? prev.from : null;
  if (!prev || head === null || !head.every((n, i) => n === notes[i])) return { from: notes, key, sorted: sortNotes(notes, key) };
  if (head.length === notes.length) return { from: notes, key, sorted: prev.sorted };
  const order = orderOf(key);
  const tail = sortNotes(notes.slice(head.length), key);
  const old = prev.sorted;
  const out: T[] = new Array<T>(old.length + tail.length);
  let i = 0;
  let j = 0;
  let k = 0;
  // On a tie the note listed earlier stays first, as in a sort of the whole list.
  while (i < old.length && j < tail.length) out[k++] = order(tail[j], old[i]) < 0 ? tail[j++] : old[i++];
  while (i < old.length) out[k++] = old[i++];
  while (j < tail.length) out[k++] = tail[j++];
  return { from: notes, key, sorted: out };
}

/** Notes whose title or content holds the search text, ignoring case; a blank search keeps all. */
export function filterNotes(notes: readonly Note[], search: string): Note[] {
  if (search.trim() === '') return [...notes];
  const needle = search.toLowerCase();
  return notes.filter((n) => n.title.toLowerCase().includes(needle) || n.content.toLowerCase().includes(needle));
}

// ---- folders ----

export interface FolderNode<T extends ListedNote = Note> {
  path: string;
  name: string;
  children: Map<string, FolderNode<T>>;
  notes: T[];
}

export interface FolderTree<T extends ListedNote = Note> {
  root: FolderNode<T>;
  unfiled: T[];
}

export const folderSegments = (path: string): string[] =>
  path
    .split('/')
    .map((s) => s.trim())
    .filter((s) => s !== '');

const newNode = <T extends ListedNote>(path: string, name: string): FolderNode<T> => ({ path, name, children: new Map(), notes: [] });

/** Files each note (in the given order) under its folder path; notes without one are unfiled. */
export function buildFolderTree<T extends ListedNote>(notes: readonly T[], folderOf: (id: string) => string | undefined): FolderTree<T> {
  const root = newNode<T>('', '');
  const unfiled: T[] = [];
  for (const note of notes) {
    const folder = folderOf(note.id);
    if (folder === undefined) {
      unfiled.push(note);
      continue;
    }
    const segments = folderSegments(folder.trim());
    if (segments.length === 0) {
      unfiled.push(note);
      continue;
    }
    let node = root;
    for (const seg of segments) {
      let child = node.children.get(seg);
      if (!child) node.children.set(seg, (child = newNode<T>(node.path === '' ? seg : `${node.path}/${seg}`, seg)));
      node = child;
    }
    node.notes.push(note);
  }
  return { root, unfiled };
}

export const byName = <T extends ListedNote>(a: FolderNode<T>, b: FolderNode<T>) => a.name.localeCompare(b.name);

/** Every folder path of the tree, parents before children. */
export function allFolderPaths<T extends ListedNote>(node: FolderNode<T>): string[] {
  const out: string[] = [];
  for (const child of [...node.children.values()].sort(byName)) out.push(child.path, ...allFolderPaths(child));
  return out;
}

export type TreeRow<T extends ListedNote = Note> =
  | { kind: 'folder'; node: FolderNode<T>; depth: number; count: number; expanded: boolean }
  | { kind: 'note'; note: T; depth: number };

/** The tree as the rows on screen: folders by name, then the notes filed there; then the unfiled notes. */
export function treeRows<T extends ListedNote>(tree: FolderTree<T>, expanded: ReadonlySet<string>): TreeRow<T>[] {
  const rows: TreeRow<T>[] = [];
  const walk = (node: FolderNode<T>, depth: number) => {
    for (const child of [...node.children.values()].sort(byName)) {
      const open = expanded.has(child.path);
      rows.push({ kind: 'folder', node: child, depth, count: child.children.size + child.notes.length, expanded: open });
      if (open) {
        walk(child, depth + 1);
        for (const note of child.notes) rows.push({ kind: 'note', note, depth: depth + 1 });
      }
    }
  };
  walk(tree.root, 0);
  for (const note of tree.unfiled) rows.push({ kind: 'note', note, depth: 0 });
  return rows;
}

/** A folder name as typed: trimmed, and a "/" can't start a subfolder. Empty when nothing is left. */
export function cleanFolderName(typed: string): string {
  return typed.trim().replace(/\//g, ' ').trim();
}

/** The path itself and each of its ancestors, shortest first. */
export function pathPrefixes(path: string): string[] {
  const segs = folderSegments(path);
  return segs.map((_, i) => segs.slice(0, i + 1).join('/'));
}

// ---- counts and outline ----

export interface NoteCounts {
  words: number;
  chars: number;
  minutes: number;
}

export function noteCounts(content: string): NoteCounts {
  const words = content
    .trim()
    .split(/\s+/)
    .filter((w) => w !== '').length;
  const minutes = words === 0 ? 0 : Math.max(1, Math.floor(words / 200 + 0.5));
  return { words, chars: content.length, minutes };
}

export interface Heading {
  level: number;
  text: string;
  line: number;
}

export function outlineOf(content: string): Heading[] {
  const out: Heading[] = [];
  content.split('\n').forEach((line, i) => {
    const m = /^(#{1,6})\s+(.+)$/.exec(line);
    if (m) out.push({ level: m[1].length, text: m[2].trim(), line: i });
  });
  return out;
}

// ---- copy ----

const BOLD = /\*\*([^*]+)\*\*/g;
const ITALIC = /\*([^*]+)\*/g;
const CODE = /`([^`]+)`/g;
const IMAGE = /!\[[^\]]*\]\([^)]+\)/g;
const LINK = /\[([^\]]+)\]\(([^)]+)\)/g;

export function markdownToText(md: string): string {
  return md
    .replace(/^#+\s+/gm, '')
    .replace(BOLD, '$1')
    .replace(ITALIC, '$1')
    .replace(CODE, '$1')
    .replace(IMAGE, '')
    .replace(LINK, '$1')
    .replace(/^>\s+/gm, '')
    .replace(/^-\s+/gm, '• ');
}

export function escapeHtml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

/** A light HTML form of the note; the note's own text is escaped, so markup in it stays text. */
export function markdownToHtml(md: string): string {
  const html = escapeHtml(md)
    .replace(/^### (.*)$/gm, '<h3>$1</h3>')
    .replace(/^## (.*)$/gm, '<h2>$1</h2>')
    .replace(/^# (.*)$/gm, '<h1>$1</h1>')
    .replace(BOLD, '<strong>$1</strong>')
    .replace(ITALIC, '<em>$1</em>')
    .replace(CODE, '<code>$1</code>')
    .replace(LINK, '<a href="$2">$1</a>');
  return html
    .split(/\n\n+/)
    .map((block) => (block.startsWith('<') ? block : `<p>${block}</p>`))
    .join('\n');
}

export type CopyFormat = 'markdown' | 'text' | 'html';

export function copyText(content: string, format: CopyFormat): string {
  if (format === 'text') return markdownToText(content);
  if (format === 'html') return markdownToHtml(content);
  return content;
}

// Tags, wiki links and the links a rendered note may carry belong with the Markdown renderer.
export { attachmentMarkdown, decorate, resolveAttachmentUrl, safeUrl, wikiTarget, type TextPiece } from '../../components/markdown/markdownText';

// ---- checkboxes ----

/** The texts of the open checkboxes of "-" or "*" list items that start a line. */
export function openCheckboxes(content: string): string[] {
  return [...content.matchAll(/^[-*]\s*\[\s\]\s*(.+)$/gm)].map((m) => m[1]);
}

export function createdTasksTitle(n: number, project: string): string {
  return `Created ${n} ${n === 1 ? 'task' : 'tasks'} in ${project}`;
}

// ---- the graph ----

/**
 * The most notes the graph shows: a few hundred dots and labels are as many as a pane can show
 * apart, and the layout's every step weighs each pair of them.
 */
export const GRAPH_LIMIT = 150;

/** A note's row in the notes' list, among the folders' rows. */
export const noteRowKey = (id: string) => `n:${id}`;

/** Whether two answers hold the same notes, titles and links. */
export const sameGraph = (a: NotesGraph, b: NotesGraph) =>
  a.total === b.total &&
  a.nodes.length === b.nodes.length &&
  a.edges.length === b.edges.length &&
  a.nodes.every((n, i) => n.id === b.nodes[i].id && n.title === b.nodes[i].title) &&
  a.edges.every((e, i) => e.source === b.edges[i].source && e.target === b.edges[i].target);

const count = (n: number) => n.toLocaleString('en-US');

/** What the graph says of the notes it leaves out; nothing when it shows them all. */
export function graphCaption(graph: NotesGraph, center: string | null): string | null {
  const total = graph.total ?? graph.nodes.length;
  const left = total - graph.nodes.length;
  if (left <= 0) return null;
  if (center === null) return `The ${count(graph.nodes.length)} most linked of ${count(total)} notes; ${count(left)} left out.`;
  const linked = graph.nodes.length - 1;
  return `This note and ${count(linked)} linked ${linked === 1 ? 'note' : 'notes'}; ${count(left)} of ${count(total)} notes left out.`;
}
