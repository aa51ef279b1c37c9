import { parseISO } from 'date-fns';
import { BookOpen, ChevronDown, ChevronRight, Copy, History, ListChecks, ListTodo, Network, Pin, Sparkles, Trash2, X } from 'lucide-react';
import { useState, type ReactNode, type RefObject } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';
import type { Note, NoteSummary } from '../../api/types';
import { ASK_AI_CLEAR_EDGE } from '../../components/copilot/askAiClearance';
import { MarkdownEditor, type MarkdownEditorHandle } from '../../components/markdown/MarkdownEditor';
import { Button, ReadFailed } from '../../components/ui';
import { shortDayTime } from '../../lib/localDates';
import { useNotesStore, type NoteWork } from '../../stores/notesStore';
import { NoteMenu } from './NoteMenu';
import { FolderPicker, NoteIconPicker } from './NotePickers';
import type { CopyFormat, Heading } from './notesModel';

export type ViewMode = 'edit' | 'split' | 'preview';

/** Whether the backlinks and the outline are open (the outline is at first). */
export function usePanelsOpen() {
  const [backlinksOpen, setBacklinksOpen] = useState(false);
  const [outlineOpen, setOutlineOpen] = useState(true);
  return { backlinksOpen, setBacklinksOpen, outlineOpen, setOutlineOpen };
}
type PanelsOpen = ReturnType<typeof usePanelsOpen>;

/** Renders a note's Markdown: the text, what shows when it is empty, and classes of its own. */
export type Rendered = (text: string, empty: string, className?: string) => ReactNode;

/** With no note selected: the graph of the notes when asked for, else what the list holds. */
export function NoNoteSelected({ graphShown, graphView, onCloseGraph, loaded, readFailure, listed, activeTag }: {
  graphShown: boolean;
  graphView: ReactNode;
  onCloseGraph: () => void;
  loaded: boolean;
  /** Why the notes could not be read: said instead of an empty list. */
  readFailure: string | null;
  listed: number;
  activeTag: string | null;
}) {
  if (graphShown)
    return (
      <div className="flex min-h-0 flex-1 flex-col gap-3 p-4">
        <div className="flex items-center gap-2">
          <h2 className="flex-1 text-lg font-semibold">Notes graph</h2>
          <Button variant="ghost" size="sm" iconOnly title="Close graph" onClick={onCloseGraph}>
            <X className="h-4 w-4" />
          </Button>
        </div>
        <div className="flex min-h-0 flex-1 items-start justify-center overflow-auto">{graphView}</div>
      </div>
    );
  if (readFailure !== null)
    return (
      <div className="flex flex-1 items-start justify-center p-6">
        <ReadFailed what="The notes" message={readFailure} onRetry={() => useNotesStore.getState().reload()} />
      </div>
    );
  return (
    <div className="flex flex-1 items-center justify-center text-sm text-text-faint" data-testid="notes-none">
      {!loaded
        ? 'Loading notes…'
        : listed > 0
          ? 'Select a note or create a new one.'
          : activeTag
            ? 'No notes with this tag.'
            : 'No notes yet. Create one to start writing.'}
    </div>
  );
}

export interface NoteHeaderActions {
  setTitle: (title: string) => void;
  setMode: (mode: ViewMode) => void;
  toggleReader: () => void;
  toggleGraph: () => void;
  copyAs: (format: CopyFormat) => void;
  summarize: () => void;
  extractActions: () => void;
  extractCheckboxes: () => void;
  togglePin: () => void;
  openVersions: () => void;
  askDelete: () => void;
}

/** The open note's header: its icon, folder and title, the view's modes and the note's tools. */
export function NoteHeader({ selected, title, titleRef, mode, reader, graphShown, actions }: {
  selected: NoteSummary;
  title: string;
  titleRef: RefObject<HTMLInputElement | null>;
  mode: ViewMode;
  reader: boolean;
  graphShown: boolean;
  actions: NoteHeaderActions;
}) {
  const pinned = selected.pinned === 1;
  return (
    <header className="flex flex-wrap items-center gap-1 border-b border-line px-3 py-2">
      <NoteIconPicker noteId={selected.id} />
      <FolderPicker noteId={selected.id} />
      <input
        ref={titleRef}
        dir="auto"
        value={title}
        onChange={(e) => actions.setTitle(e.target.value)}
        placeholder="Note title"
        aria-label="Note title"
        className="h-8 min-w-[10rem] flex-1 rounded-md bg-transparent px-2 text-lg font-semibold text-text outline-none placeholder:text-text-faint focus-visible:bg-bg-soft"
      />
      {!reader && (
        <div className="flex rounded-lg bg-bg-soft p-0.5" role="group" aria-label="View mode">
          {(['edit', 'split', 'preview'] as const).map((m) => (
            <button
              key={m}
              type="button"
              aria-pressed={mode === m}
              onClick={() => actions.setMode(m)}
              className={cn('rounded-md px-2 py-0.5 text-xs', mode === m ? 'bg-bg-card text-text' : 'text-text-faint hover:text-text')}
            >
              {m[0].toUpperCase() + m.slice(1)}
            </button>
          ))}
        </div>
      )}
      <HeaderButton label="Reader mode" pressed={reader} onClick={actions.toggleReader} icon={<BookOpen className="h-4 w-4" />} />
      <HeaderButton label="Toggle graph" pressed={graphShown} onClick={actions.toggleGraph} icon={<Network className="h-4 w-4" />} />
      <NoteMenu
        align="end"
        entries={[
          { label: 'Copy as markdown', onSelect: () => actions.copyAs('markdown') },
          { label: 'Copy as text', onSelect: () => actions.copyAs('text') },
          { label: 'Copy as HTML', onSelect: () => actions.copyAs('html') },
        ]}
        trigger={
          <Button variant="ghost" size="sm" iconOnly title="Copy">
            <Copy className="h-4 w-4" />
          </Button>
        }
      />
      <HeaderButton label="AI summarize" onClick={actions.summarize} icon={<Sparkles className="h-4 w-4" />} />
      <HeaderButton label="Extract action items (AI)" onClick={actions.extractActions} icon={<ListTodo className="h-4 w-4" />} />
      <HeaderButton label="Extract checkboxes to tasks" onClick={actions.extractCheckboxes} icon={<ListChecks className="h-4 w-4" />} />
      <HeaderButton label={pinned ? 'Unpin' : 'Pin'} onClick={actions.togglePin} icon={<Pin className={cn('h-4 w-4', pinned && 'fill-current text-accent')} />} />
      <HeaderButton label="Version history" onClick={actions.openVersions} icon={<History className="h-4 w-4" />} />
      <HeaderButton label="Delete note" danger onClick={actions.askDelete} icon={<Trash2 className="h-4 w-4" />} />
    </header>
  );
}

/** The open note's text: the graph, a wait for its text, the reader, or the editor beside the preview. */
export function NoteText({ selectedId, work, preview, mode, reader, graphShown, graphView, textShown, editor, rendered, onContent, onDropFiles }: {
  selectedId: string;
  work: NoteWork;
  preview: string;
  mode: ViewMode;
  reader: boolean;
  graphShown: boolean;
  graphView: ReactNode;
  textShown: boolean;
  editor: RefObject<MarkdownEditorHandle | null>;
  rendered: Rendered;
  onContent: (content: string) => void;
  onDropFiles: (files: File[]) => void;
}) {
  return (
    // On a narrow page (large text) the split leaves the whole width to the text: halved, a
    // column held a dozen characters. It keeps a few lines' height; the pane scrolls.
    <div className="flex min-h-0 flex-1 max-[760px]:min-h-[12rem]">
      {graphShown ? (
        <div className="flex flex-1 items-start justify-center overflow-auto p-4">{graphView}</div>
      ) : !work.fromNote ? (
        <div className="flex flex-1 items-center justify-center text-sm text-text-faint" data-testid="note-loading">
          Loading the note…
        </div>
      ) : !textShown ? (
        <div className="flex-1" />
      ) : reader ? (
        <div className="flex-1 overflow-y-auto px-6 py-8" data-testid="note-reader">
          {rendered(preview, '*Nothing to read yet.*', 'mx-auto max-w-[42rem] prose-lg')}
        </div>
      ) : (
        <>
          {mode !== 'preview' && (
            <MarkdownEditor
              key={selectedId}
              ref={editor}
              value={work.content}
              onChange={onContent}
              onDropFiles={onDropFiles}
              className={cn('min-h-0 overflow-hidden', mode === 'split' ? 'w-1/2 border-r border-line max-[760px]:w-full max-[760px]:border-r-0' : 'flex-1')}
            />
          )}
          {mode !== 'edit' && (
            <div className={cn('min-h-0 overflow-y-auto px-5 py-3', mode === 'split' ? 'w-1/2 max-[760px]:hidden' : 'flex-1')} data-testid="note-preview">
              {rendered(preview, '*Nothing to preview yet.*')}
            </div>
          )}
        </>
      )}
    </div>
  );
}

/** The notes linking to the open one, and its outline (each heading scrolls the editor there). */
export function NotePanels({ backlinks, outline, onPick, onHeading, open }: {
  backlinks: Note[];
  outline: Heading[];
  onPick: (id: string) => void;
  onHeading: (line: number) => void;
  /** Which panels are open: kept by the screen, so they stay as they were from note to note. */
  open: PanelsOpen;
}) {
  const { backlinksOpen, setBacklinksOpen, outlineOpen, setOutlineOpen } = open;
  return (
    <div className="border-t border-line text-sm [&>section]:pr-[88px]">
      <Panel title={`Backlinks (${backlinks.length})`} open={backlinksOpen} onToggle={() => setBacklinksOpen((o) => !o)}>
        {backlinks.length === 0 ? (
          <p className="text-text-faint">No backlinks.</p>
        ) : (
          <div className="flex flex-wrap gap-1" data-testid="backlinks">
            {backlinks.map((b) => (
              <Button key={b.id} size="sm" variant="secondary" onClick={() => onPick(b.id)}>
                {b.title !== '' ? <bdi>{b.title}</bdi> : '(untitled)'}
              </Button>
            ))}
          </div>
        )}
      </Panel>
      {outline.length > 0 && (
        <Panel title={`Outline (${outline.length})`} open={outlineOpen} onToggle={() => setOutlineOpen((o) => !o)}>
          <div className="max-h-44 overflow-y-auto" data-testid="outline">
            {outline.map((h) => (
              <button
                key={`${h.line}`}
                type="button"
                onClick={() => onHeading(h.line)}
                className="block w-full truncate rounded px-1 text-start text-text-dim hover:bg-bg-soft hover:text-text"
                style={{ paddingInlineStart: 4 + 12 * (h.level - 1) }}
                dir="auto"
              >
                {h.text}
              </button>
            ))}
          </div>
        </Panel>
      )}
    </div>
  );
}

/** When the note was saved (or why it was not, with the text kept), and how long it is. */
export function NoteStatus({ selected, saveError, counts }: {
  selected: NoteSummary;
  saveError: { id: string; message: string } | null;
  counts: { words: number; chars: number; minutes: number };
}) {
  return (
    // With large text the two parts wrap onto two lines rather than cutting the first short.
    <footer className={cn('flex flex-wrap items-center gap-x-3 border-t border-line py-1 pl-3 text-xs text-text-faint', ASK_AI_CLEAR_EDGE)} data-testid="note-status">
      <span className="min-w-0 flex-1 break-words">
        {saveError?.id === selected.id ? (
          <span className="text-prio-p1" role="alert">{`Not saved: ${saveError.message}. Your text is kept; it is saved again on the next change.`}</span>
        ) : (
          `Last saved ${shortDayTime(parseISO(selected.updated_at))} · auto-saves while typing`
        )}
      </span>
      <span data-testid="note-counts">{`${counts.words} words · ${counts.chars} chars · ~${counts.minutes} min read`}</span>
    </footer>
  );
}

function HeaderButton({ label, icon, onClick, pressed, danger }: { label: string; icon: ReactNode; onClick: () => void; pressed?: boolean; danger?: boolean }) {
  return (
    <Button
      variant={danger ? 'danger' : 'ghost'}
      size="sm"
      iconOnly
      title={label}
      aria-pressed={pressed}
      onClick={onClick}
      className={cn(pressed && 'bg-accent/15 text-accent')}
    >
      {icon}
    </Button>
  );
}

function Panel({ title, open, onToggle, children }: { title: string; open: boolean; onToggle: () => void; children: ReactNode }) {
  return (
    <section className="border-b border-line px-3 py-1.5 last:border-b-0">
      <button type="button" aria-expanded={open} onClick={onToggle} className="flex items-center gap-1 text-xs font-medium text-text-dim hover:text-text">
        {open ? <ChevronDown className="h-3 w-3" /> : <ChevronRight className="h-3 w-3" />}
        {title}
      </button>
      {open && <div className="mt-1.5">{children}</div>}
    </section>
  );
}
