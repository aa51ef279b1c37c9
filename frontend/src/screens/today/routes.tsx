import type { ScreenProps } from '../registry';
import { SavedViewScreen } from './SavedViewScreen';
import { TodayScreen } from './TodayScreen';

export function TodayRoute({ nav }: ScreenProps) {
  return <TodayScreen upcoming={nav.kind === 'upcoming'} />;
}

export function SavedViewRoute({ nav }: ScreenProps) {
  return <SavedViewScreen id={nav.id ?? ''} />;
}
