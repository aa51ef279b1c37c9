import type { ScreenProps } from '../registry';
import { warmMarkdownEditor } from '../../components/markdown/MarkdownEditor';
import { runWhenIdle } from '../../lib/idleQueue';
import { warmNoteMarkdown } from '../../components/markdown/NoteMarkdown';
import { NotesScreen } from './NotesScreen';
import { warmNotesTree } from './tree/warmNotesTree';

// This code is fetched ahead of the first visit while the page is idle; the tree, the note's
// preview and its editor run their code once then too, so the first visit does not draw them cold.
if (typeof window !== 'undefined') runWhenIdle([async () => warmNotesTree(), async () => warmNoteMarkdown(), async () => warmMarkdownEditor()]);

/** The main window's "notes" screen: every note, with the note the shell asked for selected. */
export function NotesRoute({ nav }: ScreenProps) {
  return <NotesScreen projectId={null} initialNoteId={nav.openNoteId} />;
}
