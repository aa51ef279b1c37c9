import { ReportsScreen } from './ReportsScreen';

export function ReportsRoute() {
  return <ReportsScreen />;
}
