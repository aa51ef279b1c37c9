/**
 * The desktop's interface font as the shell names it ("?f=Cantarell"), set where the text face
 * falls back to system-ui: the same face, without the engine looking the name up again for every
 * new text style. Anything but a plain family name is ignored.
 */
export function applyUiFont(search: string, doc: Document = document): void {
  const family = new URLSearchParams(search).get('f');
  if (!family || !/^[A-Za-z0-9 ._-]{1,64}$/.test(family)) return;
  doc.documentElement.style.setProperty('--ui-font', `"${family}"`);
}
