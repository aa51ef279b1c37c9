import * as Menu from '@radix-ui/react-dropdown-menu';
import { ChevronDown, Clock, MoreHorizontal, Sparkles, X, Zap } from 'lucide-react';
import type { Dispatch, SetStateAction } from 'react';
import { errorMessage } from '../../api/bridge';
import { mergeClassNames as cn } from '../../api/classNames';
import type { Task } from '../../api/types';
import { Button } from '../../components/ui/Button';
import { useRovingGroup } from '../../components/ui/rovingList';
import { useChatStore } from '../../stores/chatStore';
import { useSettingsStore } from '../../stores/settingsStore';
import { pushToast } from '../../stores/toastStore';
import { useTasksStore } from '../../stores/tasksStore';
import { firstOpenTask, startJolt } from './jolt';
import { StaleTasks } from './TodayDialogs';
import type { useTodayAi } from './useTodayAi';

const MENU_ITEM =
  'flex cursor-pointer select-none items-center gap-2 rounded-md px-2 py-1.5 text-sm text-text outline-none data-[highlighted]:bg-accent/15 data-[disabled]:pointer-events-none data-[disabled]:opacity-50';
const MENU_CONTENT = 'z-50 min-w-[180px] rounded-lg border border-line bg-bg-soft p-1 shadow-xl animate-fade-in';

type TodayAi = ReturnType<typeof useTodayAi>;

const jolt = (mode: 'count_up' | 'pomodoro') => {
  const task = firstOpenTask(useTasksStore.getState().tasks);
  if (task) startJolt(task, mode);
};

/** Today's buttons: the stale tasks, the model's questions, a Jolt or a pomodoro, the plan lock and saving the view. */
export function TodayActions({ tasks, ai, locked, onSaveView }: { tasks: readonly Task[]; ai: TodayAi; locked: boolean; onSaveView: () => void }) {
  const aiBusy = ai.busy;
  return (
    <div className="flex shrink-0 items-center gap-1.5">
      <StaleTasks tasks={tasks} whyStuck={ai.whyStuck} />
      <Menu.Root modal={false}>
        <Menu.Trigger asChild>
          <Button variant="secondary" size="sm" title="AI actions" disabled={tasks.length === 0 || aiBusy}>
            <Sparkles className={cn('h-3.5 w-3.5', aiBusy && 'animate-pulse')} aria-hidden="true" />
            AI
            <ChevronDown className="h-3 w-3" aria-hidden="true" />
          </Button>
        </Menu.Trigger>
        <Menu.Portal>
          <Menu.Content align="end" sideOffset={4} className={MENU_CONTENT}>
            <Menu.Item className={MENU_ITEM} onSelect={() => void ai.askWhatsNext()}>
              What's next?
            </Menu.Item>
            <Menu.Item className={MENU_ITEM} onSelect={() => void ai.prioritize()}>
              Prioritize today
            </Menu.Item>
          </Menu.Content>
        </Menu.Portal>
      </Menu.Root>
      <Button variant="ghost" size="sm" title="Start a pomodoro on the first task" onClick={() => jolt('pomodoro')}>
        <Clock className="h-3.5 w-3.5" aria-hidden="true" />
        Pomodoro
      </Button>
      <Button variant="primary" size="sm" onClick={() => jolt('count_up')}>
        <Zap className="h-3.5 w-3.5 fill-current" aria-hidden="true" />
        Jolt
      </Button>
      <Menu.Root modal={false}>
        <Menu.Trigger asChild>
          <Button variant="ghost" size="sm" iconOnly title="More actions">
            <MoreHorizontal className="h-4 w-4" />
          </Button>
        </Menu.Trigger>
        <Menu.Portal>
          <Menu.Content align="end" sideOffset={4} className={MENU_CONTENT}>
            <Menu.Item
              className={MENU_ITEM}
              onSelect={() => {
                useSettingsStore
                  .getState()
                  .set('today.locked', locked ? 'false' : 'true')
                  .catch((e) => pushToast('Saving the plan lock failed', errorMessage(e)));
              }}
            >
              {locked ? 'Unlock plan' : 'Lock plan'}
            </Menu.Item>
            <Menu.Item className={MENU_ITEM} onSelect={onSaveView}>
              Save view…
            </Menu.Item>
          </Menu.Content>
        </Menu.Portal>
      </Menu.Root>
    </div>
  );
}

export function TagChips({
  tags,
  tagFilter,
  setTagFilter,
}: {
  tags: readonly (readonly [string, number])[];
  tagFilter: string | null;
  setTagFilter: Dispatch<SetStateAction<string | null>>;
}) {
  const tagGroup = useRovingGroup<HTMLDivElement>();
  return (
    <div {...tagGroup} role="group" aria-label="Filter by tag" className="flex items-center gap-1.5 overflow-x-auto overflow-y-hidden pb-1 text-xs">
      <span className="mr-1 shrink-0 text-text-faint">Tags</span>
      {tags.map(([tag, count]) => (
        <button
          key={tag}
          type="button"
          aria-pressed={tagFilter === tag}
          onClick={() => setTagFilter((t) => (t === tag ? null : tag))}
          className={cn(
            'shrink-0 whitespace-nowrap rounded-full px-2 py-0.5',
            tagFilter === tag ? 'bg-accent text-on-accent' : 'bg-bg-soft text-text-dim hover:bg-bg-card hover:text-text',
          )}
        >
          #{tag} <span className="opacity-70">{count}</span>
        </button>
      ))}
      {tagFilter && (
        <button type="button" onClick={() => setTagFilter(null)} className="ml-1 shrink-0 text-text-faint hover:text-text">
          Clear
        </button>
      )}
    </div>
  );
}

export function WhatsNextCard({ task, reason, onDismiss }: { task: Task; reason: string | null | undefined; onDismiss: () => void }) {
  return (
    <div className="flex items-start gap-3 rounded-xl border border-accent/30 bg-accent/10 p-3" data-testid="whats-next">
      <Sparkles className="mt-0.5 h-4 w-4 shrink-0 text-accent" aria-hidden="true" />
      <div className="min-w-0 flex-1">
        <div className="truncate text-sm font-medium" dir="auto">{task.title}</div>
        {reason && <div className="mt-0.5 text-xs text-text-dim">{reason}</div>}
      </div>
      <Button size="sm" variant="primary" onClick={() => startJolt(task, 'count_up')}>
        Start
      </Button>
      <Button size="sm" variant="ghost" iconOnly aria-label="Dismiss" onClick={onDismiss}>
        <X className="h-4 w-4" />
      </Button>
    </div>
  );
}

export function DayEmpty({ text }: { text: string }) {
  return (
    <div className="flex flex-col items-center gap-2 rounded-2xl border border-dashed border-line px-6 py-10 text-center" data-testid="today-empty">
      <div className="text-base font-medium">{text}</div>
      <div className="text-sm text-text-dim">Add a task below, or tell the AI what's on your plate.</div>
      <Button variant="secondary" size="sm" className="mt-2" onClick={() => useChatStore.getState().setOpen(true)}>
        <Sparkles className="h-3.5 w-3.5" aria-hidden="true" />
        Chat with AI
      </Button>
    </div>
  );
}

export function PlanFailed({ error, onClose }: { error: string; onClose: () => void }) {
  return (
    <div role="alert" className="fixed bottom-20 right-4 z-30 flex max-w-sm items-start gap-2 rounded-xl border border-prio-p1/40 bg-prio-p1/15 p-3 text-sm text-prio-p1 shadow-lg">
      <span className="min-w-0 flex-1">AI prioritize failed: {error}</span>
      <button type="button" aria-label="Close" onClick={onClose} className="shrink-0 hover:opacity-80">
        <X className="h-4 w-4" />
      </button>
    </div>
  );
}
