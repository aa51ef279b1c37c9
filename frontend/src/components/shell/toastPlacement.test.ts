import { describe, expect, it } from 'vitest';
import { aimsAt, meets, MOVING_MS, toastAnchor, type Box, type PointerSample } from './toastPlacement';

// A 1280 x 800 window: the screen's area right of a 240-px sidebar, above a 56-px footer; the
// stack's usual place above the footer, left of the Ask AI button.
const view = { width: 1280, height: 800 };
const area: Box = { left: 240, top: 0, right: 1280, bottom: 744 };
const size = { width: 320, height: 70 };
const usual: Box = { left: 880, top: 662, right: 1200, bottom: 732 };
const box = (left: number, top: number, width: number, height: number): Box => ({ left, top, right: left + width, bottom: top + height });

describe('where the toasts stand', () => {
  it('keep their usual place when it covers nothing just made or used', () => {
    expect(toastAnchor(usual, size, area, view, [])).toBeNull();
    expect(toastAnchor(usual, size, area, view, [box(300, 300, 600, 40)])).toBeNull();
  });

  it.each([
    ['a new row at the foot of the list', [box(264, 690, 980, 40)], { top: 16, left: 256 }],
    ['a row across the top and one at the foot on the right', [box(264, 10, 1000, 40), box(700, 690, 540, 40)], { bottom: 72, left: 256 }],
    ['rows at the foot and top on the right', [box(900, 690, 340, 40), box(900, 10, 340, 40)], { bottom: 72, left: 256 }],
    ['the right half and the foot on the left', [box(700, 0, 580, 744), box(240, 690, 400, 40)], { top: 16, left: 256 }],
  ])('stand aside from %s, in the first free corner of the area', (_, avoid, anchor) => {
    expect(toastAnchor(usual, size, area, view, avoid)).toEqual(anchor);
  });

  it('stay in their usual place when no corner is free, the top-right one left aside', () => {
    expect(toastAnchor(usual, size, area, view, [area])).toBeNull();
    // Free, but where desktop notifications come up.
    expect(toastAnchor(usual, size, area, view, [box(264, 690, 980, 40), box(240, 0, 400, 100)])).toBeNull();
  });

  it('count boxes that only touch as apart', () => {
    expect(meets(box(0, 0, 10, 10), box(10, 0, 10, 10))).toBe(false);
    expect(meets(box(0, 0, 10, 10), box(9, 9, 10, 10))).toBe(true);
  });
});

describe('a pointer on its way to the stack', () => {
  const stack = box(880, 662, 320, 70);
  const at = (x: number, y: number, t: number): PointerSample => ({ x, y, t });
  it.each<[string, PointerSample[], number, boolean]>([
    ['over it, at rest', [at(1000, 700, 0)], 5000, true],
    ['at its edge', [at(875, 700, 0)], 5000, true],
    ['on its way from the far corner', [at(300, 150, 0), at(400, 240, 60), at(500, 330, 120)], 120, true],
    ['aimed a little below its foot', [at(300, 300, 0), at(420, 390, 60), at(540, 480, 120)], 120, true],
    ['moving away from it', [at(700, 600, 0), at(600, 500, 60)], 60, false],
    ['moving along the top of the window', [at(300, 50, 0), at(500, 50, 60)], 60, false],
    ['come to rest short of it', [at(300, 150, 0), at(500, 330, 60)], 60 + MOVING_MS + 1, false],
    ['still, elsewhere', [at(500, 330, 0), at(501, 330, 60)], 60, false],
    ['not seen', [], 0, false],
  ])('%s', (_, trail, now, aims) => {
    expect(aimsAt(trail, stack, now)).toBe(aims);
  });
});
