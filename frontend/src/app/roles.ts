export type WindowRole = 'main' | 'capture' | 'result';

/** The page's role from its query string ("?w=capture"); anything unknown is the main window. */
export function parseWindowRole(search: string): WindowRole {
  const w = new URLSearchParams(search).get('w');
  return w === 'capture' || w === 'result' ? w : 'main';
}

/**
 * The popover and result windows never scroll as a page (their panes scroll inside), and the
 * capture window is transparent so only the pill is painted.
 */
export function adjustPageForRole(role: WindowRole, doc: Document = document): void {
  if (role === 'main') return;
  for (const el of [doc.documentElement, doc.body]) {
    el.style.overflow = 'hidden';
    if (role === 'capture') el.style.background = 'transparent';
  }
}
