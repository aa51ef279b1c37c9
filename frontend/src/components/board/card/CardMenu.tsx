import * as Menu from '@radix-ui/react-dropdown-menu';
import { Check, MoreHorizontal } from 'lucide-react';
import { useRef } from 'react';
import { api } from '../../../api/client';
import { mergeClassNames as cn } from '../../../api/classNames';
import type { Project, Task } from '../../../api/types';
import { tomorrowLocal } from '../../../lib/dates';
import { taskActionNames } from '../../../lib/spoken';
import { useTasksStore } from '../../../stores/tasksStore';
import { ColorDot } from '../../ui/ColorDot';
import { useRowMenuFocus } from '../../ui/focusReturn';
import { ignore, TOOL } from './cardTools';

const MENU_ITEM =
  'flex cursor-pointer select-none items-center gap-2 rounded-md px-2 py-1.5 text-sm text-text outline-none data-[highlighted]:bg-accent/15';
const MENU_CONTENT = 'z-50 min-w-[180px] rounded-lg border border-line bg-bg-soft p-1 shadow-xl animate-fade-in';

export function CardMenu({ task, projects, onOpen, onDelete, onOpenChange }: {
  task: Task;
  projects: Project[];
  onOpen: (task: Task) => void;
  onDelete: () => void;
  onOpenChange: (open: boolean) => void;
}) {
  const store = () => useTasksStore.getState();
  const trigger = useRef<HTMLButtonElement>(null);
  // Schedule and Delete open dialogs, which give the focus back themselves.
  const back = useRowMenuFocus(trigger);
  return (
    <Menu.Root modal={false} onOpenChange={onOpenChange}>
      <Menu.Trigger asChild>
        <button ref={trigger} type="button" tabIndex={-1} aria-label={taskActionNames(task.title).more} className={TOOL}>
          <MoreHorizontal className="h-3.5 w-3.5" aria-hidden="true" />
        </button>
      </Menu.Trigger>
      <Menu.Portal>
        <Menu.Content align="end" sideOffset={4} className={MENU_CONTENT} onClick={(e) => e.stopPropagation()} onCloseAutoFocus={back.onCloseAutoFocus}>
          <Menu.Item className={MENU_ITEM} onSelect={() => onOpen(task)}>
            Schedule
          </Menu.Item>
          <Menu.Item className={MENU_ITEM} onSelect={back.choice(() => ignore(store().update(task.id, { scheduled_for_date: null })))}>
            Snooze
          </Menu.Item>
          <Menu.Item className={MENU_ITEM} onSelect={back.choice(() => ignore(store().update(task.id, { scheduled_for_date: tomorrowLocal() })))}>
            Snooze to tomorrow
          </Menu.Item>
          <Menu.Sub>
            <Menu.SubTrigger className={MENU_ITEM}>
              Change list
              <span className="ml-auto text-text-faint">›</span>
            </Menu.SubTrigger>
            <Menu.Portal>
              <Menu.SubContent className={cn(MENU_CONTENT, 'max-h-72 overflow-y-auto')} sideOffset={4}>
                {projects.map((p) => (
                  <Menu.Item
                    key={p.id}
                    className={MENU_ITEM}
                    onSelect={back.choice(() => {
                      if (p.id !== task.project_id) ignore(store().update(task.id, { project_id: p.id }));
                    })}
                  >
                    <ColorDot color={p.color} size={8} />
                    <span className="min-w-0 flex-1 truncate" dir="auto">{p.name}</span>
                    {p.id === task.project_id && <Check className="h-3.5 w-3.5 text-accent" aria-hidden="true" />}
                  </Menu.Item>
                ))}
              </Menu.SubContent>
            </Menu.Portal>
          </Menu.Sub>
          <Menu.Item className={MENU_ITEM} onSelect={back.choice(() => ignore(api.duplicateTask(task.id)))}>
            Duplicate
          </Menu.Item>
          <Menu.Separator className="my-1 h-px bg-line" />
          <Menu.Item className={cn(MENU_ITEM, 'text-prio-p1')} onSelect={onDelete}>
            Delete
          </Menu.Item>
        </Menu.Content>
      </Menu.Portal>
    </Menu.Root>
  );
}
