import { Check } from 'lucide-react';
import { useState } from 'react';
import { mergeClassNames as cn } from '../../../api/classNames';
import type { Task } from '../../../api/types';
import { taskActionNames } from '../../../lib/spoken';
import { useTasksStore } from '../../../stores/tasksStore';
import { addSubtask } from '../../tasks/TaskParts';
import { ignore } from './cardTools';

export function SubtaskList({ parent }: { parent: Task }) {
  const children = useTasksStore((s) => s.childrenByParent[parent.id]);
  const [text, setText] = useState('');
  const add = async () => {
    const title = text.trim();
    if (!title) return;
    setText('');
    await addSubtask(parent, title);
  };
  return (
    <div className="mt-2 flex flex-col gap-1 animate-fade-in" data-testid="card-subtasks" onClick={(e) => e.stopPropagation()}>
      {(children ?? []).map((c) => {
        const done = c.status === 'done';
        return (
          <div key={c.id} className="flex items-center gap-2 text-xs">
            <button
              type="button"
              tabIndex={-1}
              aria-label={taskActionNames(c.title).done(done)}
              onClick={() => ignore(useTasksStore.getState().complete(c.id).then(() => useTasksStore.getState().loadChildren(parent.id)))}
              className={cn(
                'flex h-4 w-4 shrink-0 items-center justify-center rounded-full border',
                done ? 'border-prio-p3 bg-prio-p3 text-bg' : 'border-text-faint hover:border-accent',
              )}
            >
              {done && <Check className="h-2.5 w-2.5" strokeWidth={3} aria-hidden="true" />}
            </button>
            <span className={cn('min-w-0 truncate', done && 'text-text-faint line-through')}>{c.title}</span>
          </div>
        );
      })}
      <input
        tabIndex={-1}
        dir="auto"
        aria-label={`Add a sub-task to ${parent.title}`}
        value={text}
        onChange={(e) => setText(e.target.value)}
        onPointerDown={(e) => e.stopPropagation()}
        onKeyDown={(e) => {
          e.stopPropagation();
          if (e.key === 'Enter') {
            e.preventDefault();
            ignore(add());
          }
        }}
        placeholder="Add subtask…"
        className="h-7 rounded-md border border-dashed border-line bg-transparent px-2 text-xs text-text outline-none placeholder:text-text-faint focus:border-accent"
      />
    </div>
  );
}
