// Starts the real binary under WebKitWebDriver and offers the page's bridge to the journeys.
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { Driver } from './webdriver.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, '..', '..');
export const binary = resolve(process.env.QUILLO_BIN ?? join(repoRoot, 'build', 'release', 'quillo'));
export const artifacts = join(repoRoot, 'e2e', 'artifacts');
export const dataDir = join(process.env.XDG_DATA_HOME ?? '', 'co.vem.corvel');

export async function launch() {
  const driver = await Driver.start();
  let session;
  try {
    session = await driver.newSession({
      'webkitgtk:browserOptions': { binary, args: ['--automation'] },
    });
  } catch (e) {
    await driver.stop();
    throw e;
  }
  await session.setTimeouts({ script: 20000 });
  return {
    driver,
    session,
    async close() {
      try {
        await session.delete();
      } finally {
        await driver.stop();
      }
    },
    // Calls a command through the page's bridge; answers {ok: value} or {err: record-or-text}.
    invoke(cmd, args) {
      return session.executeAsync(
        `const [cmd, args, done] = arguments;
         window.__QUILLO_IPC__.invoke(cmd, args).then((ok) => done({ ok }), (err) => done({ err }));`,
        cmd,
        args ?? {},
      );
    },
    // Runs `fn` with the session switched to the page of window `label`, then switches back.
    async inWindow(label, fn) {
      const current = await session.cmd('GET', '/window');
      for (const handle of await session.windowHandles()) {
        await session.cmd('POST', '/window', { handle });
        if (new URL(await session.url()).searchParams.get('w') === label) {
          try {
            return await fn();
          } finally {
            await session.cmd('POST', '/window', { handle: current });
          }
        }
      }
      await session.cmd('POST', '/window', { handle: current });
      throw new Error(`no page for window ${label}`);
    },
    async screenshot(name) {
      // Two animation frames: the page has painted what it mounted.
      await session.executeAsync(
        `const done = arguments[0];
         requestAnimationFrame(() => requestAnimationFrame(() => done()));`,
      );
      mkdirSync(artifacts, { recursive: true });
      const file = join(artifacts, `${name}.png`);
      writeFileSync(file, await session.screenshot());
      return file;
    },
  };
}
