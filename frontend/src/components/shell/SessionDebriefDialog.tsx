import { useEffect, useState } from 'react';
import { api } from '../../api/client';
import { errorMessage } from '../../api/bridge';
import { utcDay } from '../../lib/dates';
import { useDebriefStore } from '../../stores/debriefStore';
import { useTasksStore } from '../../stores/tasksStore';
import { pushToast } from '../../stores/toastStore';
import { Button } from '../ui/Button';
import { Modal } from '../ui/Dialog';
import { TextInput } from '../ui/TextInput';
import { DialogFooter } from '../ui/DialogFooter';

/** The task's notes with the debrief line appended ("[yyyy-mm-dd] answer", a blank line apart). */
export function appendDebrief(notes: string | null, answer: string, day: string): string {
  const line = `[${day}] ${answer}`;
  return notes ? `${notes}\n\n${line}` : line;
}

/**
 * Appends the answer to the task's current notes. The notes are read fresh by id first (an
 * update with nothing in it answers the stored task), so notes the page never loaded are kept.
 */
export async function saveDebrief(taskId: string, answer: string, now: Date = new Date()): Promise<void> {
  const current = await api.updateTask(taskId, {});
  await api.updateTask(taskId, { notes: appendDebrief(current.notes, answer, utcDay(now)) });
}

export function SessionDebriefDialog() {
  const pendingTaskId = useDebriefStore((s) => s.pendingTaskId);
  const task = useTasksStore((s) => s.tasks.find((t) => t.id === pendingTaskId));
  const [answer, setAnswer] = useState('');
  useEffect(() => setAnswer(''), [pendingTaskId]);

  const skip = () => useDebriefStore.getState().clear();
  const save = async () => {
    const id = pendingTaskId;
    const text = answer.trim();
    if (!id || text === '') return skip();
    try {
      await saveDebrief(id, text);
      pushToast('Debrief saved');
    } catch (e) {
      pushToast('Save failed', errorMessage(e));
    }
    skip();
  };

  return (
    <Modal
      open={pendingTaskId !== null}
      onOpenChange={(open) => !open && skip()}
      title="Session debrief"
      className="top-[28%] w-[460px] translate-y-0"
    >
      {task && <p className="-mt-1 mb-3 truncate text-sm text-text-dim" dir="auto">{task.title}</p>}
      <TextInput
        autoFocus
        placeholder="What did you accomplish?"
        value={answer}
        onChange={(e) => setAnswer(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            e.preventDefault();
            void save();
          }
        }}
      />
      <DialogFooter>
        <Button variant="ghost" onClick={skip}>
          Skip
        </Button>
        <Button variant="primary" disabled={answer.trim() === ''} onClick={() => void save()}>
          Save
        </Button>
      </DialogFooter>
    </Modal>
  );
}
