// Global shortcuts pressed as a hand does (e2e/tools/key_hold, beside the binary), and the presses
// the app acted on, as its log tells them.
import { spawn } from 'node:child_process';
import { dirname, join } from 'node:path';

import { binary } from './app.mjs';

/**
 * Presses `keys` (xdotool's names: "super+shift+n") and holds them until the X server's
 * auto-repeat has pressed the last key again `repeats` times, then lets go; answers the server's
 * times of the key's events: { down, repeats: [...], up }. `repeats` 0 is a plain tap.
 */
export function holdKeys(keys, repeats) {
  return new Promise((resolve, reject) => {
    const child = spawn(join(dirname(binary), 'key_hold'), [keys, String(repeats)], { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    child.stdout.on('data', (d) => (out += d));
    child.on('error', reject);
    child.on('close', () => {
      let answer;
      try {
        answer = JSON.parse(out);
      } catch {
        return reject(new Error(`key_hold ${keys}: ${out || 'no answer'}`));
      }
      if (answer.error) reject(new Error(`key_hold ${keys}: ${answer.error}`));
      else resolve(answer);
    });
  });
}

export const tapKeys = (keys) => holdKeys(keys, 0);

/**
 * The X server times of the presses of the grab `grab` ("<Shift><Super>n") that the app acted on,
 * from its log (the app must be launched with `keepLog`).
 */
export function shortcutPresses(app, grab) {
  const times = [];
  for (const line of app.log().split('\n')) {
    const m = /global shortcut pressed keys="([^"]*)" time=(\d+)/.exec(line);
    if (m && m[1] === grab) times.push(Number(m[2]));
  }
  return times;
}
