import { describe, expect, it } from 'vitest';
import { APP_KEYS, formatAccelerator } from './keyNames';

describe('formatAccelerator', () => {
  it.each([
    // modifiers
    ['CmdOrCtrl+Shift+P', 'Ctrl+Shift+P'],
    ['CommandOrControl+K', 'Ctrl+K'],
    ['Control+Alt+Delete', 'Ctrl+Alt+Delete'],
    ['Cmd+C', 'Super+C'],
    ['Meta+Shift+B', 'Super+Shift+B'],
    ['Option+X', 'Alt+X'],
    ['Shift+Super+b', 'Super+Shift+B'],
    ['Shift+Alt+Ctrl+Super+Z', 'Super+Ctrl+Alt+Shift+Z'],
    ['ctrl + shift + space', 'Ctrl+Shift+Space'],
    // letters and digits
    ['k', 'K'],
    ['CmdOrCtrl+1', 'Ctrl+1'],
    // punctuation, by name and as typed
    ['CmdOrCtrl+Alt+Period', 'Ctrl+Alt+.'],
    ['Ctrl+Comma', 'Ctrl+,'],
    ['Ctrl+Slash', 'Ctrl+/'],
    ['Ctrl+Backslash', 'Ctrl+\\'],
    ['Ctrl+BracketLeft', 'Ctrl+['],
    ['Ctrl+Semicolon', 'Ctrl+;'],
    ['Ctrl+Equal', 'Ctrl+='],
    ['Ctrl+Plus', 'Ctrl++'],
    ['Ctrl++', 'Ctrl++'],
    ['Ctrl+-', 'Ctrl+-'],
    // named and function keys
    ['Alt+F5', 'Alt+F5'],
    ['ctrl+f12', 'Ctrl+F12'],
    ['F24', 'F24'],
    ['CmdOrCtrl+Shift+Up', 'Ctrl+Shift+Up'],
    ['Ctrl+Escape', 'Ctrl+Esc'],
    ['Ctrl+Return', 'Ctrl+Enter'],
    ['Ctrl+PageDown', 'Ctrl+Page Down'],
    ['Ctrl+Numpad5', 'Ctrl+Numpad 5'],
    ['Ctrl+NumpadAdd', 'Ctrl+Numpad +'],
  ])('%s reads %s', (accel, label) => {
    expect(formatAccelerator(accel)).toBe(label);
  });

  it('shows the app keys with Linux names only', () => {
    expect(Object.values(APP_KEYS).map((k) => formatAccelerator(k))).toEqual([
      'Ctrl+Shift+P',
      'Ctrl+K',
      'Ctrl+F',
      'Ctrl+C',
      'Super+Shift+B',
      'Super+Shift+N',
      'Ctrl+=',
      'Ctrl+-',
      'Ctrl+0',
    ]);
  });
});
