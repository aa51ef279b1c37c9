import { formatDistanceToNow } from 'date-fns';
import { useEffect, useRef, useState } from 'react';
import type { Project } from '../../api/types';
import { Button } from '../../components/ui/Button';
import { ColorDot } from '../../components/ui/ColorDot';
import { SelectField } from '../../components/ui/SelectField';
import { errorMessage } from '../../api/bridge';
import { appBadge } from './inboxModel';

export function relativeTime(iso: string): string {
  const t = Date.parse(iso);
  return Number.isFinite(t) ? formatDistanceToNow(new Date(t), { addSuffix: true }) : iso;
}

export function NotificationHeader({ appName, deliveredAt, star }: { appName: string; deliveredAt: string; star?: boolean }) {
  return (
    <div className="flex min-w-0 items-center gap-2">
      <div className="relative flex h-9 w-9 shrink-0 items-center justify-center rounded-lg bg-bg-card text-xs font-semibold text-text-dim">
        <bdi>{appBadge(appName)}</bdi>
        {star && <span className="absolute -right-1 -top-1 text-[10px] text-prio-p2" aria-label="VIP">★</span>}
      </div>
      <div className="min-w-0">
        <div className="truncate text-sm font-medium" dir="auto">{appName}</div>
        <div className="text-xs text-text-faint">{relativeTime(deliveredAt)}</div>
      </div>
    </div>
  );
}

export function ProjectChip({ project }: { project: Project | undefined }) {
  if (!project) return <span className="text-text-faint">no project match</span>;
  return (
    <span className="inline-flex items-center gap-1 rounded-full bg-bg-card px-2 py-0.5 text-xs">
      <ColorDot color={project.color} size={8} />
      <bdi>{project.name}</bdi>
    </span>
  );
}

export const projectOptions = (projects: Project[]) =>
  projects.map((p) => ({ value: p.id, label: p.name, leading: <ColorDot color={p.color} size={8} /> }));

/** A title and a project, then "create": shared by the notifications' manual triage and the queue. */
export function PromoteForm({
  defaultTitle,
  defaultProjectId,
  projects,
  submitLabel,
  onSubmit,
  onCancel,
}: {
  defaultTitle: string;
  defaultProjectId: string | undefined;
  projects: Project[];
  submitLabel: string;
  onSubmit: (title: string, projectId: string) => Promise<void>;
  onCancel: () => void;
}) {
  const [title, setTitle] = useState(defaultTitle);
  const [projectId, setProjectId] = useState(defaultProjectId ?? '');
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const ref = useRef<HTMLInputElement>(null);
  useEffect(() => ref.current?.focus(), []);
  const ready = !saving && projectId !== '' && title.trim() !== '';
  const submit = async () => {
    if (!ready) return;
    setSaving(true);
    setError(null);
    try {
      await onSubmit(title.trim(), projectId);
    } catch (e) {
      setError(errorMessage(e));
      setSaving(false);
    }
  };
  return (
    <div className="mt-2 flex flex-col gap-2" data-testid="promote-form">
      <input
        dir="auto"
        ref={ref}
        value={title}
        placeholder="Task title"
        aria-label="Task title"
        onChange={(e) => setTitle(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && !e.shiftKey) {
            e.preventDefault();
            void submit();
          } else if (e.key === 'Escape') {
            e.preventDefault();
            onCancel();
          }
        }}
        className="h-9 rounded-lg border border-line bg-bg px-3 text-sm outline-none focus:border-accent"
      />
      <SelectField value={projectId} onValueChange={setProjectId} options={projectOptions(projects)} placeholder="Choose project…" ariaLabel="Project" />
      <div className="flex items-center gap-2">
        <Button size="sm" variant="primary" disabled={!ready} onClick={() => void submit()}>
          {saving ? 'Creating…' : submitLabel}
        </Button>
        <Button size="sm" variant="ghost" onClick={onCancel}>
          Cancel
        </Button>
        {error && <span className="text-xs text-prio-p1">{error}</span>}
      </div>
    </div>
  );
}
