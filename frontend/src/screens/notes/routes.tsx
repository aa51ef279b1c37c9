import type { ScreenProps } from '../registry';
import { NotesScreen } from './NotesScreen';

/** The main window's "notes" screen: every note, with the note the shell asked for selected. */
export function NotesRoute({ nav }: ScreenProps) {
  return <NotesScreen projectId={null} initialNoteId={nav.openNoteId} />;
}
