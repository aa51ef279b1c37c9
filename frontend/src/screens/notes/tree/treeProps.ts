import type { ReactNode } from 'react';
import type { NoteSummary, Project, TagCount } from '../../../api/types';
import type { TemplateKey } from '../noteTemplates';

export interface NotesTreeProps {
  notes: readonly NoteSummary[];
  /** Whether the list has come: until then it is not known to be empty. */
  loaded: boolean;
  /** The list could not be read (the screen says why, beside it). */
  failed?: boolean;
  /** While a search is on, the ids of the notes it found; null shows every note. */
  matches: ReadonlySet<string> | null;
  search: string;
  onSearch: (text: string) => void;
  selectedId: string | null;
  onSelect: (id: string) => void;
  tags: readonly TagCount[];
  activeTag: string | null;
  onTag: (tag: string | null) => void;
  global: boolean;
  projectsById: Record<string, Project>;
  thumbnails: ReadonlyMap<string, string>;
  onTogglePin: (note: NoteSummary) => void;
  onNewNote: () => void;
  onNewFromTemplate: (key: TemplateKey) => void;
  onNewInFolder: (path: string) => void;
  /** Shown at the right end of the toolbar. */
  toolbarEnd?: ReactNode;
  /** Told the ids of the notes whose rows are mounted, once they have stayed the same a moment. */
  onShownNotes?: (ids: readonly string[]) => void;
}
