import { Plus } from 'lucide-react';
import { useRef, useState } from 'react';
import { errorMessage } from '../../api/bridge';
import type { Project } from '../../api/types';
import { Button } from '../../components/ui/Button';
import { markNewRow } from '../../components/ui/newRow';
import { afterFrame } from '../../lib/pageCalm';
import { ColorDot } from '../../components/ui/ColorDot';
import { SelectField } from '../../components/ui/SelectField';
import { pushToast } from '../../stores/toastStore';
import { useTasksStore } from '../../stores/tasksStore';

/** Adds a task to the list's day: a project, a title, Enter. */
export function InlineTaskAdder({ defaultDay, projects }: { defaultDay: string; projects: Project[] }) {
  const [projectId, setProjectId] = useState<string | null>(null);
  const [title, setTitle] = useState('');
  const [adding, setAdding] = useState(false);
  const field = useRef<HTMLInputElement>(null);
  if (projects.length === 0) {
    return <p className="text-sm text-text-faint">Create a project first to start adding tasks.</p>;
  }
  const project = projects.find((p) => p.id === projectId) ?? projects[0];

  const add = async () => {
    const trimmed = title.trim();
    if (!trimmed || adding) return;
    setAdding(true);
    try {
      const made = await useTasksStore.getState().create({ project_id: project.id, title: trimmed, scheduled_for_date: defaultDay });
      setTitle('');
      markNewRow(made.id);
      // The list brings the new row into view; the adder, just below it, stays in view for the next one.
      afterFrame(() => field.current?.scrollIntoView({ block: 'nearest' }));
    } catch (e) {
      // The text stays in the field to try again.
      pushToast('Add task failed', errorMessage(e));
    } finally {
      setAdding(false);
    }
  };

  return (
    <div className="flex items-center gap-2 rounded-xl bg-bg-soft p-2 ring-soft" data-testid="inline-adder">
      <div className="w-40 shrink-0">
        <SelectField
          ariaLabel="Project"
          value={project.id}
          onValueChange={setProjectId}
          options={projects.map((p) => ({ value: p.id, label: p.name, leading: <ColorDot color={p.color} /> }))}
          triggerClassName="h-8"
        />
      </div>
      <input
        dir="auto"
        ref={field}
        value={title}
        onChange={(e) => setTitle(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            e.preventDefault();
            void add();
          }
        }}
        placeholder="Add a task..."
        aria-label="Add a task"
        className="h-8 min-w-0 flex-1 rounded-lg bg-bg-card px-3 text-sm text-text outline-none placeholder:text-text-faint focus:ring-2 focus:ring-accent/50"
      />
      <Button variant="primary" size="sm" onClick={() => void add()} disabled={adding}>
        <Plus className="h-3.5 w-3.5" aria-hidden="true" />
        Add
      </Button>
    </div>
  );
}
