import { useEffect, useRef, useState } from 'react';
import { localDay, mondayOfWeek, tomorrowLocal } from '../../lib/dates';
import { useProjectsStore } from '../../stores/projectsStore';
import { useTasksStore } from '../../stores/tasksStore';
import { pushToast } from '../../stores/toastStore';
import { formatDeadline } from '../tasks/format';
import { focusWhenShown, taskRowTarget } from '../ui/focusReturn';
import { markNewRow } from '../ui/newRow';
import { Button, DatePicker, FormField, Modal, SelectField, TextInput } from '../ui';
import { EstimateField, parseEstimate, projectOptions } from './taskFields';
import { ignoreFailure } from '../../api/ignored';
import { DialogFooter } from '../ui/DialogFooter';
import { isolate } from '../../lib/bidi';

export type ScheduleChoice = 'today' | 'tomorrow' | 'this_week' | 'backlog' | 'custom';

const SCHEDULES: { value: ScheduleChoice; label: string }[] = [
  { value: 'today', label: 'Today' },
  { value: 'tomorrow', label: 'Tomorrow' },
  { value: 'this_week', label: 'This week' },
  { value: 'backlog', label: 'Backlog (unscheduled)' },
  { value: 'custom', label: 'Custom date…' },
];

/** The day a schedule choice stands for, from the local clock; null leaves the task undated. */
export function scheduledDay(choice: ScheduleChoice, custom: string, now: Date = new Date()): string | null {
  switch (choice) {
    case 'today':
      return localDay(now);
    case 'tomorrow':
      return tomorrowLocal(now);
    case 'this_week':
      return mondayOfWeek(now);
    case 'custom':
      return custom === '' ? null : custom;
    default:
      return null;
  }
}

/** The schedule as the toast names it: "Today", "Backlog", "Dec 28". */
export function whenLabel(choice: ScheduleChoice, custom: string): string {
  if (choice === 'custom') return custom === '' ? 'Backlog' : formatDeadline(custom);
  return choice === 'backlog' ? 'Backlog' : (SCHEDULES.find((s) => s.value === choice)?.label ?? '');
}

export interface NewTaskFormProps {
  open: boolean;
  onClose: () => void;
  /** The project the form was opened from, chosen at first; else the first project. */
  projectId?: string;
}

export function NewTaskForm({ open, onClose, projectId: fromProject }: NewTaskFormProps) {
  const projects = useProjectsStore((s) => s.projects);
  const [title, setTitle] = useState('');
  const [projectId, setProjectId] = useState('');
  const [estimate, setEstimate] = useState('');
  const [schedule, setSchedule] = useState<ScheduleChoice>('today');
  const [custom, setCustom] = useState('');
  const titleRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!open) return;
    setTitle('');
    setEstimate('');
    setCustom('');
    setSchedule('today');
    const { projects: all, byId } = useProjectsStore.getState();
    setProjectId(fromProject && fromProject in byId ? fromProject : (all[0]?.id ?? ''));
    const focus = setTimeout(() => titleRef.current?.focus(), 30);
    return () => clearTimeout(focus);
  }, [open, fromProject]);

  const estimateValue = parseEstimate(estimate);
  const canAdd = title.trim() !== '' && projectId !== '' && estimateValue !== undefined;

  const submit = async () => {
    if (!canAdd) return;
    try {
      const made = await useTasksStore.getState().create({
        project_id: projectId,
        title: title.trim(),
        estimated_minutes: estimateValue,
        scheduled_for_date: scheduledDay(schedule, custom),
      });
      // The list that holds it brings it into view and marks it; the focus goes to it there.
      focusWhenShown(taskRowTarget(made.id), { preventScroll: true });
      markNewRow(made.id);
      // The screen shown may not list it: the toast says where it went.
      const project = useProjectsStore.getState().byId[projectId];
      pushToast(project ? `Added to ${isolate(project.name)}` : 'Task added', `${isolate(made.title)} · ${whenLabel(schedule, custom)}`);
      onClose();
    } catch (e) {
      ignoreFailure('tasks', 'the form stays open with its values', e);
    }
  };
  const onEnter = (e: React.KeyboardEvent) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      void submit();
    }
  };

  return (
    <Modal
      open={open}
      onOpenChange={(o) => !o && onClose()}
      title="Add new task"
      className="top-[18%] w-[440px] translate-y-0"
      onOpenAutoFocus={(e) => e.preventDefault()}
    >
      <div className="flex flex-col gap-3">
        <TextInput ref={titleRef} placeholder="Task title" value={title} onChange={(e) => setTitle(e.target.value)} onKeyDown={onEnter} />
        <div className="grid grid-cols-2 gap-3">
          <FormField label="Project">
            <SelectField
              ariaLabel="Project"
              value={projectId}
              onValueChange={setProjectId}
              placeholder={projects.length === 0 ? 'No projects' : 'Select project'}
              options={projectOptions(projects)}
            />
          </FormField>
          <EstimateField id="new-task-estimate" value={estimate} onChange={setEstimate} onKeyDown={onEnter} />
        </div>
        <div className="grid grid-cols-2 gap-3">
          <FormField label="Scheduled">
            <SelectField
              ariaLabel="Scheduled"
              value={schedule}
              onValueChange={(v) => setSchedule(v as ScheduleChoice)}
              options={SCHEDULES}
            />
          </FormField>
          {schedule === 'custom' && (
            <FormField label="Custom date">
              <DatePicker value={custom} onChange={(d) => setCustom(d ?? '')} />
            </FormField>
          )}
        </div>
      </div>
      <DialogFooter>
        <Button variant="ghost" onClick={onClose}>
          Cancel
        </Button>
        <Button variant="primary" disabled={!canAdd} onClick={() => void submit()}>
          Add
        </Button>
      </DialogFooter>
    </Modal>
  );
}
