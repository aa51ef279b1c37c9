import * as RadixDialog from '@radix-ui/react-dialog';
import { useEffect, useState } from 'react';
import { localDay } from '../../lib/dates';
import { inboxProject, useProjectsStore } from '../../stores/projectsStore';
import { useTasksStore } from '../../stores/tasksStore';
import { ignored } from '../../api/ignored';

/** Adds the typed line to a task of the project quick adds land in, scheduled today. */
export async function quickAdd(text: string, now: Date = new Date()): Promise<boolean> {
  const title = text.trim();
  if (title === '') return false;
  const project = inboxProject(useProjectsStore.getState().projects);
  if (!project) return false;
  await useTasksStore.getState().create({ project_id: project.id, title, scheduled_for_date: localDay(now) });
  return true;
}

export function QuickCaptureDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const [text, setText] = useState('');
  useEffect(() => {
    if (!open) return;
    setText('');
    const projects = useProjectsStore.getState();
    projects.ensureLoaded().catch(ignored('shell', 'the dialog offers no projects until they load'));
  }, [open]);

  return (
    <RadixDialog.Root open={open} onOpenChange={(o) => !o && onClose()}>
      <RadixDialog.Portal>
        <RadixDialog.Overlay className="fixed inset-0 z-40 bg-black/50 backdrop-blur-sm data-[state=open]:animate-fade-in data-[state=closed]:animate-fade-out" />
        <RadixDialog.Content
          aria-describedby={undefined}
          className="fixed left-1/2 top-[20%] z-50 w-[520px] max-w-[92vw] -translate-x-1/2 rounded-2xl border border-line bg-bg-soft p-4 text-text shadow-2xl data-[state=open]:animate-fade-in data-[state=closed]:animate-fade-out focus:outline-none"
        >
          <RadixDialog.Title className="mb-2 text-xs font-medium uppercase tracking-wide text-text-faint">
            Quick capture
          </RadixDialog.Title>
          <input
            autoFocus
            value={text}
            onChange={(e) => setText(e.target.value)}
            onKeyDown={(e) => {
              if (e.key !== 'Enter') return;
              e.preventDefault();
              quickAdd(text).then((added) => added && onClose(), ignored('shell', 'the dialog stays open with its text'));
            }}
            placeholder="Type a task and press Enter…"
            className="h-11 w-full rounded-lg bg-bg-card px-3 text-base text-text outline-none placeholder:text-text-faint focus:ring-2 focus:ring-accent/50"
          />
          <p className="mt-2 text-right text-xs text-text-faint">Lands in your Inbox · Esc to dismiss</p>
        </RadixDialog.Content>
      </RadixDialog.Portal>
    </RadixDialog.Root>
  );
}
