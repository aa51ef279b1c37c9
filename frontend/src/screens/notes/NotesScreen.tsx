import { format, parseISO } from 'date-fns';
import { ASK_AI_CLEAR_EDGE } from '../../components/copilot/askAiClearance';
import {
  BookOpen,
  ChevronDown,
  ChevronRight,
  Copy,
  History,
  ListChecks,
  ListTodo,
  Network,
  Pin,
  Sparkles,
  Trash2,
  X,
} from 'lucide-react';
import { useCallback, useDeferredValue, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { errorMessage } from '../../api/bridge';
import { api } from '../../api/client';
import { mergeClassNames as cn } from '../../api/classNames';
import type { ExtractedAction, Note, NoteAttachment, NoteVersion, TagCount } from '../../api/types';
import { requestOpenNote, requestOpenProject, requestOpenTask } from '../../lib/nav';
import { MarkdownEditor, type MarkdownEditorHandle } from '../../components/markdown/MarkdownEditor';
import { Button, ConfirmDialog } from '../../components/ui';
import { usePaintedMark } from '../../lib/paintedMark';
import { localDay } from '../../lib/dates';
import { ignored, ignoreFailure } from '../../api/ignored';
import { useNotesStore } from '../../stores/notesStore';
import { useProjectsStore } from '../../stores/projectsStore';
import { useTasksStore } from '../../stores/tasksStore';
import { pushToast, useToastStore } from '../../stores/toastStore';
import { ActionItemsDialog, copyToClipboard, SummaryDialog, VersionDialog } from './NoteDialogs';
import { NoteMarkdown, PROSE } from '../../components/markdown/NoteMarkdown';
import { setNoteMeta } from './noteMeta';
import { NoteMenu } from './NoteMenu';
import { FolderPicker, NoteIconPicker } from './NotePickers';
import { NotesGraphPane } from './NotesGraphView';
import {
  attachmentMarkdown,
  copyText,
  createdTasksTitle,
  noteCounts,
  openCheckboxes,
  outlineOf,
  wikiTarget,
  type CopyFormat,
} from './notesModel';
import { NotesSidebarFrame, NotesTree } from './NotesTree';
import { mergeCarryOver, templateOf, type TemplateKey } from './noteTemplates';

export { SAVE_DELAY_MS } from '../../stores/notesStore';

/** How long typing in the search may pause before the back end is asked. */
const SEARCH_PAUSE_MS = 200;

/** How long the list must stay as it is before its tags are asked again. */
const TAGS_PAUSE_MS = 250;

type ViewMode = 'edit' | 'split' | 'preview';


/** An empty list, the same one when the list was empty already (no draw for nothing). */
const none = <T,>(list: T[]): T[] => (list.length === 0 ? list : []);

export interface NotesScreenProps {
  /** One project's notes, or every note when null. */
  projectId: string | null;
  /** A note to select as soon as the list holds it. */
  initialNoteId?: string;
}

/** The notes: a folder tree on the left, the selected note's editor, preview and panels on the right. */
export function NotesScreen({ projectId, initialNoteId }: NotesScreenProps) {
  const notes = useNotesStore((s) => s.notes);
  const loaded = useNotesStore((s) => s.loaded);
  const work = useNotesStore((s) => s.work);
  const saveError = useNotesStore((s) => s.saveError);
  const [mode, setMode] = useState<ViewMode>('split');
  const [reader, setReader] = useState(false);
  const [graphShown, setGraphShown] = useState(false);
  const [graphWhole, setGraphWhole] = useState(false);
  const [attachments, setAttachments] = useState<NoteAttachment[]>([]);
  const [backlinks, setBacklinks] = useState<Note[]>([]);
  const [tags, setTags] = useState<TagCount[]>([]);
  const [activeTag, setActiveTag] = useState<string | null>(null);
  const [thumbnails, setThumbnails] = useState<Map<string, string>>(new Map());
  const [thumbsVersion, setThumbsVersion] = useState(0);
  const [search, setSearch] = useState('');
  const [matches, setMatches] = useState<ReadonlySet<string> | null>(null);
  const [backlinksOpen, setBacklinksOpen] = useState(false);
  const [outlineOpen, setOutlineOpen] = useState(true);
  const [versions, setVersions] = useState<NoteVersion[] | null>(null);
  const [deleteOpen, setDeleteOpen] = useState(false);
  const [summaryFor, setSummaryFor] = useState<string | null>(null);
  const [actionsFor, setActionsFor] = useState<string | null>(null);
  const projectsById = useProjectsStore((s) => s.byId);
  const editor = useRef<MarkdownEditorHandle | null>(null);

  // ---- saving ----

  // Leaving the screen, hiding the window or closing the page sends what is waiting.
  useEffect(() => {
    const store = useNotesStore.getState();
    // The list may have been read ahead as the screen was chosen.
    const early = store.take(projectId);
    const screen = early ? early.screen : store.reset();
    const unsubscribe = early ? early.unsubscribe : store.subscribe();
    const flush = () => useNotesStore.getState().flush();
    const onHide = () => {
      if (document.visibilityState === 'hidden') flush();
    };
    document.addEventListener('visibilitychange', onHide);
    window.addEventListener('pagehide', flush);
    return () => {
      document.removeEventListener('visibilitychange', onHide);
      window.removeEventListener('pagehide', flush);
      unsubscribe();
      useNotesStore.getState().leave(screen);
    };
  }, []);

  const selected = useMemo(() => notes.find((n) => n.id === work.id) ?? null, [notes, work.id]);
  usePaintedMark('notes', projectId === null && loaded);
  // The screen's first frame holds the list and the note's header; the note's editor and preview
  // (the largest part to lay out) are drawn in the frame after it.
  const [textShown, setTextShown] = useState(false);
  useEffect(() => {
    if (!loaded || textShown) return;
    let second = 0;
    const first = requestAnimationFrame(() => {
      second = requestAnimationFrame(() => setTextShown(true));
    });
    return () => {
      cancelAnimationFrame(first);
      cancelAnimationFrame(second);
    };
  }, [loaded, textShown]);
  const selectNote = useCallback((id: string | null, known?: Note) => useNotesStore.getState().select(id, known), []);

  // ---- loading ----

  useEffect(() => {
    const store = useProjectsStore.getState();
    store.ensureLoaded().catch(ignored('notes', 'notes show without their project names until the projects load'));
  }, []);

  const initialDone = useRef<string | undefined>(undefined);

  useEffect(() => {
    useNotesStore
      .getState()
      .show({ projectId, tag: activeTag }, initialNoteId && initialDone.current !== initialNoteId ? initialNoteId : undefined)
      .catch(ignored('notes', 'the previous list stays'));
  }, [projectId, activeTag, initialNoteId]);

  useEffect(() => {
    if (!initialNoteId || initialDone.current === initialNoteId) return;
    const note = notes.find((n) => n.id === initialNoteId);
    if (!note) return;
    initialDone.current = initialNoteId;
    selectNote(note.id);
  }, [initialNoteId, notes, selectNote]);

  // Asked at once, then again after the list changes (once for a list coming in slices).
  const tagsAsked = useRef(false);
  useEffect(() => {
    const ask = () => api.listAllTags(projectId).then((t) => Array.isArray(t) && setTags(t), ignored('notes', 'the tag list stays as it was'));
    if (!tagsAsked.current) {
      tagsAsked.current = true;
      void ask();
      return;
    }
    const timer = window.setTimeout(() => void ask(), TAGS_PAUSE_MS);
    return () => window.clearTimeout(timer);
  }, [notes, projectId]);

  // The search looks into the notes' text, which only the back end holds: it answers which of the
  // scope's notes match, shortly after the typing pauses and again when the list changes.
  useEffect(() => {
    const query = search;
    if (query.trim() === '') {
      setMatches(null);
      return;
    }
    let live = true;
    const timer = window.setTimeout(() => {
      api.listNoteSummaries({ projectId, tag: activeTag, query }).then(
        (found) => live && Array.isArray(found) && setMatches(new Set(found.map((n) => n.id))),
        ignored('notes', 'the search shows what it found before'),
      );
    }, SEARCH_PAUSE_MS);
    return () => {
      live = false;
      window.clearTimeout(timer);
    };
  }, [search, projectId, activeTag, notes]);

  // Thumbnails are asked for the rows on screen only, each note once (again after an upload).
  const shownIds = useRef<readonly string[]>([]);
  const thumbsAsked = useRef(new Set<string>());
  // Notes given an image since the last ask: asked again whether or not their rows were told as shown.
  const uploadedTo = useRef<string[]>([]);
  const askThumbnails = useCallback((ids: readonly string[], shown = true) => {
    if (shown) shownIds.current = ids;
    const asked = thumbsAsked.current;
    const fresh = ids.filter((id) => !asked.has(id));
    if (fresh.length === 0) return;
    for (const id of fresh) asked.add(id);
    api.listNoteThumbnails(fresh).then(
      (pairs) => {
        if (thumbsAsked.current !== asked || !Array.isArray(pairs) || pairs.length === 0) return;
        setThumbnails((had) => new Map([...had, ...pairs]));
      },
      (e: unknown) => {
        for (const id of fresh) asked.delete(id);
        ignoreFailure('notes', 'the rows show their plain icons', e);
      },
    );
  }, []);
  useEffect(() => {
    if (thumbsVersion === 0) return;
    thumbsAsked.current = new Set();
    setThumbnails(new Map());
    const ids = [...new Set([...shownIds.current, ...uploadedTo.current])];
    uploadedTo.current = [];
    askThumbnails(ids, false);
  }, [thumbsVersion, askThumbnails]);

  useEffect(() => {
    setAttachments(none);
    setBacklinks(none);
    const id = work.id;
    if (!id) return;
    let live = true;
    // Most notes have neither: an empty answer draws nothing again.
    api.listAttachments(id).then((a) => live && setAttachments(Array.isArray(a) && a.length > 0 ? a : none), ignored('notes', 'the note shows no attachments'));
    api.listBacklinks(id).then((b) => live && setBacklinks(Array.isArray(b) && b.length > 0 ? b : none), ignored('notes', 'the note shows no backlinks'));
    return () => {
      live = false;
    };
  }, [work.id]);


  // ---- note operations ----

  const addNote = useCallback((note: Note) => useNotesStore.getState().add(note), []);

  // A new note is shown to be written in: its text in an editor, the focus in its title, its row
  // in view (the list brings the selected note there), whatever the screen showed before.
  const titleRef = useRef<HTMLInputElement | null>(null);
  const titleFor = useRef<string | null>(null);
  const createNote = useCallback(
    async (title: string, content: string, folder?: string) => {
      try {
        const note = await useNotesStore.getState().create(projectId, title, content);
        if (folder) setNoteMeta(note.id, { folder });
        setMode((m) => (m === 'preview' ? 'split' : m));
        setReader(false);
        setGraphShown(false);
        setSearch('');
        titleFor.current = note.id;
        addNote(note);
      } catch (e) {
        pushToast('Could not create the note', errorMessage(e));
      }
    },
    [projectId, addNote],
  );
  const selectedId = selected?.id;
  useEffect(() => {
    if (selectedId === undefined || titleFor.current !== selectedId) return;
    titleFor.current = null;
    titleRef.current?.focus();
  }, [selectedId]);

  const createFromTemplate = async (key: TemplateKey) => {
    const now = new Date();
    const built = templateOf(key).build(now);
    let content = built.content;
    if (key === 'daily_journal') {
      try {
        content = mergeCarryOver(content, (await api.carryOverJournalItems()) ?? []);
      } catch (e) {
        ignoreFailure('notes', 'the journal starts without carried items', e);
      }
    }
    await createNote(built.title, content);
  };

  const togglePin = async (note: Pick<Note, 'id' | 'pinned'>) => {
    try {
      await useNotesStore.getState().togglePin(note);
    } catch (e) {
      ignoreFailure('notes', 'the pin stays as it was', e);
    }
  };

  const deleteSelected = async () => {
    const id = work.id;
    if (!id) return;
    try {
      await useNotesStore.getState().remove(id);
    } catch (e) {
      pushToast('Could not delete the note', errorMessage(e));
      return;
    }
    setDeleteOpen(false);
  };

  const openVersions = async () => {
    if (!work.id) return;
    try {
      setVersions(await api.listNoteVersions(work.id));
    } catch (e) {
      ignoreFailure('notes', 'the version dialog stays closed', e);
    }
  };

  const restore = async (version: NoteVersion) => {
    const id = work.id;
    if (!id) return;
    try {
      await useNotesStore.getState().restore(id, version.id);
      setVersions(null);
    } catch (e) {
      ignoreFailure('notes', 'the version dialog stays open', e);
    }
  };

  const uploadFiles = useCallback(async (files: File[]) => {
    const noteId = useNotesStore.getState().work.id;
    if (!noteId) return;
    for (const file of files) {
      let att: NoteAttachment;
      try {
        att = await api.uploadAttachment(noteId, file.name, await fileBytes(file));
      } catch (e) {
        pushToast(`Could not attach ${file.name}`, errorMessage(e));
        continue;
      }
      const link = attachmentMarkdown(att);
      const store = useNotesStore.getState();
      if (store.work.id === noteId) {
        setAttachments((list) => [...list, att]);
        store.setContent(store.work.content + link);
      } else {
        // The user moved on: the link goes straight into the stored note.
        await store.appendToStored(noteId, link).catch(ignored('notes', 'the attachment stays listed without its link in the text'));
      }
      uploadedTo.current.push(noteId);
      setThumbsVersion((v) => v + 1);
    }
  }, []);

  const openWikiLink = useCallback(
    async (text: string) => {
      const target = wikiTarget(text);
      if (target.kind === 'task') {
        try {
          const tasks = await api.searchTasks(target.query, 5);
          const hit = tasks.find((t) => t.title.trim().toLowerCase() === target.query) ?? tasks[0];
          if (hit) return requestOpenTask(hit.id);
        } catch (e) {
          ignoreFailure('notes', 'the link is reported as matching no task', e);
        }
        return pushToast('No task matches', text);
      }
      const wanted = target.title.toLowerCase();
      const found = useNotesStore.getState().notes.find((n) => n.title.toLowerCase() === wanted);
      if (found) return selectNote(found.id);
      try {
        // A note of another project (or a global one) is opened where it lives, not made again.
        const elsewhere = (await api.listNoteSummaries()).find((n) => n.title.toLowerCase() === wanted);
        if (elsewhere) return requestOpenNote(elsewhere);
        addNote(await useNotesStore.getState().create(projectId, target.title, ''));
      } catch (e) {
        ignoreFailure('notes', 'the link opens nothing', e);
      }
    },
    [projectId, selectNote, addNote],
  );

  const toastCreated = (n: number, pid: string) => {
    const name = useProjectsStore.getState().byId[pid]?.name ?? 'project';
    useToastStore.getState().push({ title: createdTasksTitle(n, name), action: { label: 'Open', onClick: () => requestOpenProject(pid) } });
  };

  const extractCheckboxes = async () => {
    const titles = openCheckboxes(work.content);
    if (titles.length === 0) return pushToast('No checkboxes found');
    const target = projectId ?? useProjectsStore.getState().projects[0]?.id;
    if (!target) return pushToast('No project available to add tasks to');
    const today = localDay();
    const create = useTasksStore.getState().create;
    try {
      await Promise.all(titles.map((title) => create({ project_id: target, title, scheduled_for_date: today })));
    } catch (e) {
      return ignoreFailure('notes', 'tasks already made stay', e);
    }
    toastCreated(titles.length, target);
  };

  const createActionTasks = async (items: ExtractedAction[]) => {
    const target = selected?.project_id ?? useProjectsStore.getState().projects[0]?.id;
    if (!target) return pushToast('No project available to add tasks to');
    const today = localDay();
    const create = useTasksStore.getState().create;
    for (const item of items) {
      try {
        await create({
          project_id: target,
          title: item.title,
          priority: item.priority ?? 3,
          estimated_minutes: item.estimated_minutes ?? 30,
          scheduled_for_date: today,
        });
      } catch (e) {
        return ignoreFailure('notes', 'the action items dialog stays open', e);
      }
    }
    toastCreated(items.length, target);
    setActionsFor(null);
  };

  const copyAs = (fmt: CopyFormat) => void copyToClipboard(copyText(work.content, fmt), `Copied as ${fmt}`);

  const setTitle = (title: string) => useNotesStore.getState().setTitle(title);
  const setContent = useCallback((content: string) => useNotesStore.getState().setContent(content), []);

  const preview = useDeferredValue(work.content);
  const outline = useMemo(() => outlineOf(work.content), [work.content]);
  const counts = useMemo(() => noteCounts(work.content), [work.content]);

  const onTag = useCallback((tag: string) => setActiveTag(tag), []);
  const onWikiLink = useCallback((target: string) => void openWikiLink(target), [openWikiLink]);
  const rendered = (text: string, empty: string, className?: string) => (
    <NoteMarkdown text={text === '' ? empty : text} attachments={attachments} onTag={onTag} onWikiLink={onWikiLink} className={cn(PROSE, className)} />
  );

  const graphView = (
    <NotesGraphPane
      projectId={projectId}
      listed={notes.length}
      selectedId={selected?.id ?? null}
      whole={graphWhole}
      onWhole={setGraphWhole}
      onPick={(id) => {
        selectNote(id);
        setGraphShown(false);
      }}
    />
  );

  let right: ReactNode;
  if (!selected) {
    right = graphShown ? (
      <div className="flex min-h-0 flex-1 flex-col gap-3 p-4">
        <div className="flex items-center gap-2">
          <h2 className="flex-1 text-lg font-semibold">Notes graph</h2>
          <Button variant="ghost" size="sm" iconOnly aria-label="Close graph" title="Close graph" onClick={() => setGraphShown(false)}>
            <X className="h-4 w-4" />
          </Button>
        </div>
        <div className="thin-scroll flex min-h-0 flex-1 items-start justify-center overflow-auto">{graphView}</div>
      </div>
    ) : (
      <div className="flex flex-1 items-center justify-center text-sm text-text-faint" data-testid="notes-none">
        {!loaded
          ? 'Loading notes…'
          : notes.length > 0
            ? 'Select a note or create a new one.'
            : activeTag
              ? 'No notes with this tag.'
              : 'No notes yet. Create one to start writing.'}
      </div>
    );
  } else {
    const pinned = selected.pinned === 1;
    right = (
      <div className="flex min-h-0 min-w-0 flex-1 flex-col" data-testid="note-pane">
        <header className="flex flex-wrap items-center gap-1 border-b border-line px-3 py-2">
          <NoteIconPicker noteId={selected.id} />
          <FolderPicker noteId={selected.id} />
          <input
            ref={titleRef}
            value={work.title}
            onChange={(e) => setTitle(e.target.value)}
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
                  title={m[0].toUpperCase() + m.slice(1)}
                  aria-pressed={mode === m}
                  onClick={() => setMode(m)}
                  className={cn('rounded-md px-2 py-0.5 text-xs', mode === m ? 'bg-bg-card text-text' : 'text-text-faint hover:text-text')}
                >
                  {m[0].toUpperCase() + m.slice(1)}
                </button>
              ))}
            </div>
          )}
          <HeaderButton label="Reader mode" pressed={reader} onClick={() => setReader((r) => !r)} icon={<BookOpen className="h-4 w-4" />} />
          <HeaderButton label="Toggle graph" pressed={graphShown} onClick={() => setGraphShown((g) => !g)} icon={<Network className="h-4 w-4" />} />
          <NoteMenu
            align="end"
            entries={[
              { label: 'Copy as markdown', onSelect: () => copyAs('markdown') },
              { label: 'Copy as text', onSelect: () => copyAs('text') },
              { label: 'Copy as HTML', onSelect: () => copyAs('html') },
            ]}
            trigger={
              <Button variant="ghost" size="sm" iconOnly title="Copy" aria-label="Copy">
                <Copy className="h-4 w-4" />
              </Button>
            }
          />
          <HeaderButton label="AI summarize" onClick={() => setSummaryFor(selected.id)} icon={<Sparkles className="h-4 w-4" />} />
          <HeaderButton label="Extract action items (AI)" onClick={() => setActionsFor(selected.id)} icon={<ListTodo className="h-4 w-4" />} />
          <HeaderButton label="Extract checkboxes to tasks" onClick={() => void extractCheckboxes()} icon={<ListChecks className="h-4 w-4" />} />
          <HeaderButton
            label={pinned ? 'Unpin' : 'Pin'}
            onClick={() => void togglePin(selected)}
            icon={<Pin className={cn('h-4 w-4', pinned && 'fill-current text-accent')} />}
          />
          <HeaderButton label="Version history" onClick={() => void openVersions()} icon={<History className="h-4 w-4" />} />
          <HeaderButton label="Delete note" danger onClick={() => setDeleteOpen(true)} icon={<Trash2 className="h-4 w-4" />} />
        </header>

        <div className="flex min-h-0 flex-1">
          {graphShown ? (
            <div className="thin-scroll flex flex-1 items-start justify-center overflow-auto p-4">{graphView}</div>
          ) : !work.fromNote ? (
            <div className="flex flex-1 items-center justify-center text-sm text-text-faint" data-testid="note-loading">
              Loading the note…
            </div>
          ) : !textShown ? (
            <div className="flex-1" />
          ) : reader ? (
            <div className="thin-scroll flex-1 overflow-y-auto px-6 py-8" data-testid="note-reader">
              {rendered(preview, '*Nothing to read yet.*', 'mx-auto max-w-[42rem] prose-lg')}
            </div>
          ) : (
            <>
              {mode !== 'preview' && (
                <MarkdownEditor
                  key={selected.id}
                  ref={editor}
                  value={work.content}
                  onChange={setContent}
                  onDropFiles={(files) => void uploadFiles(files)}
                  className={cn('min-h-0 overflow-hidden', mode === 'split' ? 'w-1/2 border-r border-line' : 'flex-1')}
                />
              )}
              {mode !== 'edit' && (
                <div className={cn('thin-scroll min-h-0 overflow-y-auto px-5 py-3', mode === 'split' ? 'w-1/2' : 'flex-1')} data-testid="note-preview">
                  {rendered(preview, '*Nothing to preview yet.*')}
                </div>
              )}
            </>
          )}
        </div>

        {!graphShown && (
          <div className="border-t border-line text-sm [&>section]:pr-[88px]">
            <Panel title={`Backlinks (${backlinks.length})`} open={backlinksOpen} onToggle={() => setBacklinksOpen((o) => !o)}>
              {backlinks.length === 0 ? (
                <p className="text-text-faint">No backlinks.</p>
              ) : (
                <div className="flex flex-wrap gap-1" data-testid="backlinks">
                  {backlinks.map((b) => (
                    <Button key={b.id} size="sm" variant="secondary" onClick={() => selectNote(b.id)}>
                      {b.title !== '' ? b.title : '(untitled)'}
                    </Button>
                  ))}
                </div>
              )}
            </Panel>
            {outline.length > 0 && (
              <Panel title={`Outline (${outline.length})`} open={outlineOpen} onToggle={() => setOutlineOpen((o) => !o)}>
                <div className="thin-scroll max-h-44 overflow-y-auto" data-testid="outline">
                  {outline.map((h) => (
                    <button
                      key={`${h.line}`}
                      type="button"
                      onClick={() => editor.current?.scrollToLine(h.line)}
                      className="block w-full truncate rounded px-1 text-left text-text-dim hover:bg-bg-soft hover:text-text"
                      style={{ paddingLeft: 4 + 12 * (h.level - 1) }}
                    >
                      {h.text}
                    </button>
                  ))}
                </div>
              </Panel>
            )}
          </div>
        )}

        <footer className={cn('flex items-center gap-3 border-t border-line py-1 pl-3 text-xs text-text-faint', ASK_AI_CLEAR_EDGE)} data-testid="note-status">
          <span className="flex-1 truncate">
            {saveError?.id === selected.id ? (
              <span className="text-prio-p1" role="alert">{`Not saved: ${saveError.message}. Your text is kept; it is saved again on the next change.`}</span>
            ) : (
              `Last saved ${format(parseISO(selected.updated_at), 'MMM d, h:mm a')} · auto-saves while typing`
            )}
          </span>
          <span data-testid="note-counts">{`${counts.words} words · ${counts.chars} chars · ~${counts.minutes} min read`}</span>
        </footer>
      </div>
    );
  }

  return (
    <div className="flex h-full min-h-0 w-full" data-screen={projectId === null ? 'notes' : undefined}>
      <NotesSidebarFrame>
        {(collapseButton) => (
          <NotesTree
            notes={notes}
            loaded={loaded}
            matches={matches}
            search={search}
            onSearch={setSearch}
            selectedId={work.id}
            onSelect={(id) => selectNote(id)}
            tags={tags}
            activeTag={activeTag}
            onTag={setActiveTag}
            global={projectId === null}
            projectsById={projectsById}
            thumbnails={thumbnails}
            onTogglePin={(n) => void togglePin(n)}
            onNewNote={() => void createNote('', '')}
            onNewFromTemplate={(key) => void createFromTemplate(key)}
            onNewInFolder={(path) => void createNote('', '', path)}
            toolbarEnd={collapseButton}
            onShownNotes={askThumbnails}
          />
        )}
      </NotesSidebarFrame>
      {right}

      <VersionDialog versions={versions} onRestore={(v) => void restore(v)} onClose={() => setVersions(null)} />
      <ConfirmDialog
        open={deleteOpen}
        title="Delete note"
        description="This permanently removes the note and all its version history."
        onConfirm={() => void deleteSelected()}
        onCancel={() => setDeleteOpen(false)}
      />
      <SummaryDialog
        noteId={summaryFor}
        onClose={() => setSummaryFor(null)}
        onInsert={(text) => {
          const store = useNotesStore.getState();
          store.setContent(`${store.work.content}\n\n## Summary\n\n${text.trim()}\n`);
          setSummaryFor(null);
        }}
      />
      <ActionItemsDialog noteId={actionsFor} onClose={() => setActionsFor(null)} onCreate={createActionTasks} />
    </div>
  );
}

/** A file's bytes (read through FileReader where Blob has no arrayBuffer). */
function fileBytes(file: File): Promise<Uint8Array> {
  if (typeof file.arrayBuffer === 'function') return file.arrayBuffer().then((b) => new Uint8Array(b));
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(file);
  });
}

function HeaderButton({ label, icon, onClick, pressed, danger }: { label: string; icon: ReactNode; onClick: () => void; pressed?: boolean; danger?: boolean }) {
  return (
    <Button
      variant={danger ? 'danger' : 'ghost'}
      size="sm"
      iconOnly
      title={label}
      aria-label={label}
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
