import { ChartColumn, House, LayoutGrid, CalendarCheck, Zap, type LucideIcon } from 'lucide-react';
import { Suspense, useState } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';
import type { ScreenKind } from '../../app/nav';
import { NewTaskFormPart, useOpenedOnce } from '../../app/shellParts';

const DESTINATIONS: { kind: ScreenKind; label: string; icon: LucideIcon; also?: ScreenKind[] }[] = [
  { kind: 'dashboard', label: 'Home', icon: House, also: ['archived'] },
  { kind: 'today', label: 'Today', icon: CalendarCheck },
  { kind: 'board', label: 'Board', icon: LayoutGrid },
  { kind: 'reports', label: 'Reports', icon: ChartColumn },
];

export interface FooterBarProps {
  current: ScreenKind;
  onNavigate: (kind: ScreenKind) => void;
}

export function FooterBar({ current, onNavigate }: FooterBarProps) {
  const [formOpen, setFormOpen] = useState(false);
  const formShown = useOpenedOnce(formOpen);
  return (
    <footer className="flex h-14 shrink-0 items-center gap-1 border-t border-line bg-bg-soft px-3">
      {DESTINATIONS.map(({ kind, label, icon: Icon, also }) => {
        const active = current === kind || (also?.includes(current) ?? false);
        return (
          <button
            key={kind}
            type="button"
            onClick={() => onNavigate(kind)}
            aria-current={active ? 'page' : undefined}
            className={cn(
              'flex h-9 items-center gap-2 rounded-lg px-3 text-sm transition-colors',
              active ? 'bg-accent/15 text-text' : 'text-text-dim hover:bg-bg-card hover:text-text',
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
          <NewTaskFormPart.Component open={formOpen} onClose={() => setFormOpen(false)} />
        </Suspense>
      )}
    </footer>
  );
}
