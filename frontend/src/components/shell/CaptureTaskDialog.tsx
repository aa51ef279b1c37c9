import { useEffect, useState } from 'react';
import { errorMessage } from '../../api/bridge';
import type { CaptureNewTaskPayload } from '../../api/types';
import { localDay } from '../../lib/dates';
import { inboxProject, useProjectsStore } from '../../stores/projectsStore';
import { useTasksStore } from '../../stores/tasksStore';
import { focusWhenShown, taskRowTarget } from '../ui/focusReturn';
import { pushToast } from '../../stores/toastStore';
import { Button, DatePicker, DateTimePicker, FormField, Modal, SelectField, TextArea, TextInput } from '../ui';
import { EstimateField, parseEstimate, projectOptions } from './taskFields';
import { ignored } from '../../api/ignored';
import { DialogFooter } from '../ui/DialogFooter';

export const PRIORITY_OPTIONS = [
  { value: '1', label: 'P1 urgent' },
  { value: '2', label: 'P2 important' },
  { value: '3', label: 'P3 normal' },
  { value: '4', label: 'P4 low' },
];

interface Fields {
  title: string;
  projectId: string;
  priority: string;
  estimate: string;
  scheduled: string | null;
  deadline: string | null;
  notes: string;
}

function fieldsFrom(seed: CaptureNewTaskPayload): Fields {
  const projects = useProjectsStore.getState().projects;
  const seeded = seed.project_id && projects.some((p) => p.id === seed.project_id) ? seed.project_id : null;
  return {
    title: seed.title ?? '',
    projectId: seeded ?? inboxProject(projects)?.id ?? '',
    priority: '3',
    estimate: '',
    scheduled: localDay(),
    deadline: null,
    notes: seed.notes ?? '',
  };
}

export interface CaptureTaskDialogProps {
  seed: CaptureNewTaskPayload | null;
  onClose: () => void;
}

/** The full task form that finishes a "Save as task" from the capture popover. */
export function CaptureTaskDialog({ seed, onClose }: CaptureTaskDialogProps) {
  const projects = useProjectsStore((s) => s.projects);
  const [fields, setFields] = useState<Fields | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (!seed) return;
    const store = useProjectsStore.getState();
    store.ensureLoaded().catch(ignored('shell', 'the dialog offers no projects until they load'));
  }, [seed]);
  useEffect(() => setFields(seed ? fieldsFrom(seed) : null), [seed, projects]);

  const set = <K extends keyof Fields>(key: K, value: Fields[K]) => setFields((f) => (f ? { ...f, [key]: value } : f));
  const estimate = fields ? parseEstimate(fields.estimate) : null;
  const canCreate = !!fields && fields.title.trim() !== '' && fields.projectId !== '' && estimate !== undefined && !busy;

  const create = async () => {
    if (!fields || !canCreate) return;
    setBusy(true);
    try {
      const made = await useTasksStore.getState().create({
        project_id: fields.projectId,
        title: fields.title.trim(),
        notes: fields.notes === '' ? null : fields.notes,
        priority: Number(fields.priority),
        estimated_minutes: estimate,
        scheduled_for_date: fields.scheduled,
        deadline_at: fields.deadline,
      });
      pushToast('Task created');
      focusWhenShown(taskRowTarget(made.id));
      onClose();
    } catch (e) {
      pushToast(`Create failed: ${errorMessage(e)}`);
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal
      open={seed !== null}
      onOpenChange={(open) => !open && onClose()}
      title="New task from capture"
      className="top-[12%] w-[560px] translate-y-0"
    >
      {fields && (
        <>
          <div className="flex flex-col gap-3">
            <TextInput
              autoFocus
              className="h-11 text-base"
              placeholder="Task title"
              value={fields.title}
              onChange={(e) => set('title', e.target.value)}
              onKeyDown={(e) => {
                if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
                  e.preventDefault();
                  void create();
                }
              }}
            />
            <div className="grid max-h-[70vh] grid-cols-2 gap-3 overflow-y-auto">
              <FormField label="Project">
                <SelectField
                  ariaLabel="Project"
                  value={fields.projectId}
                  onValueChange={(v) => set('projectId', v)}
                  options={projectOptions(projects)}
                />
              </FormField>
              <FormField label="Priority">
                <SelectField ariaLabel="Priority" value={fields.priority} onValueChange={(v) => set('priority', v)} options={PRIORITY_OPTIONS} />
              </FormField>
              <EstimateField id="capture-estimate" value={fields.estimate} onChange={(v) => set('estimate', v)} />
              <FormField label="Scheduled">
                <DatePicker value={fields.scheduled} onChange={(d) => set('scheduled', d)} />
              </FormField>
              <FormField label="Deadline" className="col-span-2">
                <DateTimePicker value={fields.deadline} onChange={(d) => set('deadline', d)} />
              </FormField>
              <FormField label="Notes" htmlFor="capture-notes" className="col-span-2">
                <TextArea id="capture-notes" rows={4} value={fields.notes} onChange={(e) => set('notes', e.target.value)} />
              </FormField>
            </div>
          </div>
          <DialogFooter>
            <Button variant="ghost" onClick={onClose}>
              Cancel
            </Button>
            <Button variant="primary" disabled={!canCreate} onClick={() => void create()}>
              {busy ? 'Creating…' : 'Create task'}
            </Button>
          </DialogFooter>
        </>
      )}
    </Modal>
  );
}
