// Key combinations as a Linux user reads them: "Ctrl+Shift+P", "Super+Shift+B". Accelerators
// are written as the app registers them ("CmdOrCtrl+Shift+P"); every label shown on a page goes
// through formatAccelerator, so no screen names a key another way.

/** The accelerators the app binds, by what they do. */
export const APP_KEYS = {
  palette: 'CmdOrCtrl+Shift+P',
  copilot: 'CmdOrCtrl+K',
  search: 'CmdOrCtrl+F',
  copy: 'CmdOrCtrl+C',
  // Global shortcuts grabbed by the shell.
  jolt: 'Super+Shift+B',
  quickCapture: 'Super+Shift+N',
  // The page zoom of every window.
  zoomIn: 'CmdOrCtrl+=',
  zoomOut: 'CmdOrCtrl+-',
  zoomReset: 'CmdOrCtrl+0',
} as const;

type Modifier = 'super' | 'ctrl' | 'alt' | 'shift';

const MODIFIERS: Record<string, Modifier> = {
  cmdorctrl: 'ctrl',
  commandorcontrol: 'ctrl',
  ctrl: 'ctrl',
  control: 'ctrl',
  cmd: 'super',
  command: 'super',
  super: 'super',
  meta: 'super',
  alt: 'alt',
  option: 'alt',
  shift: 'shift',
};

// The order and names the shell's own labels (tray menu, log) use.
const MODIFIER_LABELS: [Modifier, string][] = [
  ['super', 'Super'],
  ['ctrl', 'Ctrl'],
  ['alt', 'Alt'],
  ['shift', 'Shift'],
];

const NAMED_KEYS: Record<string, string> = {
  space: 'Space',
  tab: 'Tab',
  enter: 'Enter',
  return: 'Enter',
  escape: 'Esc',
  esc: 'Esc',
  backspace: 'Backspace',
  delete: 'Delete',
  insert: 'Insert',
  home: 'Home',
  end: 'End',
  pageup: 'Page Up',
  pagedown: 'Page Down',
  up: 'Up',
  down: 'Down',
  left: 'Left',
  right: 'Right',
  arrowup: 'Up',
  arrowdown: 'Down',
  arrowleft: 'Left',
  arrowright: 'Right',
  plus: '+',
  minus: '-',
  equal: '=',
  comma: ',',
  period: '.',
  slash: '/',
  backslash: '\\',
  semicolon: ';',
  quote: "'",
  backquote: '`',
  bracketleft: '[',
  bracketright: ']',
};

const NUMPAD: Record<string, string> = {
  add: '+',
  subtract: '-',
  multiply: '*',
  divide: '/',
  decimal: '.',
  enter: 'Enter',
  equal: '=',
};

function keyLabel(raw: string): string {
  const lower = raw.toLowerCase();
  if (lower in NAMED_KEYS) return NAMED_KEYS[lower];
  if (/^f([1-9]|1\d|2[0-4])$/.test(lower)) return lower.toUpperCase();
  if (lower.startsWith('numpad') && raw.length > 6) {
    const rest = lower.slice(6);
    return `Numpad ${NUMPAD[rest] ?? rest.toUpperCase()}`;
  }
  if ([...raw].length === 1) return raw.toUpperCase();
  return raw;
}

/** "CmdOrCtrl+Shift+p" → "Ctrl+Shift+P"; modifiers in a fixed order, the key last. */
export function formatAccelerator(text: string): string {
  let source = text.trim();
  let key = '';
  // A trailing "+" is the plus key itself ("Ctrl++").
  if (source === '+' || /\+\s*\+$/.test(source)) {
    key = '+';
    source = source.replace(/\+?\s*\+$/, '');
  }
  const parts = source.split('+').map((p) => p.trim()).filter((p) => p !== '');
  if (key === '' && parts.length > 0) key = keyLabel(parts.pop() as string);
  const held = new Set<Modifier>();
  const unknown: string[] = [];
  for (const p of parts) {
    const m = MODIFIERS[p.toLowerCase()];
    if (m) held.add(m);
    else unknown.push(keyLabel(p));
  }
  const names = MODIFIER_LABELS.filter(([m]) => held.has(m)).map(([, name]) => name);
  return [...names, ...unknown, key].filter((p) => p !== '').join('+');
}
