import { useCallback, useDeferredValue, useMemo, useRef, useState } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';
import type { Note } from '../../api/types';
import type { MarkdownEditorHandle } from '../../components/markdown/MarkdownEditor';
import { ConfirmDialog } from '../../components/ui';
import { usePaintedMark } from '../../lib/paintedMark';
import { useNotesStore } from '../../stores/notesStore';
import { useProjectsStore } from '../../stores/projectsStore';
import { ActionItemsDialog, copyToClipboard, SummaryDialog, VersionDialog } from './NoteDialogs';
import { NoteMarkdown, PROSE } from '../../components/markdown/NoteMarkdown';
import { NotesGraphPane } from './NotesGraphView';
import { NoNoteSelected, NoteHeader, NotePanels, NoteStatus, NoteText, usePanelsOpen } from './NotePane';
import { useAttachmentUpload } from './hooks/attachmentHooks';
import { useNoteLinks, useWikiLinks } from './hooks/linkHooks';
import { useNoteSearch, useNotesList, useNotesSession, useTags } from './hooks/listHooks';
import { togglePin, useNewNote, useNoteDelete, useNoteVersions } from './hooks/noteActionHooks';
import { useTasksFromNote } from './hooks/taskHooks';
import { useThumbnails } from './hooks/thumbnailHooks';
import { useNoteView, useTextAfterFirstFrame } from './hooks/viewHooks';
import { copyText, noteCounts, outlineOf } from './notesModel';
import { NotesTree } from './tree/NotesTree';
import { NotesSidebarFrame } from './tree/NotesSidebarFrame';

export { SAVE_DELAY_MS } from '../../stores/notesStore';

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
  const readFailure = useNotesStore((s) => s.readFailed);
  const work = useNotesStore((s) => s.work);
  const saveError = useNotesStore((s) => s.saveError);
  const view = useNoteView();
  const { mode, reader, graphShown, setGraphShown } = view;
  const [activeTag, setActiveTag] = useState<string | null>(null);
  const [search, setSearch] = useState('');
  const removal = useNoteDelete();
  const [summaryFor, setSummaryFor] = useState<string | null>(null);
  const [actionsFor, setActionsFor] = useState<string | null>(null);
  const panelsOpen = usePanelsOpen();
  const projectsById = useProjectsStore((s) => s.byId);
  const editor = useRef<MarkdownEditorHandle | null>(null);

  useNotesSession(projectId);
  const selected = useMemo(() => notes.find((n) => n.id === work.id) ?? null, [notes, work.id]);
  usePaintedMark('notes', projectId === null && loaded);
  const textShown = useTextAfterFirstFrame(loaded);
  const selectNote = useCallback((id: string | null, known?: Note) => useNotesStore.getState().select(id, known), []);
  useNotesList(projectId, activeTag, initialNoteId, notes);
  const tags = useTags(notes, projectId);
  const matches = useNoteSearch(search, projectId, activeTag, notes);
  const { thumbnails, askThumbnails, uploaded } = useThumbnails();
  const { attachments, setAttachments, backlinks } = useNoteLinks(work.id);
  const versions = useNoteVersions(work.id);
  const fromNote = useTasksFromNote(projectId);

  // ---- note operations ----

  const addNote = useCallback((note: Note) => useNotesStore.getState().add(note), []);

  const { showWritable } = view;
  const { createNote, createFromTemplate, titleRef } = useNewNote(projectId, selected?.id, addNote, () => {
    showWritable();
    setSearch('');
  });

  const uploadFiles = useAttachmentUpload(setAttachments, uploaded);
  const openWikiLink = useWikiLinks(projectId, addNote);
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
      whole={view.graphWhole}
      onWhole={view.setGraphWhole}
      onPick={(id) => {
        selectNote(id);
        setGraphShown(false);
      }}
    />
  );

  const right = !selected ? (
    <NoNoteSelected
      graphShown={graphShown}
      graphView={graphView}
      onCloseGraph={() => setGraphShown(false)}
      loaded={loaded}
      readFailure={readFailure}
      listed={notes.length}
      activeTag={activeTag}
    />
  ) : (
    // On a short page (large text) the pane scrolls rather than squeezing the text to a line.
    <div className="flex min-h-0 min-w-0 flex-1 flex-col max-[760px]:overflow-y-auto" data-testid="note-pane">
      <NoteHeader
        selected={selected}
        title={work.title}
        titleRef={titleRef}
        mode={mode}
        reader={reader}
        graphShown={graphShown}
        actions={{
          setTitle: (title) => useNotesStore.getState().setTitle(title),
          setMode: view.setMode,
          toggleReader: view.toggleReader,
          toggleGraph: view.toggleGraph,
          copyAs: (fmt) => void copyToClipboard(copyText(work.content, fmt), `Copied as ${fmt}`),
          summarize: () => setSummaryFor(selected.id),
          extractActions: () => setActionsFor(selected.id),
          extractCheckboxes: () => void fromNote.extractCheckboxes(work.content),
          togglePin: () => void togglePin(selected),
          openVersions: () => void versions.open(),
          askDelete: removal.ask,
        }}
      />
      <NoteText
        selectedId={selected.id}
        work={work}
        preview={preview}
        mode={mode}
        reader={reader}
        graphShown={graphShown}
        graphView={graphView}
        textShown={textShown}
        editor={editor}
        rendered={rendered}
        onContent={setContent}
        onDropFiles={(files) => void uploadFiles(files)}
      />
      {!graphShown && (
        <NotePanels backlinks={backlinks} outline={outline} onPick={selectNote} onHeading={(line) => editor.current?.scrollToLine(line)} open={panelsOpen} />
      )}
      <NoteStatus selected={selected} saveError={saveError} counts={counts} />
    </div>
  );

  return (
    <div className="flex h-full min-h-0 w-full" data-screen={projectId === null ? 'notes' : undefined} data-fills-area="">
      {/* The screen's heading, as every screen has; a project's notes stand under the project's. */}
      {projectId === null && <h1 className="sr-only">Notes</h1>}
      <NotesSidebarFrame>
        {(collapseButton) => (
          <NotesTree
            notes={notes}
            loaded={loaded}
            failed={readFailure !== null}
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

      <VersionDialog versions={versions.versions} onRestore={(v) => void versions.restore(v)} onClose={versions.close} />
      <ConfirmDialog
        open={removal.asking}
        title="Delete note"
        description="This permanently removes the note and all its version history."
        onConfirm={() => void removal.confirm()}
        onCancel={removal.cancel}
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
      <ActionItemsDialog
        noteId={actionsFor}
        onClose={() => setActionsFor(null)}
        onCreate={async (items) => {
          if (await fromNote.createActionTasks(items, selected?.project_id)) setActionsFor(null);
        }}
      />
    </div>
  );
}
