import type { ReactNode } from 'react';

/** A titled block of rows. */
export function SettingsSection({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="flex flex-col gap-2" data-section={title}>
      <h3 className="text-[11px] font-semibold uppercase tracking-wider text-text-faint">{title}</h3>
      <div className="flex flex-col gap-4 rounded-xl bg-bg-soft p-4">{children}</div>
    </section>
  );
}

/** A label on the left (with an optional faint hint line) and its control on the right. */
export function SettingsRow({ label, hint, children }: { label: ReactNode; hint?: ReactNode; children?: ReactNode }) {
  return (
    <div className="flex flex-wrap items-center justify-between gap-x-4 gap-y-2" data-row={typeof label === 'string' ? label : undefined}>
      <div className="min-w-0">
        <div className="text-sm text-text">{label}</div>
        {hint && <div className="text-xs text-text-faint">{hint}</div>}
      </div>
      {children !== undefined && <div className="flex shrink-0 items-center gap-2">{children}</div>}
    </div>
  );
}
