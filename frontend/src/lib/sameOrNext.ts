/** `prev` when it holds the same items as `next` (by identity), so that consumers comparing by identity skip a redraw. */
export function sameOrNext<T extends readonly unknown[]>(prev: T, next: T): T {
  return prev.length === next.length && prev.every((x, i) => x === next[i]) ? prev : next;
}
