import type { LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';

export function ScreenHeader({ icon: Icon, eyebrow, title, subtitle, right }: {
  icon: LucideIcon; eyebrow: string; title: string; subtitle: string; right?: ReactNode;
}) {
  return (
    <header className="flex items-start gap-3">
      <span className="flex h-10 w-10 shrink-0 items-center justify-center rounded-xl bg-accent/15 text-accent">
        <Icon className="h-5 w-5" aria-hidden="true" />
      </span>
      <div className="min-w-0 flex-1">
        <p className="text-[11px] font-semibold uppercase tracking-wider text-text-faint">{eyebrow}</p>
        <h1 className="text-xl font-semibold">{title}</h1>
        <p className="text-sm text-text-dim">{subtitle}</p>
      </div>
      {right}
    </header>
  );
}

export function FieldLabel({ label, required }: { label: string; required?: boolean }) {
  return (
    <span className="text-xs font-medium text-text-faint">
      {label}
      {required && <span className="text-prio-p1"> *</span>}
    </span>
  );
}

export function ErrorBox({ children }: { children: ReactNode }) {
  return (
    <div className="rounded-lg border border-prio-p1/40 bg-prio-p1/10 px-3 py-2 text-sm text-prio-p1" role="alert">
      {children}
    </div>
  );
}
