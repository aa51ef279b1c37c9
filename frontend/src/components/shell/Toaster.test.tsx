// Where the mounted stack of toasts stands, on a page whose boxes are laid out by hand: clear of
// the row just made and of the control just used, never in the top-right corner; once shown it
// stays put; a toast that comes while the pointer is on its way to the stack waits.
import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useToastStore, TOAST_LIFETIME_MS } from '../../stores/toastStore';
import { markNewRow } from '../ui/newRow';
import { Toaster } from './Toaster';
import type { Box } from './toastPlacement';

// jsdom's window, 1024 x 768: the screen's area right of a 240-px sidebar, above a 56-px footer;
// the stack's usual place 68 px above the window's foot and 88 px from its right edge.
const VIEW = { width: 1024, height: 768 };
const AREA: Box = { left: 240, top: 0, right: 1024, bottom: 712 };
const WIDTH = 320;
const TOAST_HEIGHT = 70;
const USUAL = { right: VIEW.width - 88, bottom: VIEW.height - 68 };

/** The boxes the test lays out, by element. */
const boxes = new Map<Element, Box>();

const heightOf = (stack: Element) => {
  const n = stack.querySelectorAll('[data-testid=toast]').length;
  return n === 0 ? 0 : n * TOAST_HEIGHT + (n - 1) * 8;
};

/** The stack's box as the style sheet and its own inline anchor would lay it out. */
function stackBox(el: HTMLElement): Box {
  const h = heightOf(el);
  const px = (v: string) => (v === '' || v === 'auto' ? null : parseFloat(v));
  const left = px(el.style.left);
  const top = px(el.style.top);
  const bottom = px(el.style.bottom);
  if (left !== null && top !== null) return { left, top, right: left + WIDTH, bottom: top + h };
  if (left !== null && bottom !== null) return { left, top: VIEW.height - bottom - h, right: left + WIDTH, bottom: VIEW.height - bottom };
  return { left: USUAL.right - WIDTH, top: USUAL.bottom - h, right: USUAL.right, bottom: USUAL.bottom };
}

const stack = () => screen.getByRole('region', { name: 'Notifications' });
/** Where the stack stands: 'usual', or the edges it is anchored by. */
const placeOf = () => {
  const el = stack();
  if (el.dataset.moved === undefined) return 'usual';
  return (['top', 'bottom', 'left', 'right'] as const).filter((s) => el.style[s] !== '' && el.style[s] !== 'auto').join('-');
};
const toastBox = (title: string) => {
  const el = screen.getByText(title).closest('[data-testid=toast]')!;
  const all = [...stack().querySelectorAll('[data-testid=toast]')];
  const s = stackBox(stack());
  const top = s.top + all.indexOf(el) * (TOAST_HEIGHT + 8);
  return { left: s.left, top, right: s.right, bottom: top + TOAST_HEIGHT };
};
const seen = (title: string) => {
  const el = screen.queryByText(title)?.closest<HTMLElement>('[data-testid=toast]');
  return !!el && el.style.visibility !== 'hidden';
};

const push = (title: string) => act(() => useToastStore.getState().push({ title }));
const frames = (n = 3) => act(() => new Promise<void>((done) => {
  const step = (left: number) => (left === 0 ? done() : requestAnimationFrame(() => step(left - 1)));
  step(n);
}));
const pointerTo = (...points: [number, number][]) =>
  act(() => {
    for (const [x, y] of points) document.dispatchEvent(new MouseEvent('pointermove', { clientX: x, clientY: y }));
  });

/** A page: the screen's area with a task row, a board card and two buttons, and the toasts. */
function renderPage() {
  render(
    <>
      <main>
        <div data-row="" data-task-id="row-1" data-testid="task-row">
          <button type="button" data-row-focus="">
            Row
          </button>
        </div>
        <div data-row="" data-row-focus="" tabIndex={-1} data-task-id="card-1" data-testid="board-card">
          <button type="button" title="Move to next">
            Next
          </button>
        </div>
        <button type="button">Elsewhere</button>
        <button type="button">Header</button>
      </main>
      <Toaster />
    </>,
  );
  const main = document.querySelector('main')!;
  Object.defineProperty(main, 'clientWidth', { configurable: true, value: AREA.right - AREA.left });
  Object.defineProperty(main, 'clientHeight', { configurable: true, value: AREA.bottom - AREA.top });
  boxes.set(main, AREA);
  // Away from every place the stack may take, until a case moves them.
  lay('[data-testid=task-row]', { left: 264, top: 200, right: 1000, bottom: 252 });
  lay('[data-testid=task-row] button', { left: 300, top: 206, right: 900, bottom: 246 });
  lay('[data-testid=board-card]', { left: 640, top: 300, right: 880, bottom: 362 });
  lay('[data-testid=board-card] button', { left: 850, top: 304, right: 876, bottom: 330 });
  lay('main > button:nth-of-type(1)', { left: 600, top: 420, right: 700, bottom: 450 });
  lay('main > button:nth-of-type(2)', { left: 900, top: 20, right: 1000, bottom: 50 });
}

function lay(css: string, box: Box) {
  boxes.set(document.querySelector(css)!, box);
}

/** A task row a list mounts now, laid out at `box`. */
function mountRow(id: string, box: Box) {
  const row = document.createElement('div');
  row.dataset.row = '';
  row.dataset.taskId = id;
  document.querySelector('main')!.append(row);
  boxes.set(row, box);
}

const elsewhere = () => document.querySelector<HTMLElement>('main > button:nth-of-type(1)')!;

beforeEach(() => {
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
    const b = this.getAttribute('role') === 'region' ? stackBox(this as HTMLElement) : (boxes.get(this) ?? { left: 0, top: 0, right: 0, bottom: 0 });
    return { ...b, x: b.left, y: b.top, width: b.right - b.left, height: b.bottom - b.top, toJSON: () => b } as DOMRect;
  });
});

afterEach(() => {
  cleanup();
  boxes.clear();
  useToastStore.setState({ toasts: [] });
});

describe('the stack of toasts', () => {
  it('stands in its usual place when nothing just made or used is under it', async () => {
    renderPage();
    elsewhere().focus();
    markNewRow('row-1');
    push('Added');
    await frames();
    expect(seen('Added')).toBe(true);
    expect(placeOf()).toBe('usual');
  });

  it.each([
    // The row spans the area: the bottom-left corner covers it too.
    ['a task row just made, across the foot of the area', 'row-1', '[data-testid=task-row]', { left: 264, top: 640, right: 1000, bottom: 692 }, 'top-left'],
    ['a board card just made, under the usual place', 'card-1', '[data-testid=board-card]', { left: 700, top: 600, right: 900, bottom: 680 }, 'bottom-left'],
  ])('stands aside from %s, with the focus elsewhere, never in the top-right corner', async (_, id, css, box, place) => {
    renderPage();
    lay(css, box);
    elsewhere().focus();
    markNewRow(id);
    push('Added');
    // Unseen until its place is chosen.
    expect(seen('Added')).toBe(false);
    await frames();
    expect(seen('Added')).toBe(true);
    expect(placeOf()).toBe(place);
  });

  it('waits, unseen, for the row just made to come into view', async () => {
    renderPage();
    elsewhere().focus();
    markNewRow('row-2');
    push('Added');
    await frames(1);
    expect(seen('Added')).toBe(false);
    // The list mounts the row a frame or two later, at the foot of the area.
    mountRow('row-2', { left: 264, top: 640, right: 1000, bottom: 692 });
    await frames();
    expect(seen('Added')).toBe(true);
    expect(placeOf()).toBe('top-left');
  });

  it('stands aside from the control just pressed on a board card', async () => {
    renderPage();
    lay('[data-testid=board-card]', { left: 700, top: 600, right: 900, bottom: 680 });
    lay('[data-testid=board-card] button', { left: 860, top: 640, right: 886, bottom: 666 });
    const next = screen.getByTitle('Move to next');
    act(() => {
      next.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true }));
    });
    // The press moved the card to another column, and the focus with it: only the press is known.
    elsewhere().focus();
    push('Task completed');
    await frames();
    expect(placeOf()).toBe('bottom-left');
  });

  it('once shown stays put as the page scrolls, resizes and moves under it, the focus and presses included', async () => {
    renderPage();
    elsewhere().focus();
    push('Task completed');
    await frames();
    expect(placeOf()).toBe('usual');
    const before = toastBox('Task completed');
    // The row the pointer left moves under the stack (a list that sorts done tasks last), takes
    // the focus and is pressed; the page scrolls and the window changes size.
    lay('[data-testid=task-row]', { left: 264, top: 640, right: 1000, bottom: 692 });
    lay('[data-testid=task-row] button', { left: 300, top: 646, right: 900, bottom: 686 });
    const title = screen.getByText('Row');
    act(() => {
      title.focus();
      title.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true }));
      document.querySelector('main')!.dispatchEvent(new Event('scroll'));
      window.dispatchEvent(new Event('resize'));
    });
    await frames();
    expect(placeOf()).toBe('usual');
    expect(toastBox('Task completed')).toEqual(before);
  });

  it('holds a toast back while the pointer is on its way to the stack, and places it once the pointer turns away', async () => {
    renderPage();
    elsewhere().focus();
    push('Task completed');
    await frames();
    const undo = toastBox('Task completed');
    // On its way to the toast, down and right.
    pointerTo([300, 300], [420, 420], [560, 560]);
    // Meanwhile a row is made under the stack, with its toast.
    lay('[data-testid=task-row]', { left: 264, top: 640, right: 1000, bottom: 692 });
    markNewRow('row-1');
    push('Added');
    await frames();
    expect(screen.queryByText('Added')).toBeNull();
    expect(placeOf()).toBe('usual');
    expect(toastBox('Task completed')).toEqual(undo);
    // Over it, still nothing moves.
    pointerTo([700, 660]);
    await frames();
    expect(screen.queryByText('Added')).toBeNull();
    expect(toastBox('Task completed')).toEqual(undo);
    // Back up and to the left: the held toast comes, and the stack stands clear of the new row.
    pointerTo([500, 500], [300, 400]);
    await frames();
    expect(seen('Added')).toBe(true);
    expect(placeOf()).toBe('top-left');
  });

  it('keeps its place when the pointer sets off for it while a new toast waits for its row', async () => {
    renderPage();
    elsewhere().focus();
    push('Task completed');
    await frames();
    markNewRow('row-2');
    push('Added');
    await frames(1);
    expect(seen('Added')).toBe(false);
    const undo = toastBox('Task completed');
    pointerTo([300, 300], [420, 420], [560, 560]);
    mountRow('row-2', { left: 264, top: 640, right: 1000, bottom: 692 });
    await frames();
    expect(seen('Added')).toBe(true);
    expect(placeOf()).toBe('usual');
    expect(toastBox('Task completed')).toEqual(undo);
  });
});

describe('a toast held back', () => {
  it('lives its whole time from when it shows', () => {
    vi.useFakeTimers();
    try {
      useToastStore.getState().push({ title: 'Held' });
      const [{ id }] = useToastStore.getState().toasts;
      useToastStore.getState().hold(id);
      vi.advanceTimersByTime(TOAST_LIFETIME_MS * 3);
      expect(useToastStore.getState().toasts).toHaveLength(1);
      useToastStore.getState().release(id);
      vi.advanceTimersByTime(TOAST_LIFETIME_MS - 1);
      expect(useToastStore.getState().toasts).toHaveLength(1);
      vi.advanceTimersByTime(1);
      expect(useToastStore.getState().toasts).toHaveLength(0);
    } finally {
      vi.useRealTimers();
    }
  });
});
