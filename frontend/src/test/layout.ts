import { beforeAll } from 'vitest';

/** jsdom lacks the pointer and scrolling calls that Radix menus make; stands them in. */
export function stubLayout(): void {
  beforeAll(() => {
    Element.prototype.hasPointerCapture ??= () => false;
    Element.prototype.releasePointerCapture ??= () => {};
    Element.prototype.scrollIntoView ??= () => {};
  });
}
