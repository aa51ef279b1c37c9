import { useDroppable } from '@dnd-kit/core';
import { Plus, Zap } from 'lucide-react';
import { memo, useCallback, useRef, useState, type ReactNode } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';
import type { Project, Task } from '../../api/types';
import type { ColumnMove } from '../../components/board/card/columnMove';
import { BoardCardList } from '../../components/board/BoardCardList';
import { AddCardButton, CardAddForm, focusAddButtonSoon } from '../../components/board/CardAddForm';
import { useRovingList } from '../../components/ui/rovingList';
import type { ChildCountEntry } from '../../stores/tasksStore';
import { weekdayNames } from '../../lib/localDates';
import { columnProgress, columnTargetId, type BoardColumnDef } from './boardModel';

// Stops dark enough for white text at AA.
const JOLT_GRADIENT = 'linear-gradient(90deg, #0E7490 0%, #2563EB 50%, #7C3AED 100%)';

export interface BoardColumnProps {
  def: BoardColumnDef;
  cards: readonly Task[];
  project: Project | undefined;
  childCounts: Record<string, ChildCountEntry>;
  draggingId: string | null;
  onOpen: (task: Task) => void;
  onAdd: (title: string, minutes: number | null) => Promise<unknown>;
  movePrev?: ColumnMove;
  moveNext?: ColumnMove;
  onJolt?: () => void;
  /** Left or Right from a card: the neighbouring column. */
  onSide?: (step: -1 | 1, from: HTMLElement) => boolean;
  /** 0 Monday … 6 Sunday, for the Today column's week strip. */
  weekdayIndex: number;
}

/** Seven letters for the days of this week, today's lit. */
function WeekStrip({ today }: { today: number }) {
  return (
    <div className="mt-1 flex gap-1" aria-hidden="true" data-testid="week-strip">
      {weekdayNames('narrow').map((l, i) => (
        <span
          key={i}
          className={cn('flex h-4 w-4 items-center justify-center rounded text-[9px] font-semibold', i === today ? 'bg-accent text-on-accent' : 'text-text-faint')}
        >
          {l}
        </span>
      ))}
    </div>
  );
}

/**
 * The column's scroll area as a drop target. It alone hears of each step of a drag; what it holds
 * comes from the column as the same elements, so it is not drawn again with it.
 */
function DropArea({ id, children }: { id: string; children: ReactNode }) {
  const { setNodeRef, isOver } = useDroppable({ id });
  return (
    <div
      ref={setNodeRef}
      className={cn('flex min-h-0 flex-1 flex-col gap-2 overflow-y-auto px-2 pb-2', isOver && 'bg-accent/5')}
      data-testid="column-cards"
    >
      {children}
    </div>
  );
}

function BoardColumnView({
  def,
  cards,
  project,
  childCounts,
  draggingId,
  onOpen,
  onAdd,
  movePrev,
  moveNext,
  onJolt,
  weekdayIndex,
  onSide,
}: BoardColumnProps) {
  const [formOpen, setFormOpen] = useState(false);
  const { done, total } = columnProgress(cards);
  const isDone = def.key === 'done';
  const isToday = def.key === 'today';
  const sectionRef = useRef<HTMLElement | null>(null);
  const reveal = useRef<(index: number) => void>(() => undefined);
  const roving = useRovingList({
    listRef: sectionRef,
    count: cards.length,
    reveal: useCallback((i: number) => reveal.current(i), []),
    paused: draggingId !== null,
    onSide,
    tabStop: false,
  });
  const closeForm = useCallback(() => {
    setFormOpen(false);
    focusAddButtonSoon(sectionRef.current);
  }, []);

  return (
    <section
      ref={sectionRef}
      {...roving.listProps}
      className={cn(
        'flex h-full min-w-[260px] max-w-[420px] flex-1 flex-col rounded-2xl bg-bg-soft ring-soft',
        isToday && 'ring-1 ring-accent/60',
      )}
      data-testid="board-column"
      data-column={def.key}
      role="group"
      aria-label={def.label}
    >
      <header className="flex flex-col gap-1.5 px-3 pb-2 pt-3">
        <div className="flex items-center justify-between">
          <div>
            <h2 className="text-sm font-semibold">{def.label}</h2>
            {isToday && <WeekStrip today={weekdayIndex} />}
          </div>
          {!isDone && (
            <button
              type="button"
              tabIndex={-1}
              data-row=""
              aria-label={`Add a task to ${def.label}`}
              onClick={() => setFormOpen(true)}
              className="flex h-7 w-7 items-center justify-center rounded-md text-text-faint hover:bg-bg-card hover:text-text"
            >
              <Plus className="h-4 w-4" aria-hidden="true" />
            </button>
          )}
        </div>
        {!isDone && total > 0 && (
          <div className="flex items-center gap-2" data-testid="column-progress">
            <div className="h-1 flex-1 overflow-hidden rounded-full bg-bg-card">
              <div className="h-full rounded-full bg-accent" style={{ width: `${(done / total) * 100}%` }} />
            </div>
            <span className="text-[11px] tabular-nums text-text-faint">
              {done}/{total} Done
            </span>
          </div>
        )}
      </header>

      <DropArea id={columnTargetId(def.key)}>
        {!isDone && !formOpen && <AddCardButton onClick={() => setFormOpen(true)} />}
        {formOpen && (
          <CardAddForm titlePlaceholder="Title" withMinutes hint="Add a new task" onSubmit={onAdd} onClose={closeForm} />
        )}
        <BoardCardList
          cards={cards}
          project={project}
          childCounts={childCounts}
          onOpen={onOpen}
          draggingId={draggingId}
          showEmpty={!formOpen}
          inDone={isDone}
          movePrev={movePrev}
          moveNext={moveNext}
          label={def.label}
          focusedIndex={roving.focused}
          revealRef={reveal}
        />
        {isToday && cards.length > 0 && (
          <button
            type="button"
            tabIndex={-1}
            data-row=""
            onClick={onJolt}
            className="mt-1 flex h-9 w-full shrink-0 items-center justify-center gap-1.5 rounded-lg text-sm font-semibold text-white"
            style={{ background: JOLT_GRADIENT }}
          >
            <Zap className="h-4 w-4 fill-current" aria-hidden="true" />
            Jolt
          </button>
        )}
      </DropArea>
    </section>
  );
}

export const BoardColumn = memo(BoardColumnView);
