import type { ScreenProps } from '../registry';
import { warmMarkdownEditor } from '../../components/markdown/MarkdownEditor';
import { runWhenIdle } from '../../lib/idleQueue';
import { warmNoteMarkdown } from './NoteMarkdown';
import { NotesScreen } from './NotesScreen';

// This code is fetched ahead of the first visit while the page is idle; the note's preview and
// editor run their code once then too, so the first note opened does not draw them cold.
if (typeof window !== 'undefined') runWhenIdle([async () => warmNoteMarkdown(), async () => warmMarkdownEditor()]);

/** The main window's "notes" screen: every note, with the note the shell asked for selected. */
export function NotesRoute({ nav }: ScreenProps) {
  return <NotesScreen projectId={null} initialNoteId={nav.openNoteId} />;
}
