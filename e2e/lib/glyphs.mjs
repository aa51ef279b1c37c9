// Where the engine draws each character of a text: the way to tell, from outside, the order a
// right-to-left text or one with a direction override is read in, and where a cut falls.

/**
 * A page script's body for `ui.waitUntil`: of the innermost element matching args[0] whose text
 * holds args[1] (the last such in document order), its direction, its `unicode-bidi`, its box,
 * and each character of its text nodes in logical order with the left and right of where it is
 * drawn, and whether it is part of a shown control's mark. Characters drawn nowhere (direction
 * controls, those a cut with an ellipsis took away) are left out. Null while there is no such
 * element.
 */
export const GLYPHS = `
  const el = [...document.querySelectorAll(args[0])].filter((e) => e.textContent.includes(args[1])).at(-1);
  if (!el) return null;
  const box = el.getBoundingClientRect();
  const glyphs = [];
  const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
  const range = document.createRange();
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    for (let i = 0; i < node.data.length; i++) {
      range.setStart(node, i);
      range.setEnd(node, i + 1);
      const r = [...range.getClientRects()].find((c) => c.width > 0);
      if (r) glyphs.push({ ch: node.data[i], left: r.left, right: r.right, mark: !!node.parentElement.closest('[data-control]') });
    }
  }
  const s = getComputedStyle(el);
  return { direction: s.direction, bidi: s.unicodeBidi, box: { left: box.left, right: box.right }, glyphs };
`;

/** The glyph of the `n`-th character `ch` of the text (0 the first), out of a GLYPHS answer. */
export function glyph(drawn, ch, n = 0) {
  const found = drawn.glyphs.filter((g) => g.ch === ch && !g.mark)[n];
  if (!found) throw new Error(`no drawn ${JSON.stringify(ch)} #${n} in ${drawn.glyphs.map((g) => g.ch).join('')}`);
  return found;
}

/** Whether the characters of `word`, found in this order in the text, are drawn left to right. */
export function readsLeftToRight(drawn, word) {
  const text = drawn.glyphs.filter((g) => !g.mark).map((g) => g.ch).join('');
  const at = text.indexOf(word);
  if (at < 0) throw new Error(`${JSON.stringify(word)} is not drawn in ${JSON.stringify(text)}`);
  const own = drawn.glyphs.filter((g) => !g.mark).slice(at, at + word.length);
  return own.every((g, i) => i === 0 || g.left >= own[i - 1].left);
}
