import { useState } from 'react';
import { errorMessage } from '../../api/bridge';
import { api } from '../../api/client';
import { Button, ColorSwatches, FormField, Modal, SelectField, TextInput } from '../../components/ui';
import { pushToast } from '../../stores/toastStore';
import { HABIT_COLORS, HABIT_FREQUENCIES } from './habitsModel';
import { DialogFooter } from '../../components/ui/DialogFooter';
import { focusWhenShown } from '../../components/ui/focusReturn';
import { markNewRow, newRowTarget } from '../../components/ui/newRow';

interface Form {
  name: string;
  color: string;
  frequency: string;
}

const EMPTY: Form = { name: '', color: HABIT_COLORS[0], frequency: 'daily' };

export interface NewHabitDialogProps {
  open: boolean;
  onClose: () => void;
  onCreated: () => void;
}

export function NewHabitDialog({ open, onClose, onCreated }: NewHabitDialogProps) {
  const [form, setForm] = useState<Form>(EMPTY);
  const set = <K extends keyof Form>(key: K, value: Form[K]) => setForm((f) => ({ ...f, [key]: value }));
  const blank = form.name.trim() === '';

  const create = async () => {
    if (blank) return;
    try {
      // The new habit is brought into view and marked, wherever the list puts it, and takes the
      // focus there: the way back to "New habit" would scroll the list back to its top.
      const habit = await api.createHabit({ name: form.name.trim(), color: form.color, frequency: form.frequency });
      if (habit) {
        markNewRow(habit.id);
        focusWhenShown(newRowTarget(habit.id), { preventScroll: true });
      }
    } catch (e) {
      pushToast(`Create failed: ${errorMessage(e)}`);
      return;
    }
    pushToast('Habit created');
    setForm(EMPTY);
    onClose();
    onCreated();
  };

  return (
    <Modal
      open={open}
      onOpenChange={(o) => !o && onClose()}
      title="New habit"
      className="top-1/3 w-[460px]"
    >
      <form
        data-testid="new-habit-dialog"
        onSubmit={(e) => {
          e.preventDefault();
          void create();
        }}
      >
        <div className="flex flex-col gap-3">
          <FormField label="Name" htmlFor="habit-name">
            <TextInput
              id="habit-name"
              autoFocus
              placeholder="e.g. Read 20 minutes"
              value={form.name}
              onChange={(e) => set('name', e.target.value)}
            />
          </FormField>
          <FormField label="Color">
            <ColorSwatches colors={HABIT_COLORS} value={form.color} onChange={(c) => set('color', c)} />
          </FormField>
          <FormField label="Frequency">
            <SelectField
              ariaLabel="Frequency"
              value={form.frequency}
              onValueChange={(v) => set('frequency', v)}
              options={HABIT_FREQUENCIES}
            />
          </FormField>
        </div>
        <DialogFooter>
          <Button variant="ghost" onClick={onClose}>
            Cancel
          </Button>
          <Button variant="primary" type="submit" disabled={blank}>
            Create
          </Button>
        </DialogFooter>
      </form>
    </Modal>
  );
}
