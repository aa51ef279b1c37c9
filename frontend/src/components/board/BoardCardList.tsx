import { SortableContext, verticalListSortingStrategy } from '@dnd-kit/sortable';
import { CheckCircle2 } from 'lucide-react';
import { useCallback, useMemo, useRef, type MutableRefObject } from 'react';
import type { Project, Task } from '../../api/types';
import type { ChildCountEntry } from '../../stores/tasksStore';
import { useNewRowIndex } from '../ui/newRow';
import { useVirtualRows } from '../ui/virtualRows';
import { BoardCard } from './card/BoardCard';
import type { ColumnMove } from './card/columnMove';

const CARD_HEIGHT = 76;
const CARD_GAP = 8;

export interface BoardCardListProps {
  cards: readonly Task[];
  project: Project | undefined;
  childCounts: Record<string, ChildCountEntry>;
  onOpen: (task: Task) => void;
  /** The card being dragged: it stays mounted wherever it is. */
  draggingId: string | null;
  /** Show "All Clear" when there are no cards. */
  showEmpty: boolean;
  inDone?: boolean;
  movePrev?: ColumnMove;
  moveNext?: ColumnMove;
  /** The column's name, as heard. */
  label: string;
  /**
   * How many cards the column will hold, while more are still being read: their room is kept
   * below the cards, so the column's scroll bar does not shrink as they come.
   */
  expected?: number;
  /** The card holding the focus (it stays mounted), and where the column asks for a card to be scrolled to. */
  focusedIndex?: number | null;
  revealRef?: MutableRefObject<(index: number) => void>;
}

/**
 * A column's cards as one sortable list. Only the cards near the column's scrolled view are
 * mounted; the column's own scroll area must hold the list.
 */
export function BoardCardList({
  cards,
  project,
  childCounts,
  onOpen,
  draggingId,
  showEmpty,
  inDone,
  movePrev,
  moveNext,
  label,
  expected,
  focusedIndex = null,
  revealRef,
}: BoardCardListProps) {
  const ids = useMemo(() => cards.map((t) => t.id), [cards]);
  const listRef = useRef<HTMLDivElement | null>(null);
  const getKey = useCallback((i: number) => ids[i] ?? String(i), [ids]);
  const added = useNewRowIndex(ids.length, getKey, (i) => rows.virtualizer.scrollToIndex(i, { align: 'center' }));
  const keep = useMemo(() => {
    const held = [draggingId ? ids.indexOf(draggingId) : -1, focusedIndex ?? -1, added].filter((i) => i >= 0 && i < ids.length);
    return held;
  }, [ids, draggingId, focusedIndex, added]);
  // Few cards beyond the view: every mounted card redraws at each step of a drag.
  const rows = useVirtualRows({ count: cards.length, estimateSize: CARD_HEIGHT, gap: CARD_GAP, getKey, listRef, keep, overscan: 3 });
  if (revealRef) revealRef.current = (i) => rows.virtualizer.scrollToIndex(i, { align: 'auto' });
  const coming = expected !== undefined && cards.length > 0 ? Math.max(0, expected - cards.length) : 0;
  const padding = coming > 0 ? { ...rows.padding, paddingBottom: rows.padding.paddingBottom + coming * (CARD_HEIGHT + CARD_GAP) } : rows.padding;
  return (
    <>
      {/* Only mounted cards take part in sorting; a drop is mapped onto the whole column by id. */}
      <SortableContext items={rows.keys} strategy={verticalListSortingStrategy}>
        <div ref={listRef} role="list" aria-label={label} className="flex shrink-0 flex-col gap-2" style={padding} data-count={cards.length}>
          {rows.indexes.map((i) => {
            const t = cards[i];
            return (
              <BoardCard
                key={t.id}
                task={t}
                project={project}
                childCount={childCounts[t.id]}
                onOpen={onOpen}
                inDone={inDone}
                movePrev={movePrev}
                moveNext={moveNext}
                index={i}
                measureRef={rows.measureRef}
              />
            );
          })}
        </div>
      </SortableContext>
      {cards.length === 0 && showEmpty && (
        <div className="flex flex-1 flex-col items-center justify-center gap-1.5 py-8 text-text-faint" data-testid="all-clear">
          <CheckCircle2 className="h-7 w-7 opacity-60" aria-hidden="true" />
          <span className="text-xs">All Clear</span>
        </div>
      )}
    </>
  );
}
