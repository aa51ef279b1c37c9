import {
  Archive,
  BarChart3,
  Bell,
  Bot,
  CalendarDays,
  CalendarRange,
  FolderKanban,
  FileText,
  ClipboardPaste,
  Coffee,
  Cpu,
  Flame,
  KanbanSquare,
  KeyRound,
  LayoutGrid,
  MessageSquare,
  NotebookPen,
  Plus,
  RefreshCw,
  Repeat,
  Settings,
  Sparkles,
  Sun,
  Wand2,
  Zap,
  type LucideIcon,
} from 'lucide-react';
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { Modal } from '../ui/Dialog';
import { api } from '../../api/client';
import { mergeClassNames as cn } from '../../api/classNames';
import { enterCompactMode } from '../../lib/compactMode';
import { requestOpenNote, requestOpenProject, type ScreenKind } from '../../lib/nav';
import { useProjectsStore } from '../../stores/projectsStore';
import { useTasksStore } from '../../stores/tasksStore';
import { useTimerStore } from '../../stores/timerStore';
import { firstOpenTaskToday } from '../jolt/startJolt';
import {
  createLatestSearch,
  filterPalette,
  groupBySection,
  highlightedIndex,
  moveSelection,
  noteEntries,
  PALETTE_ENTRIES,
  projectEntries,
  type PaletteEntry,
} from './paletteModel';
import { APP_KEYS, formatAccelerator } from '../../lib/keyNames';
import { ignored, ignoreFailure } from '../../api/ignored';

/** How many notes the palette shows for a query. */
const NOTE_RESULTS = 20;

const ICONS: Record<string, LucideIcon> = {
  'nav.dashboard': LayoutGrid,
  'nav.archived': Archive,
  'nav.planner': CalendarRange,
  'nav.today': Sun,
  'nav.upcoming': CalendarDays,
  'nav.board': KanbanSquare,
  'nav.reports': BarChart3,
  'nav.notes': NotebookPen,
  'nav.habits': Flame,
  'nav.recurring': Repeat,
  'nav.skills': Wand2,
  'nav.copilot': Bot,
  'nav.inbox': Bell,
  'nav.keychain': KeyRound,
  'nav.coffee': Coffee,
  'nav.system': Cpu,
  'nav.settings': Settings,
  'create.task': Plus,
  'action.chat': MessageSquare,
  'action.jolt_first': Zap,
  'action.prioritize': Sparkles,
  'action.show_capture': ClipboardPaste,
  'action.reload_tasks': RefreshCw,
};

export interface CommandPaletteProps {
  open: boolean;
  onClose: () => void;
  onNavigate: (kind: ScreenKind) => void;
  onQuickAdd: () => void;
  onOpenChat: () => void;
}

/** Ctrl+Shift+P: every screen and a few actions, filtered as the user types. */
export function CommandPalette({ open, onClose, onNavigate, onQuickAdd, onOpenChat }: CommandPaletteProps) {
  const [query, setQuery] = useState('');
  const [index, setIndex] = useState(0);
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!open) return;
    setQuery('');
    setIndex(0);
    const timer = window.setTimeout(() => input.current?.focus(), 50);
    return () => window.clearTimeout(timer);
  }, [open]);

  // Besides the fixed items: every project, and the notes a search finds for what is typed.
  const projects = useProjectsStore((s) => s.projects);
  const [notes, setNotes] = useState<PaletteEntry[]>([]);
  const noteSearch = useMemo(
    () =>
      createLatestSearch({ searchTasks: async () => [], searchNotes: (q) => api.searchNotes(q, NOTE_RESULTS) }, (r) => setNotes(noteEntries(r.notes))),
    [],
  );
  useEffect(() => {
    if (!open) {
      noteSearch.cancel();
      return;
    }
    noteSearch.run(query).catch(ignored('shell', 'the palette shows no notes for this query'));
  }, [open, query, noteSearch]);
  const items = useMemo(() => [...PALETTE_ENTRIES, ...projectEntries(projects)], [projects]);
  const shown = useMemo(() => [...filterPalette(items, query), ...(query.trim() === '' ? [] : notes)], [items, query, notes]);
  const groups = useMemo(() => groupBySection(shown), [shown]);
  const highlighted = highlightedIndex(index, shown.length);

  const run = async (item: PaletteEntry) => {
    if (item.kind) onNavigate(item.kind);
    else if (item.projectId) requestOpenProject(item.projectId);
    else if (item.note) requestOpenNote(item.note);
    else if (item.id === 'create.task') onQuickAdd();
    else if (item.id === 'action.chat') onOpenChat();
    else if (item.id === 'action.jolt_first') {
      try {
        const task = await firstOpenTaskToday();
        if (task) {
          await useTimerStore.getState().start(task.id, 'count_up', task);
          await enterCompactMode().catch(ignored('shell', 'the window stays in its full layout'));
        }
      } catch (e) {
        ignoreFailure('shell', 'the timer store reports a refused start itself', e);
      }
    } else if (item.id === 'action.prioritize') {
      // Closed first: the answer is reviewed on the Today screen, not here.
      onClose();
      await api.aiPrioritizeToday().catch(ignored('shell', 'the day keeps its order'));
      return;
    } else if (item.id === 'action.show_capture') await api.showCapture().catch(ignored('shell', 'the capture popover stays hidden'));
    else if (item.id === 'action.reload_tasks') await useTasksStore.getState().reload().catch(ignored('shell', 'the list stays as it was'));
    onClose();
  };

  // The highlighted item stays in view as the arrows move through a long list.
  const listRef = useRef<HTMLDivElement | null>(null);
  useEffect(() => {
    listRef.current?.querySelector(`#palette-item-${highlighted}`)?.scrollIntoView?.({ block: 'nearest' });
  }, [highlighted]);

  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      setIndex((i) => moveSelection(highlightedIndex(i, shown.length), e.key, shown.length));
    } else if (e.key === 'Enter') {
      e.preventDefault();
      if (highlighted >= 0) void run(shown[highlighted]);
    }
  };

  return (
    <Modal
      open={open}
      onOpenChange={(o) => !o && onClose()}
      title="Command palette"
      hideTitle
      testId="command-palette"
      onOpenAutoFocus={(e) => e.preventDefault()}
      className="top-[12%] w-[560px] translate-y-0 overflow-hidden p-0"
    >
      <input
        dir="auto"
        ref={input}
        value={query}
        onChange={(e) => {
          setQuery(e.target.value);
          setIndex(0);
        }}
        onKeyDown={onKeyDown}
        placeholder={`Type a command…  ${formatAccelerator(APP_KEYS.palette)}`}
        aria-label="Command"
        // The focus stays in the field; the highlighted item is the one a screen reader hears.
        role="combobox"
        aria-expanded="true"
        aria-autocomplete="list"
        aria-controls="palette-items"
        aria-activedescendant={highlighted >= 0 ? `palette-item-${highlighted}` : undefined}
        className="h-12 w-full border-b border-line bg-transparent px-4 text-base text-text outline-none placeholder:text-text-faint"
      />
      <div ref={listRef} id="palette-items" className="max-h-[60vh] overflow-y-auto p-2" role="listbox" aria-label="Commands">
        {shown.length === 0 ? (
          <p className="px-3 py-6 text-center text-sm text-text-faint">No matches.</p>
        ) : (
          groups.map((group) => (
            <div key={group.section} role="group" aria-label={group.section} className="mb-1">
              <p aria-hidden="true" className="px-3 pb-1 pt-2 text-[10px] font-medium uppercase tracking-wider text-text-faint">
                {group.section}
              </p>
              {group.items.map((item) => {
                const at = shown.indexOf(item);
                const Icon = ICONS[item.id] ?? (item.projectId ? FolderKanban : item.note ? FileText : Sparkles);
                return (
                  <button
                    key={item.id}
                    id={`palette-item-${at}`}
                    type="button"
                    tabIndex={-1}
                    role="option"
                    aria-selected={at === highlighted}
                    data-item={item.id}
                    onPointerEnter={() => setIndex(at)}
                    onClick={() => void run(item)}
                    className={cn(
                      'flex h-9 w-full items-center gap-3 rounded-lg px-3 text-left text-sm',
                      at === highlighted ? 'bg-bg-card text-text' : 'text-text-dim',
                    )}
                  >
                    <Icon className="h-4 w-4 shrink-0" aria-hidden="true" />
                    <span className="min-w-0 flex-1 truncate" dir="auto">{item.label}</span>
                    {item.hint && <span className="shrink-0 text-xs text-text-faint">{item.hint}</span>}
                  </button>
                );
              })}
            </div>
          ))
        )}
      </div>
    </Modal>
  );
}
