import type { ScreenProps } from '../registry';
import { ProjectScreen } from './ProjectScreen';

export function ProjectRoute({ nav, back }: ScreenProps) {
  return <ProjectScreen projectId={nav.id ?? ''} onBack={back} initialNoteId={nav.openNoteId} />;
}
