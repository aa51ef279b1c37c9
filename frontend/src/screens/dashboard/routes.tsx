import type { ScreenProps } from '../registry';
import { ProjectsDashboard } from './ProjectsDashboard';

export function DashboardRoute({ nav, openProject }: ScreenProps) {
  return <ProjectsDashboard archived={nav.kind === 'archived'} onOpenProject={openProject} />;
}
