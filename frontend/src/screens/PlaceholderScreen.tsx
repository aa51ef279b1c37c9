import type { ScreenProps } from './registry';

/** Stands in for a screen of the window that is not part of this build yet. */
export function PlaceholderScreen({ nav }: ScreenProps) {
  return (
    <div className="flex h-full min-h-[240px] items-center justify-center text-sm text-text-faint" data-screen={nav.kind}>
      This screen is not available yet.
    </div>
  );
}
