// The stand-in desktop panel (e2e/tools/desktop_stub): it hosts the tray icon and works its menu
// over D-Bus. One command a line, one JSON answer a line; registrations arrive unasked.
import { spawn } from 'node:child_process';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';

import { binary } from './app.mjs';

export function startDesktopStub() {
  const child = spawn(join(dirname(binary), 'desktop_stub'), [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = [];
  const waiters = [];
  createInterface({ input: child.stdout }).on('line', (line) => {
    const msg = JSON.parse(line);
    const i = waiters.findIndex((w) => w.key in msg);
    if (i >= 0) waiters.splice(i, 1)[0].resolve(msg);
    else lines.push(msg);
  });
  const next = (key, timeoutMs = 15000) => {
    const i = lines.findIndex((m) => key in m);
    if (i >= 0) return Promise.resolve(lines.splice(i, 1)[0]);
    return new Promise((resolve, reject) => {
      const w = { key, resolve };
      waiters.push(w);
      setTimeout(() => {
        const at = waiters.indexOf(w);
        if (at >= 0) waiters.splice(at, 1), reject(new Error(`desktop stub: no ${key} answer`));
      }, timeoutMs);
    });
  };
  const self = {
    child,
    next,
    async ask(cmd, key) {
      child.stdin.write(`${cmd}\n`);
      return (await next(key))[key];
    },
    /** The tray menu's entries as the panel sees them. */
    layout: () => self.ask('layout', 'layout'),
    /** Clicks the tray menu's entry with this label. */
    async click(label) {
      const id = (await self.layout()).find((e) => e.label === label).id;
      return self.ask(`click ${id}`, 'done');
    },
  };
  return self;
}
