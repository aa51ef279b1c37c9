import { format, parseISO } from 'date-fns';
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
import type { ExtractedAction, Note, NoteAttachment, NotesGraph, NoteVersion, TagCount } from '../../api/types';
import { requestOpenNote, requestOpenProject, requestOpenTask } from '../../app/nav';
import { MarkdownEditor, type MarkdownEditorHandle } from '../../components/markdown/MarkdownEditor';
import { Button, ConfirmDialog } from '../../components/ui';
import { localDay } from '../../lib/dates';
import { useProjectsStore } from '../../stores/projectsStore';
import { useTasksStore } from '../../stores/tasksStore';
import { pushToast, useToastStore } from '../../stores/toastStore';
import { ActionItemsDialog, copyToClipboard, SummaryDialog, VersionDialog } from './NoteDialogs';
import { NoteMarkdown, PROSE } from './NoteMarkdown';
import { setNoteMeta } from './noteMeta';
import { NoteMenu } from './NoteMenu';
import { FolderPicker, NoteIconPicker } from './NotePickers';
import { NotesGraphView } from './NotesGraphView';
import {
  attachmentMarkdown,
  copyText,
  createdTasksTitle,
  noteCounts,
  openCheckboxes,
  outlineOf,
  pinnedThenRecent,
  wikiTarget,
  type CopyFormat,
} from './notesModel';
import { NotesSidebarFrame, NotesTree } from './NotesTree';
import { mergeCarryOver, templateOf, type TemplateKey } from './noteTemplates';

export const SAVE_DELAY_MS = 1500;

type ViewMode = 'edit' | 'split' | 'preview';

/** What the title input and the editor show; `fromNote` is false while the note was not listed. */
interface Working {
  id: string | null;
  title: string;
  content: string;
  fromNote: boolean;
}

interface Draft {
  id: string;
  title: string;
  content: string;
}

const EMPTY_GRAPH: NotesGraph = { nodes: [], edges: [] };

export interface NotesScreenProps {
  /** One project's notes, or every note when null. */
  projectId: string | null;
  /** A note to select as soon as the list holds it. */
  initialNoteId?: string;
}

/** The notes: a folder tree on the left, the selected note's editor, preview and panels on the right. */
export function NotesScreen({ projectId, initialNoteId }: NotesScreenProps) {
  const [notes, setNotes] = useState<Note[]>([]);
  const [work, setWork] = useState<Working>({ id: null, title: '', content: '', fromNote: false });
  const [mode, setMode] = useState<ViewMode>('split');
  const [reader, setReader] = useState(false);
  const [graphShown, setGraphShown] = useState(false);
  const [graph, setGraph] = useState<NotesGraph>(EMPTY_GRAPH);
  const [attachments, setAttachments] = useState<NoteAttachment[]>([]);
  const [backlinks, setBacklinks] = useState<Note[]>([]);
  const [tags, setTags] = useState<TagCount[]>([]);
  const [activeTag, setActiveTag] = useState<string | null>(null);
  const [thumbnails, setThumbnails] = useState<Map<string, string>>(new Map());
  const [thumbsVersion, setThumbsVersion] = useState(0);
  const [search, setSearch] = useState('');
  const [backlinksOpen, setBacklinksOpen] = useState(false);
  const [outlineOpen, setOutlineOpen] = useState(true);
  const [versions, setVersions] = useState<NoteVersion[] | null>(null);
  const [deleteOpen, setDeleteOpen] = useState(false);
  const [summaryFor, setSummaryFor] = useState<string | null>(null);
  const [actionsFor, setActionsFor] = useState<string | null>(null);
  const [saveError, setSaveError] = useState<{ id: string; message: string } | null>(null);
  const projectsById = useProjectsStore((s) => s.byId);
  const editor = useRef<MarkdownEditorHandle | null>(null);

  const notesRef = useRef(notes);
  notesRef.current = notes;
  const workRef = useRef(work);
  workRef.current = work;

  // ---- saving ----

  // The change waiting for its save, and the texts whose save failed (kept until one succeeds).
  const pending = useRef<Draft | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const unsaved = useRef(new Map<string, Draft>());

  const save = useCallback(async (draft: Draft) => {
    try {
      const saved = await api.updateNote(draft.id, { title: draft.title, content: draft.content });
      setNotes((list) => list.map((n) => (n.id === saved.id ? saved : n)));
      if (unsaved.current.get(draft.id) === draft) unsaved.current.delete(draft.id);
      setSaveError((e) => (e?.id === draft.id ? null : e));
    } catch (e) {
      unsaved.current.set(draft.id, draft);
      setSaveError({ id: draft.id, message: errorMessage(e) });
    }
  }, []);

  const flush = useCallback(() => {
    clearTimeout(timer.current);
    const draft = pending.current;
    pending.current = null;
    if (draft) void save(draft);
  }, [save]);

  const selected = useMemo(() => notes.find((n) => n.id === work.id) ?? null, [notes, work.id]);

  useEffect(() => {
    if (!selected) return;
    if (!work.fromNote) {
      // The note joined the list after it was picked: show its stored text, never save over it.
      setWork({ id: selected.id, title: selected.title, content: selected.content, fromNote: true });
      return;
    }
    clearTimeout(timer.current);
    if (selected.title === work.title && selected.content === work.content) {
      pending.current = null;
      return;
    }
    pending.current = { id: selected.id, title: work.title, content: work.content };
    timer.current = setTimeout(flush, SAVE_DELAY_MS);
  }, [selected, work, flush]);

  // Leaving the screen, hiding the window or closing the page sends what is waiting.
  useEffect(() => {
    const onHide = () => {
      if (document.visibilityState === 'hidden') flush();
    };
    document.addEventListener('visibilitychange', onHide);
    window.addEventListener('pagehide', flush);
    return () => {
      document.removeEventListener('visibilitychange', onHide);
      window.removeEventListener('pagehide', flush);
      flush();
      for (const draft of unsaved.current.values()) void api.updateNote(draft.id, { title: draft.title, content: draft.content }).catch(() => {});
    };
  }, [flush]);

  const selectNote = useCallback(
    (id: string | null, known?: Note) => {
      if (id === workRef.current.id) return;
      flush();
      const note = known ?? notesRef.current.find((n) => n.id === id);
      const draft = id ? unsaved.current.get(id) : undefined;
      setWork({
        id,
        title: draft?.title ?? note?.title ?? '',
        content: draft?.content ?? note?.content ?? '',
        fromNote: note !== undefined,
      });
    },
    [flush],
  );

  // ---- loading ----

  useEffect(() => {
    const store = useProjectsStore.getState();
    store.ensureLoaded().catch(() => {});
  }, []);

  const initialDone = useRef<string | undefined>(undefined);

  useEffect(() => {
    let live = true;
    const createdBefore = created.current.length;
    (activeTag ? api.listNotesByTag(activeTag) : api.listNotes(projectId, null)).then(
      (answer) => {
        if (!live || !Array.isArray(answer)) return;
        // A tag spans every project; a project's notes screen keeps to its own.
        const listed = activeTag && projectId !== null ? answer.filter((n) => n.project_id === projectId) : answer;
        // A note created while the list was on its way stays (and stays open) when the answer lacks it.
        const newer = new Set(created.current.slice(createdBefore));
        const kept = newer.size === 0 ? [] : notesRef.current.filter((n) => newer.has(n.id) && !listed.some((l) => l.id === n.id));
        const list = kept.length === 0 ? listed : [...kept, ...listed];
        setNotes(list);
        notesRef.current = list;
        if (workRef.current.id === null && list.length > 0) {
          const wanted = initialNoteId && initialDone.current !== initialNoteId ? list.find((n) => n.id === initialNoteId) : undefined;
          selectNote((wanted ?? list[0]).id, wanted ?? list[0]);
        }
      },
      () => {}, // the previous list stays
    );
    return () => {
      live = false;
    };
  }, [projectId, activeTag, initialNoteId, selectNote]);

  useEffect(() => {
    if (!initialNoteId || initialDone.current === initialNoteId) return;
    const note = notes.find((n) => n.id === initialNoteId);
    if (!note) return;
    initialDone.current = initialNoteId;
    selectNote(note.id, note);
  }, [initialNoteId, notes, selectNote]);

  useEffect(() => {
    api.listAllTags().then((t) => Array.isArray(t) && setTags(t), () => {});
  }, [notes]);

  const idsKey = useMemo(() => notes.map((n) => n.id).join('\n'), [notes]);
  useEffect(() => {
    if (idsKey === '') {
      setThumbnails(new Map());
      return;
    }
    let live = true;
    api.listNoteThumbnails(idsKey.split('\n')).then(
      (pairs) => live && setThumbnails(new Map(Array.isArray(pairs) ? pairs : [])),
      () => live && setThumbnails(new Map()),
    );
    return () => {
      live = false;
    };
  }, [idsKey, thumbsVersion]);

  useEffect(() => {
    setAttachments([]);
    setBacklinks([]);
    const id = work.id;
    if (!id) return;
    let live = true;
    api.listAttachments(id).then((a) => live && setAttachments(Array.isArray(a) ? a : []), () => {});
    api.listBacklinks(id).then((b) => live && setBacklinks(Array.isArray(b) ? b : []), () => {});
    return () => {
      live = false;
    };
  }, [work.id]);

  useEffect(() => {
    if (!graphShown) return;
    let live = true;
    api.getNotesGraph(projectId).then((g) => live && g && setGraph(g), () => {});
    return () => {
      live = false;
    };
  }, [graphShown, projectId, notes.length]);

  // ---- note operations ----

  // Notes created here, counted, so that a list asked for before they existed does not drop them.
  const created = useRef<string[]>([]);

  const addNote = useCallback(
    (note: Note) => {
      created.current.push(note.id);
      setNotes((list) => [note, ...list]);
      notesRef.current = [note, ...notesRef.current];
      selectNote(note.id, note);
    },
    [selectNote],
  );

  const createNote = useCallback(
    async (title: string, content: string, folder?: string) => {
      try {
        const note = await api.createNote({ project_id: projectId, title, content });
        if (folder) setNoteMeta(note.id, { folder });
        addNote(note);
      } catch (e) {
        pushToast('Could not create the note', errorMessage(e));
      }
    },
    [projectId, addNote],
  );

  const createFromTemplate = async (key: TemplateKey) => {
    const now = new Date();
    const built = templateOf(key).build(now);
    let content = built.content;
    if (key === 'daily_journal') {
      try {
        content = mergeCarryOver(content, (await api.carryOverJournalItems()) ?? []);
      } catch {
        // the journal starts without carried items
      }
    }
    await createNote(built.title, content);
  };

  const togglePin = async (note: Note) => {
    try {
      const saved = await api.pinNote(note.id, note.pinned !== 1);
      setNotes((list) => pinnedThenRecent(list.map((n) => (n.id === saved.id ? saved : n))));
    } catch {
      // nothing changes on screen
    }
  };

  const deleteSelected = async () => {
    const id = work.id;
    if (!id) return;
    try {
      await api.deleteNote(id);
    } catch (e) {
      pushToast('Could not delete the note', errorMessage(e));
      return;
    }
    if (pending.current?.id === id) {
      clearTimeout(timer.current);
      pending.current = null;
    }
    unsaved.current.delete(id);
    const rest = notesRef.current.filter((n) => n.id !== id);
    setNotes(rest);
    notesRef.current = rest;
    setWork(rest[0] ? { id: rest[0].id, title: rest[0].title, content: rest[0].content, fromNote: true } : { id: null, title: '', content: '', fromNote: false });
    setDeleteOpen(false);
  };

  const openVersions = async () => {
    if (!work.id) return;
    try {
      setVersions(await api.listNoteVersions(work.id));
    } catch {
      // the dialog stays closed
    }
  };

  const restore = async (version: NoteVersion) => {
    const id = work.id;
    if (!id) return;
    try {
      const note = await api.restoreNoteVersion(id, version.id);
      clearTimeout(timer.current);
      pending.current = null;
      unsaved.current.delete(id);
      setNotes((list) => list.map((n) => (n.id === note.id ? note : n)));
      setWork({ id: note.id, title: note.title, content: note.content, fromNote: true });
      setVersions(null);
    } catch {
      // the dialog stays open
    }
  };

  const uploadFiles = useCallback(async (files: File[]) => {
    const noteId = workRef.current.id;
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
      if (workRef.current.id === noteId) {
        setAttachments((list) => [...list, att]);
        setWork((w) => (w.id === noteId ? { ...w, content: w.content + link } : w));
      } else {
        // The user moved on: the link goes straight into the stored note.
        const stored = notesRef.current.find((n) => n.id === noteId);
        if (stored)
          await api.updateNote(noteId, { title: stored.title, content: stored.content + link }).then(
            (saved) => setNotes((list) => list.map((n) => (n.id === saved.id ? saved : n))),
            () => {},
          );
      }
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
        } catch {
          // reported below
        }
        return pushToast('No task matches', text);
      }
      const wanted = target.title.toLowerCase();
      const found = notesRef.current.find((n) => n.title.toLowerCase() === wanted);
      if (found) return selectNote(found.id, found);
      try {
        // A note of another project (or a global one) is opened where it lives, not made again.
        const elsewhere = (await api.listNotes()).find((n) => n.title.toLowerCase() === wanted);
        if (elsewhere) return requestOpenNote(elsewhere);
        addNote(await api.createNote({ project_id: projectId, title: target.title, content: '' }));
      } catch {
        // nothing happens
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
    } catch {
      return; // tasks already made stay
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
      } catch {
        return; // the dialog stays open
      }
    }
    toastCreated(items.length, target);
    setActionsFor(null);
  };

  const copyAs = (fmt: CopyFormat) => void copyToClipboard(copyText(work.content, fmt), `Copied as ${fmt}`);

  const setTitle = (title: string) => setWork((w) => ({ ...w, title }));
  const setContent = useCallback((content: string) => setWork((w) => (w.content === content ? w : { ...w, content })), []);

  const preview = useDeferredValue(work.content);
  const outline = useMemo(() => outlineOf(work.content), [work.content]);
  const counts = useMemo(() => noteCounts(work.content), [work.content]);

  const onTag = useCallback((tag: string) => setActiveTag(tag), []);
  const onWikiLink = useCallback((target: string) => void openWikiLink(target), [openWikiLink]);
  const rendered = (text: string, empty: string, className?: string) => (
    <NoteMarkdown text={text === '' ? empty : text} attachments={attachments} onTag={onTag} onWikiLink={onWikiLink} className={cn(PROSE, className)} />
  );

  const graphView = (
    <NotesGraphView
      nodes={graph.nodes}
      edges={graph.edges}
      onNodeClick={(id) => {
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
        {notes.length > 0 ? 'Select a note or create a new one.' : activeTag ? 'No notes with this tag.' : 'No notes yet. Create one to start writing.'}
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
          <div className="border-t border-line text-sm">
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

        <footer className="flex items-center gap-3 border-t border-line px-3 py-1 text-xs text-text-faint" data-testid="note-status">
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
          setWork((w) => ({ ...w, content: `${w.content}\n\n## Summary\n\n${text.trim()}\n` }));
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
