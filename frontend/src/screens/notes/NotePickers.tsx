import * as Popover from '@radix-ui/react-popover';
import {
  Book,
  Bookmark,
  Brain,
  Briefcase,
  Bug,
  Calendar,
  ChartBar,
  Check,
  ChevronDown,
  ChevronRight,
  Code,
  Coffee,
  File,
  Flame,
  Folder,
  Gift,
  Globe,
  GraduationCap,
  Heart,
  Lightbulb,
  Lock,
  MessageCircle,
  Music,
  Notebook,
  Palette,
  Pin,
  Plane,
  Rocket,
  ShoppingCart,
  SmilePlus,
  Star,
  Tag,
  Target,
  Wrench,
  type LucideIcon,
} from 'lucide-react';
import { useId, useMemo, useState } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';
import { Button } from '../../components/ui';
import { PopoverPanel } from '../../components/ui/PopoverPanel';
import { setNoteMeta, useAllNoteMeta, useNoteMeta } from './noteMeta';
import { cleanFolderName, folderSegments, pathPrefixes } from './notesModel';

export const NOTE_ICONS: readonly [string, string, LucideIcon][] = [
  ['file', 'Note', File],
  ['notebook', 'Notebook', Notebook],
  ['pin', 'Pin', Pin],
  ['star', 'Star', Star],
  ['brain', 'Brain', Brain],
  ['lightbulb', 'Idea', Lightbulb],
  ['check', 'Done', Check],
  ['target', 'Goal', Target],
  ['flame', 'Hot', Flame],
  ['rocket', 'Launch', Rocket],
  ['chart', 'Stats', ChartBar],
  ['book', 'Book', Book],
  ['bug', 'Bug', Bug],
  ['palette', 'Design', Palette],
  ['lock', 'Private', Lock],
  ['coffee', 'Break', Coffee],
  ['bookmark', 'Bookmark', Bookmark],
  ['heart', 'Favorite', Heart],
  ['chat', 'Chat', MessageCircle],
  ['calendar', 'Calendar', Calendar],
  ['code', 'Code', Code],
  ['briefcase', 'Work', Briefcase],
  ['grad', 'Learning', GraduationCap],
  ['music', 'Music', Music],
  ['plane', 'Travel', Plane],
  ['cart', 'Shopping', ShoppingCart],
  ['gift', 'Gift', Gift],
  ['globe', 'Web', Globe],
  ['wrench', 'Tools', Wrench],
  ['tag', 'Tag', Tag],
];

export function iconOf(id: string | undefined): LucideIcon | null {
  return NOTE_ICONS.find(([key]) => key === id)?.[2] ?? null;
}

export function NoteIconPicker({ noteId }: { noteId: string }) {
  const meta = useNoteMeta(noteId);
  const [open, setOpen] = useState(false);
  const headingId = useId();
  const Current = iconOf(meta.icon);
  const choose = (icon: string) => {
    setNoteMeta(noteId, { icon });
    setOpen(false);
  };
  return (
    <Popover.Root open={open} onOpenChange={setOpen}>
      <Popover.Trigger asChild>
        <Button variant="ghost" size="sm" iconOnly aria-label="Note icon" title="Set note icon">
          {Current ? <Current className="h-4 w-4 text-accent" /> : <SmilePlus className="h-4 w-4" />}
        </Button>
      </Popover.Trigger>
      <PopoverPanel align="start" labelledBy={headingId}>
        <p id={headingId} className="mb-2 text-xs font-medium text-text-dim">
          Pick an icon
        </p>
        <div className="grid grid-cols-8 gap-1">
          {NOTE_ICONS.map(([id, label, Icon]) => (
            <button
              key={id}
              type="button"
              title={label}
              onClick={() => choose(id)}
              className={cn('flex h-7 w-7 items-center justify-center rounded-md hover:bg-bg-card', meta.icon === id && 'ring-2 ring-accent')}
            >
              <Icon className="h-4 w-4" />
            </button>
          ))}
        </div>
        {Current && (
          <Button variant="ghost" size="sm" className="mt-2" onClick={() => choose('')}>
            Remove icon
          </Button>
        )}
      </PopoverPanel>
    </Popover.Root>
  );
}

interface PickerFolder {
  path: string;
  name: string;
  children: PickerFolder[];
}

/** Every folder named in any note's metadata, as a tree sorted by name. */
export function pickerFolders(folders: Iterable<string>): PickerFolder[] {
  const root: PickerFolder = { path: '', name: '', children: [] };
  for (const folder of [...new Set(folders)].sort()) {
    let node = root;
    for (const seg of folderSegments(folder)) {
      let child = node.children.find((c) => c.name === seg);
      if (!child) node.children.push((child = { path: node.path === '' ? seg : `${node.path}/${seg}`, name: seg, children: [] }));
      node = child;
    }
  }
  const sortDeep = (n: PickerFolder) => {
    n.children.sort((a, b) => a.name.localeCompare(b.name));
    n.children.forEach(sortDeep);
  };
  sortDeep(root);
  return root.children;
}

export function FolderPicker({ noteId }: { noteId: string }) {
  const all = useAllNoteMeta();
  const current = (all[noteId]?.folder ?? '').trim();
  const [open, setOpen] = useState(false);
  const headingId = useId();
  const [expanded, setExpanded] = useState<Set<string>>(new Set());
  const [naming, setNaming] = useState(false);
  const [name, setName] = useState('');
  const folders = useMemo(
    () => pickerFolders(Object.values(all).flatMap((m) => (m.folder && m.folder.trim() !== '' ? [m.folder.trim()] : []))),
    [all],
  );
  const segments = folderSegments(current);

  const onOpenChange = (next: boolean) => {
    setOpen(next);
    if (next) setExpanded((prev) => new Set([...prev, ...pathPrefixes(current).slice(0, -1)]));
    else {
      setNaming(false);
      setName('');
    }
  };
  const choose = (folder: string) => {
    setNoteMeta(noteId, { folder });
    onOpenChange(false);
  };
  const createTyped = () => {
    const clean = cleanFolderName(name);
    if (clean !== '') choose(clean);
  };

  const rows: { folder: PickerFolder; depth: number }[] = [];
  const walk = (list: PickerFolder[], depth: number) => {
    for (const f of list) {
      rows.push({ folder: f, depth });
      if (expanded.has(f.path)) walk(f.children, depth + 1);
    }
  };
  walk(folders, 0);

  return (
    <Popover.Root open={open} onOpenChange={onOpenChange}>
      <Popover.Trigger asChild>
        <Button variant="ghost" size="sm" title={current ? `Folder: ${current}` : 'Add to folder'} data-testid="folder-picker">
          <Folder className="h-4 w-4" />
          <span className="max-w-[8rem] truncate">{segments.length > 0 ? segments[segments.length - 1] : 'No folder'}</span>
        </Button>
      </Popover.Trigger>
      <PopoverPanel align="start" labelledBy={headingId} className="w-64">
        <p id={headingId} className="mb-2 text-xs font-medium text-text-dim">
          Folder
        </p>
        <div className="max-h-64 overflow-y-auto">
          <button
            type="button"
            onClick={() => choose('')}
            className={cn('flex w-full rounded-md px-2 py-1 text-left hover:bg-bg-card', current === '' && 'bg-accent/15 text-accent')}
          >
            No folder
          </button>
          {rows.map(({ folder, depth }) => (
            <div
              key={folder.path}
              className={cn('flex items-center rounded-md hover:bg-bg-card', folder.path === segments.join('/') && 'bg-accent/15 text-accent')}
              style={{ paddingLeft: 4 + 14 * depth }}
            >
              <button
                type="button"
                aria-label={expanded.has(folder.path) ? `Collapse ${folder.name}` : `Expand ${folder.name}`}
                className={cn('flex h-6 w-5 items-center justify-center', folder.children.length === 0 && 'invisible')}
                onClick={() =>
                  setExpanded((prev) => {
                    const next = new Set(prev);
                    if (next.has(folder.path)) next.delete(folder.path);
                    else next.add(folder.path);
                    return next;
                  })
                }
              >
                {expanded.has(folder.path) ? <ChevronDown className="h-3 w-3" /> : <ChevronRight className="h-3 w-3" />}
              </button>
              <button type="button" className="flex-1 truncate py-1 text-left" onClick={() => choose(folder.path)}>
                {folder.name}
              </button>
            </div>
          ))}
          {folders.length === 0 && <p className="px-2 py-1 text-text-faint">No folders yet.</p>}
        </div>
        <div className="mt-2 border-t border-line pt-2">
          {naming ? (
            <div className="flex gap-1">
              <input
                dir="auto"
                autoFocus
                aria-label="New folder name"
                placeholder="New folder name"
                value={name}
                onChange={(e) => setName(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === 'Enter') createTyped();
                  if (e.key === 'Escape') {
                    e.stopPropagation();
                    setNaming(false);
                  }
                }}
                className="h-7 min-w-0 flex-1 rounded-md bg-bg-card px-2 text-sm outline-none"
              />
              <Button size="sm" variant="primary" disabled={cleanFolderName(name) === ''} onClick={createTyped}>
                Set
              </Button>
            </div>
          ) : (
            <Button variant="ghost" size="sm" onClick={() => setNaming(true)}>
              New folder…
            </Button>
          )}
        </div>
      </PopoverPanel>
    </Popover.Root>
  );
}
