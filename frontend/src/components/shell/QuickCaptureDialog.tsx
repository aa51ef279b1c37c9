import { useEffect, useState } from 'react';
import type { Project } from '../../api/types';
import { Modal } from '../ui/Dialog';
import { localDay } from '../../lib/dates';
import { inboxProject, useProjectsStore } from '../../stores/projectsStore';
import { useTasksStore } from '../../stores/tasksStore';
import { pushToast } from '../../stores/toastStore';
import { focusWhenShown, taskRowTarget } from '../ui/focusReturn';
import { ignored } from '../../api/ignored';
import { isolate } from '../../lib/bidi';
import { dropUnsent, keepUnsent, unsentQuickAdd } from '../../lib/unsentEdits';

/**
 * Adds the typed line to a task of the project quick adds land in, scheduled today; answers that
 * project, or null when nothing was added (blank text, no project).
 */
export async function quickAdd(text: string, now: Date = new Date()): Promise<Project | null> {
  const title = text.trim();
  if (title === '') return null;
  const project = inboxProject(useProjectsStore.getState().projects);
  if (!project) return null;
  const made = await useTasksStore.getState().create({ project_id: project.id, title, scheduled_for_date: localDay(now) });
  // Once the dialog has closed the focus goes to the new row, where the screen shows it.
  focusWhenShown(taskRowTarget(made.id));
  return project;
}

export function QuickCaptureDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const [text, setText] = useState('');
  // Where Enter files the task: the Inbox when there is one, else the first project.
  const target = useProjectsStore((s) => inboxProject(s.projects));
  useEffect(() => {
    if (!open) return;
    // The line a page that went away had in the dialog comes back; any other opening starts empty.
    setText(unsentQuickAdd());
    const projects = useProjectsStore.getState();
    projects.ensureLoaded().catch(ignored('shell', 'the dialog offers no projects until they load'));
  }, [open]);

  return (
    <Modal
      open={open}
      onOpenChange={(o) => {
        if (o) return;
        dropUnsent('quick_add');
        onClose();
      }}
      title="Quick capture"
      titleClassName="mb-2 text-xs font-medium uppercase tracking-wide text-text-faint"
      className="top-[20%] w-[520px] translate-y-0 p-4"
    >
      <input
        autoFocus
        dir="auto"
        value={text}
        onChange={(e) => {
          setText(e.target.value);
          if (e.target.value.trim() === '') dropUnsent('quick_add');
          else keepUnsent({ kind: 'quick_add', text: e.target.value });
        }}
        onKeyDown={(e) => {
          if (e.key !== 'Enter') return;
          e.preventDefault();
          quickAdd(text).then((project) => {
            if (!project) return;
            pushToast(`Added to ${isolate(project.name)}`, text.trim());
            dropUnsent('quick_add');
            onClose();
          }, ignored('shell', 'the dialog stays open with its text'));
        }}
        placeholder="Type a task and press Enter…"
        className="h-11 w-full rounded-lg bg-bg-card px-3 text-base text-text outline-none placeholder:text-text-faint focus:ring-2 focus:ring-accent/50"
      />
      <p className="mt-2 text-right text-xs text-text-faint" data-testid="quick-capture-target">
        {target ? `Lands in ${isolate(target.name)}` : 'Create a project first'} · Esc to dismiss
      </p>
    </Modal>
  );
}
