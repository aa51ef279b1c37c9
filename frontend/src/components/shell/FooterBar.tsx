import { ChartColumn, House, LayoutGrid, CalendarCheck, Zap, type LucideIcon } from 'lucide-react';
import { Suspense, useState } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';
import type { ScreenKind } from '../../lib/nav';
import { NewTaskFormPart, useOpenedOnce } from './shellParts';
import { useRestingPointer } from './restingPointer';
import { navItemLook, SIDEBAR_ENTRIES } from './Sidebar';

const DESTINATIONS: { kind: ScreenKind; label: string; icon: LucideIcon }[] = [
  { kind: 'dashboard', label: 'Home', icon: House },
  { kind: 'today', label: 'Today', icon: CalendarCheck },
  { kind: 'board', label: 'Board', icon: LayoutGrid },
  { kind: 'reports', label: 'Reports', icon: ChartColumn },
];

// One item is lit for a screen: where the sidebar lists it ("Home" is its "Projects"), there.
const IN_SIDEBAR: ReadonlySet<ScreenKind> = new Set(SIDEBAR_ENTRIES.map((e) => e.kind));

export interface FooterBarProps {
  current: ScreenKind;
  onNavigate: (kind: ScreenKind) => void;
  /** The project whose screen is shown: a new task goes there unless the user picks another. */
  projectId?: string;
}

export function FooterBar({ current, onNavigate, projectId }: FooterBarProps) {
  const [formOpen, setFormOpen] = useState(false);
  const formShown = useOpenedOnce(formOpen);
  const { resting, onPointerMove } = useRestingPointer(current);
  return (
    <footer aria-label="Footer" className="flex h-14 shrink-0 items-center gap-1 border-t border-line bg-bg-soft px-3" onPointerMove={onPointerMove}>
      {DESTINATIONS.map(({ kind, label, icon: Icon }) => {
        const active = current === kind && !IN_SIDEBAR.has(current);
        return (
          <button
            key={kind}
            type="button"
            onClick={() => onNavigate(kind)}
            aria-current={active ? 'page' : undefined}
            className={cn(
              'flex h-9 items-center gap-2 rounded-lg px-3 text-sm transition-colors',
              navItemLook(active, resting),
            )}
          >
            <Icon className={cn('h-4 w-4', active && 'text-accent')} aria-hidden="true" />
            {label}
          </button>
        );
      })}
      <div className="flex-1" />
      <button
        type="button"
        onClick={() => setFormOpen(true)}
        className="flex h-9 items-center gap-2 rounded-full bg-accent px-4 text-sm font-medium text-on-accent transition hover:brightness-110"
      >
        <Zap className="h-4 w-4 fill-current" aria-hidden="true" />
        New task
      </button>
      {formShown && (
        <Suspense fallback={null}>
          <NewTaskFormPart.Component open={formOpen} onClose={() => setFormOpen(false)} projectId={projectId} />
        </Suspense>
      )}
    </footer>
  );
}
