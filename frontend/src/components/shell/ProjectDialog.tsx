import * as AlertDialog from '@radix-ui/react-alert-dialog';
import { Archive, ArchiveRestore, Copy, Trash2 } from 'lucide-react';
import { useEffect, useState } from 'react';
import { api } from '../../api/client';
import type { Project } from '../../api/types';
import { useProjectsStore } from '../../stores/projectsStore';
import { Button } from '../ui/Button';
import { ColorSwatches } from '../ui/ColorSwatches';
import { Modal } from '../ui/Dialog';
import { FormField } from '../ui/FormField';
import { SelectField } from '../ui/SelectField';
import { TextArea } from '../ui/TextArea';
import { TextInput } from '../ui/TextInput';
import { ignored, ignoreFailure } from '../../api/ignored';
import { PROJECT_COLORS } from './projectColors';
import { DialogFooter } from '../ui/DialogFooter';
import { markNewRow } from '../ui/newRow';

export { PROJECT_COLORS };

export const PROJECT_TEMPLATES = [
  { value: 'blank', label: 'Blank' },
  { value: 'software', label: 'Software project' },
  { value: 'client', label: 'Client engagement' },
  { value: 'personal', label: 'Personal goal' },
  { value: 'habits', label: 'Habits' },
];

interface Form {
  name: string;
  color: string;
  client_name: string;
  description: string;
  keywords: string;
  template: string;
}

function formFor(project: Project | 'new' | null): Form {
  if (project && project !== 'new') {
    return {
      name: project.name,
      color: project.color,
      client_name: project.client_name ?? '',
      description: project.description ?? '',
      keywords: project.keywords ?? '',
      template: 'blank',
    };
  }
  return { name: '', color: PROJECT_COLORS[0], client_name: '', description: '', keywords: '', template: 'blank' };
}

const orNull = (s: string) => (s === '' ? null : s);

export interface ProjectDialogProps {
  /** "new" for a new project, a project to edit, or null when closed. */
  project: Project | 'new' | null;
  onClose: () => void;
}

export function ProjectDialog({ project, onClose }: ProjectDialogProps) {
  const [form, setForm] = useState<Form>(() => formFor(project));
  const [confirming, setConfirming] = useState(false);
  const store = useProjectsStore.getState;
  useEffect(() => {
    setForm(formFor(project));
    setConfirming(false);
  }, [project]);

  const isNew = project === 'new';
  const existing = project && project !== 'new' ? project : null;
  const set = <K extends keyof Form>(key: K, value: Form[K]) => setForm((f) => ({ ...f, [key]: value }));

  const save = async () => {
    try {
      if (existing) {
        // Emptied fields are sent empty so that what the user cleared stays cleared.
        await store().update(existing.id, {
          name: form.name,
          color: form.color,
          client_name: form.client_name,
          description: form.description,
          keywords: form.keywords,
        });
      } else {
        const created = await store().create({
          name: form.name,
          color: form.color,
          client_name: orNull(form.client_name),
          description: orNull(form.description),
          keywords: orNull(form.keywords),
        });
        // Its card on the start screen is brought into view and marked.
        markNewRow(created.id);
        if (form.template !== 'blank') await api.seedProjectFromTemplate(created.id, form.template).catch(ignored('projects', "the new project starts without its template's tasks"));
      }
      onClose();
    } catch (e) {
      ignoreFailure('projects', 'the dialog stays open with what was typed', e);
    }
  };

  const toggleArchived = async () => {
    if (!existing) return;
    await store().update(existing.id, { archived: existing.archived !== 1 }).catch(ignored('projects', 'the project stays as it was'));
    onClose();
  };

  const duplicate = async () => {
    if (!existing) return;
    try {
      await api.duplicateProject(existing.id);
      await store().load();
    } catch (e) {
      ignoreFailure('projects', 'the project stays as it was', e);
    }
    onClose();
  };

  const remove = async () => {
    if (!existing) return;
    await store().remove(existing.id).catch(ignored('projects', 'the project stays'));
    setConfirming(false);
    onClose();
  };

  return (
    <Modal
      open={project !== null}
      onOpenChange={(open) => !open && onClose()}
      title={isNew ? 'New project' : 'Edit project'}
      className="w-[420px]"
    >
      <form
        onSubmit={(e) => {
          e.preventDefault();
          if (form.name.trim() !== '') void save();
        }}
      >
        <div className="flex flex-col gap-3">
          <FormField label="Name" htmlFor="project-name">
            <TextInput id="project-name" autoFocus value={form.name} onChange={(e) => set('name', e.target.value)} />
          </FormField>
          <FormField label="Client (optional)" htmlFor="project-client">
            <TextInput id="project-client" value={form.client_name} onChange={(e) => set('client_name', e.target.value)} />
          </FormField>
          <FormField
            label={
              <>
                Description <span className="font-normal">(helps AI triage notifications)</span>
              </>
            }
            htmlFor="project-description"
          >
            <TextArea
              id="project-description"
              rows={2}
              placeholder="What's this project about? Who's involved? What kinds of work belong here?"
              value={form.description}
              onChange={(e) => set('description', e.target.value)}
            />
          </FormField>
          <FormField
            label={
              <>
                Keywords <span className="font-normal">(comma-separated)</span>
              </>
            }
            htmlFor="project-keywords"
          >
            <TextInput
              id="project-keywords"
              placeholder="e.g. Acme, support, urgent, billing"
              value={form.keywords}
              onChange={(e) => set('keywords', e.target.value)}
            />
          </FormField>
          <FormField label="Color">
            <ColorSwatches colors={PROJECT_COLORS} value={form.color} onChange={(c) => set('color', c)} />
          </FormField>
          {isNew && (
            <FormField label="Template">
              <SelectField
                ariaLabel="Template"
                value={form.template}
                onValueChange={(v) => set('template', v)}
                options={PROJECT_TEMPLATES}
              />
            </FormField>
          )}
          {existing && (
            // What can be done to the project as a whole, each named in words, apart from the form's own buttons.
            <div className="mt-1 flex flex-wrap items-center gap-1 border-t border-line pt-3" data-testid="project-actions">
              <Button size="sm" variant="ghost" onClick={() => void toggleArchived()}>
                {existing.archived === 1 ? <ArchiveRestore className="h-4 w-4" aria-hidden="true" /> : <Archive className="h-4 w-4" aria-hidden="true" />}
                {existing.archived === 1 ? 'Restore' : 'Archive'}
              </Button>
              <Button size="sm" variant="ghost" onClick={() => void duplicate()}>
                <Copy className="h-4 w-4" aria-hidden="true" />
                Duplicate
              </Button>
              <Button size="sm" variant="danger" onClick={() => setConfirming(true)}>
                <Trash2 className="h-4 w-4" aria-hidden="true" />
                Delete
              </Button>
            </div>
          )}
        </div>
        <DialogFooter>
          <Button variant="ghost" onClick={onClose}>
            Cancel
          </Button>
          <Button variant="primary" type="submit" disabled={form.name.trim() === ''}>
            Save
          </Button>
        </DialogFooter>
      </form>

      <AlertDialog.Root open={confirming} onOpenChange={setConfirming}>
        <AlertDialog.Portal>
          <AlertDialog.Overlay className="fixed inset-0 z-50 bg-black/70 data-[state=open]:animate-fade-in" />
          <AlertDialog.Content className="fixed left-1/2 top-1/2 z-50 w-[420px] max-w-[92vw] -translate-x-1/2 -translate-y-1/2 rounded-2xl border border-line bg-bg-soft p-5 text-text shadow-2xl data-[state=open]:animate-fade-in">
            <AlertDialog.Title className="text-base font-semibold">Delete project</AlertDialog.Title>
            <AlertDialog.Description className="mt-2 text-sm text-text-dim">
              "{existing?.name}" and all its tasks will be permanently removed. This can't be undone.
            </AlertDialog.Description>
            <DialogFooter>
              <AlertDialog.Cancel asChild>
                <Button variant="ghost">Cancel</Button>
              </AlertDialog.Cancel>
              <Button className="bg-prio-p1 text-bg hover:bg-prio-p1" onClick={() => void remove()}>
                Delete
              </Button>
            </DialogFooter>
          </AlertDialog.Content>
        </AlertDialog.Portal>
      </AlertDialog.Root>
    </Modal>
  );
}
