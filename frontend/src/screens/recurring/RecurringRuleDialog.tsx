import { useEffect, useState } from 'react';
import type { Project } from '../../api/types';
import { Button, ColorDot, FormField, Modal, SelectField, TextInput } from '../../components/ui';
import { weekdayNames } from '../../lib/localDates';
import { FREQ_OPTIONS, parseRuleTime, PRIORITY_OPTIONS, toggleDay, type RuleForm } from './recurringModel';
import { ignoreFailure } from '../../api/ignored';
import { DialogFooter } from '../../components/ui/DialogFooter';

export interface RecurringRuleDialogProps {
  open: boolean;
  initial: RuleForm;
  projects: Project[];
  onClose: () => void;
  /** Resolves once saved; a rejection keeps the dialog open with its form. */
  onSave: (form: RuleForm) => Promise<void>;
}

export function RecurringRuleDialog({ open, initial, projects, onClose, onSave }: RecurringRuleDialogProps) {
  const [form, setForm] = useState<RuleForm>(initial);
  const [saving, setSaving] = useState(false);
  // A time half typed is not yet wrong: its problem shows once the field is left.
  const [timeLeft, setTimeLeft] = useState(false);
  // Every opening starts from the rule (or a new form) again.
  useEffect(() => {
    if (!open) return;
    setForm(initial);
    setTimeLeft(false);
  }, [open, initial]);
  const set = <K extends keyof RuleForm>(key: K, value: RuleForm[K]) => setForm((f) => ({ ...f, [key]: value }));
  const editing = form.id !== undefined;
  const badTime = parseRuleTime(form.time_of_day) === undefined;
  const canSave = form.title_template.trim() !== '' && form.project_id !== '' && !badTime && !saving;

  const save = async () => {
    if (!canSave) return;
    setSaving(true);
    try {
      await onSave(form);
    } catch (e) {
      ignoreFailure('recurring', 'the caller has said why; the form stays', e);
    } finally {
      setSaving(false);
    }
  };

  const projectOptions = projects.map((p) => ({ value: p.id, label: p.name, leading: <ColorDot color={p.color} /> }));

  return (
    <Modal
      open={open}
      onOpenChange={(o) => !o && onClose()}
      title={editing ? 'Edit recurring rule' : 'New recurring rule'}
      className="w-[520px]"
    >
      <form
        data-testid="rule-dialog"
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <div className="flex max-h-[70vh] flex-col gap-3 overflow-y-auto pr-1">
          <FormField label="Title template" htmlFor="rule-title">
            <TextInput
              id="rule-title"
              autoFocus
              placeholder="e.g. Daily standup notes"
              value={form.title_template}
              onChange={(e) => set('title_template', e.target.value)}
            />
          </FormField>
          <div className="grid grid-cols-2 gap-3">
            <FormField
              label="Project"
              // The project of an existing rule cannot change: its tasks and its schedule belong to it.
              description={editing ? 'A rule stays in the project it was made in.' : undefined}
            >
              <SelectField
                ariaLabel="Project"
                value={form.project_id}
                onValueChange={(v) => set('project_id', v)}
                options={projectOptions}
                placeholder="Choose a project"
                disabled={editing}
              />
            </FormField>
            <FormField label="Frequency">
              <SelectField
                ariaLabel="Frequency"
                value={FREQ_OPTIONS.some((o) => o.value === form.freq) ? form.freq : 'daily'}
                onValueChange={(v) => set('freq', v)}
                options={FREQ_OPTIONS}
              />
            </FormField>
          </div>
          {form.freq === 'weekly' && (
            <FormField label="Days">
              <div className="flex flex-wrap gap-1" role="group" aria-label="Days">
                {weekdayNames().map((label, i) => {
                  const day = i + 1;
                  const chosen = form.days.includes(day);
                  return (
                    <Button
                      key={day}
                      size="sm"
                      variant={chosen ? 'primary' : 'secondary'}
                      aria-pressed={chosen}
                      onClick={() => set('days', toggleDay(form.days, day))}
                    >
                      {label}
                    </Button>
                  );
                })}
              </div>
            </FormField>
          )}
          {form.freq === 'monthly' && (
            <FormField label="Day of month" htmlFor="rule-day">
              <TextInput
                id="rule-day"
                type="number"
                min={1}
                max={31}
                fullWidth={false}
                className="w-24"
                value={form.day_of_month ?? 1}
                onChange={(e) => {
                  const n = Math.round(Number(e.target.value));
                  set('day_of_month', Number.isFinite(n) ? Math.min(31, Math.max(1, n)) : 1);
                }}
              />
            </FormField>
          )}
          <div className="grid grid-cols-2 gap-3">
            <FormField label="Time (optional)" htmlFor="rule-time" error={badTime && timeLeft ? 'Write the time as HH:MM, 00:00 to 23:59.' : undefined}>
              {/* A text field: the engine's time field shows a grey time when empty, which reads as set. */}
              <TextInput
                id="rule-time"
                inputMode="numeric"
                maxLength={5}
                placeholder="No time (HH:MM)"
                aria-invalid={badTime || undefined}
                value={form.time_of_day}
                onChange={(e) => set('time_of_day', e.target.value)}
                onBlur={() => setTimeLeft(true)}
              />
            </FormField>
            <FormField label="Estimate (min)" htmlFor="rule-estimate">
              <TextInput
                id="rule-estimate"
                type="number"
                min={0}
                value={form.estimated_minutes}
                onChange={(e) => set('estimated_minutes', e.target.value)}
              />
            </FormField>
          </div>
          <FormField label="Priority" className="w-40">
            <SelectField
              ariaLabel="Priority"
              value={PRIORITY_OPTIONS.some((o) => o.value === String(form.priority)) ? String(form.priority) : '3'}
              onValueChange={(v) => set('priority', Number(v))}
              options={PRIORITY_OPTIONS}
            />
          </FormField>
        </div>
        <DialogFooter>
          <Button variant="ghost" onClick={onClose}>
            Cancel
          </Button>
          <Button variant="primary" type="submit" disabled={!canSave}>
            Save rule
          </Button>
        </DialogFooter>
      </form>
    </Modal>
  );
}
