import { FileText, Search } from 'lucide-react';
import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { Modal } from '../ui/Dialog';
import { api } from '../../api/client';
import { mergeClassNames as cn } from '../../api/classNames';
import { useProjectsStore } from '../../stores/projectsStore';
import { ColorDot } from '../ui/ColorDot';
import { createLatestSearch, highlightedIndex, moveSelection, NO_RESULTS, noteResultTitle, searchEntries, type SearchEntry, type SearchResults } from './paletteModel';
import { ignored } from '../../api/ignored';
import { statusLabel } from '../tasks/format';

const LIMIT = 50;

const STATUS_COLOUR: Record<string, string> = {
  done: 'var(--prio-p3)',
  in_progress: 'var(--prio-p2)',
};

export interface SearchDialogProps {
  open: boolean;
  onClose: () => void;
  onPick: (entry: SearchEntry) => void;
}

/** Ctrl+F: tasks and notes found by the back end's full-text search as the user types. */
export function SearchDialog({ open, onClose, onPick }: SearchDialogProps) {
  const [query, setQuery] = useState('');
  const [results, setResults] = useState<SearchResults>(NO_RESULTS);
  const [index, setIndex] = useState(0);
  const input = useRef<HTMLInputElement>(null);
  const projectsById = useProjectsStore((s) => s.byId);

  const search = useMemo(
    () =>
      createLatestSearch(
        { searchTasks: (q) => api.searchTasks(q, LIMIT), searchNotes: (q) => api.searchNotes(q, LIMIT) },
        (r) => {
          setResults(r);
          setIndex(0);
        },
      ),
    [],
  );

  useEffect(() => {
    if (!open) return;
    search.cancel();
    setQuery('');
    setResults(NO_RESULTS);
    setIndex(0);
    const projects = useProjectsStore.getState();
    projects.ensureLoaded().catch(ignored('shell', 'results show without project names until they load'));
    const timer = window.setTimeout(() => input.current?.focus(), 50);
    return () => {
      window.clearTimeout(timer);
      search.cancel();
    };
  }, [open, search]);

  const entries = useMemo(() => searchEntries(results), [results]);
  const selected = highlightedIndex(index, entries.length);

  const pick = (entry: SearchEntry) => {
    onPick(entry);
    onClose();
  };

  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      setIndex((i) => moveSelection(i, e.key, entries.length));
    } else if (e.key === 'Enter') {
      e.preventDefault();
      if (selected >= 0) pick(entries[selected]);
    }
  };

  const row = (entry: SearchEntry, at: number, body: ReactNode, key: string) => (
    <button
      key={key}
      id={`search-result-${at}`}
      type="button"
      tabIndex={-1}
      role="option"
      aria-selected={at === selected}
      data-result={entry.kind}
      data-id={entry.kind === 'task' ? entry.task.id : entry.note.id}
      onPointerEnter={() => setIndex(at)}
      onClick={() => pick(entry)}
      className={cn('flex h-9 w-full items-center gap-3 rounded-lg px-3 text-left text-sm', at === selected && 'bg-bg-card')}
    >
      {body}
    </button>
  );

  const taskCount = results.tasks.length;

  return (
    <Modal
      open={open}
      onOpenChange={(o) => !o && onClose()}
      title="Search"
      hideTitle
      testId="search-dialog"
      onOpenAutoFocus={(e) => e.preventDefault()}
      className="top-[12%] w-[560px] max-w-[90vw] translate-y-0 overflow-hidden p-0"
    >
      <div className="flex h-12 items-center gap-3 border-b border-line px-4">
        <Search className="h-4 w-4 shrink-0 text-text-faint" aria-hidden="true" />
        <input
          ref={input}
          dir="auto"
          value={query}
          onChange={(e) => {
            setQuery(e.target.value);
            void search.run(e.target.value);
          }}
          onKeyDown={onKeyDown}
          placeholder="Search tasks and notes…"
          aria-label="Search"
          role="combobox"
          aria-expanded="true"
          aria-autocomplete="list"
          aria-controls="search-results"
          aria-activedescendant={selected >= 0 ? `search-result-${selected}` : undefined}
          className="h-full min-w-0 flex-1 bg-transparent text-base text-text outline-none placeholder:text-text-faint"
        />
        <span className="shrink-0 text-xs text-text-faint">↑↓ ↵</span>
      </div>
      <div id="search-results" className="max-h-[60vh] overflow-y-auto p-2" role="listbox" aria-label="Results">
        {entries.length === 0 && (
          <p className="px-3 py-6 text-center text-sm text-text-faint">
            {query.trim() === '' ? 'Type to search across tasks and notes.' : 'No matches.'}
          </p>
        )}
        {taskCount > 0 && <Heading>Tasks</Heading>}
        {results.tasks.map((task, i) => {
          const project = projectsById[task.project_id];
          return row(
            { kind: 'task', task },
            i,
            <>
              {project && <ColorDot color={project.color} size={8} />}
              <span className="min-w-0 flex-1 truncate" dir="auto">{task.title}</span>
              <span className="shrink-0 truncate text-xs text-text-faint">{project?.name ?? ''}</span>
              <span
                className="shrink-0 rounded border border-line px-1.5 py-0.5 text-[10px]"
                style={{ color: STATUS_COLOUR[task.status] ?? 'var(--text-faint)' }}
                data-testid="status-chip"
              >
                {statusLabel(task.status)}
              </span>
            </>,
            `t:${task.id}`,
          );
        })}
        {results.notes.length > 0 && <Heading>Notes</Heading>}
        {results.notes.map((note, i) =>
          row(
            { kind: 'note', note },
            taskCount + i,
            <>
              <FileText className="h-4 w-4 shrink-0 text-text-faint" aria-hidden="true" />
              <span className="min-w-0 flex-1 truncate" dir="auto">{noteResultTitle(note)}</span>
              <span className="shrink-0 truncate text-xs text-text-faint">
                {note.project_id ? (projectsById[note.project_id]?.name ?? '') : ''}
              </span>
            </>,
            `n:${note.id}`,
          ),
        )}
      </div>
    </Modal>
  );
}

function Heading({ children }: { children: string }) {
  return <p className="px-3 pb-1 pt-2 text-[10px] font-medium uppercase tracking-wider text-text-faint">{children}</p>;
}
