// A vault of 1,000 entries (a keyring of its own): the PIN's hash alone, then from the PIN's
// last digit typed on the Keychain screen to its list painted.
import { join } from 'node:path';

import { startKeyring } from '../../e2e/lib/keyring.mjs';
import { freshFolders, launch, skipTutorials, startScreenPainted } from './lib/app.mjs';
import { runIfMain } from './lib/alone.mjs';
import { pointerClick, screenOf, showScreen, waitFor } from './lib/page.mjs';
import { tmp } from './lib/setup.mjs';
import { median } from './lib/stats.mjs';
import { ms } from './lib/table.mjs';

/**
 * A vault of 1,000 entries (a keyring of its own): the PIN's hash alone (an unlock from the page,
 * the median of five), then from the PIN's last digit typed on the Keychain screen to its list
 * painted, the median of three.
 */
export async function vaultRun() {
  const base = join(tmp, 'vault');
  freshFolders('vault');
  const keyring = await startKeyring(base);
  const r = {};
  try {
    const app = await launch({ env: { ...process.env, ...keyring.env } });
    const { session } = app;
    try {
      await session.setTimeouts({ script: 300000 });
      await startScreenPainted(session);
      await skipTutorials(session);
      const pin = '2468';
      const setup = await app.invoke('vault_setup_pin', { pin });
      if (!setup.ok) throw new Error(JSON.stringify(setup.err));
      const made = await session.executeAsync(
        `const done = arguments[0];
         (async () => {
           for (let i = 0; i < 1000; i++)
             await window.__QUILLO_IPC__.invoke('vault_create_entry', { input: { platform: 'Service ' + i, label: i % 3 ? 'Work' : 'Personal', username: 'user' + i, email: 'user' + i + '@example.org', password: 'pw-' + i + '-secret', url: 'https://service' + i + '.example.org' } });
           done(true);
         })().catch((e) => done(String(e && e.message || JSON.stringify(e))));`,
      );
      if (made !== true) throw new Error(made);
      r.entries = 1000;
      r.hash = await session.executeAsync(
        `const [pin, done] = arguments;
         (async () => {
           const times = [];
           for (let i = 0; i < 5; i++) {
             await window.__QUILLO_IPC__.invoke('vault_lock', {});
             const t0 = performance.now();
             await window.__QUILLO_IPC__.invoke('vault_unlock', { pin });
             times.push(performance.now() - t0);
           }
           await window.__QUILLO_IPC__.invoke('vault_lock', {});
           times.sort((a, b) => a - b);
           done(times[2]);
         })().catch((e) => done(String(e && e.message || JSON.stringify(e))));`,
        pin,
      );
      const unlocks = [];
      for (let i = 0; i < 3; i++) {
        await showScreen(session, screenOf('dashboard'), false);
        await app.invoke('vault_lock', {});
        await showScreen(session, screenOf('keychain'), false);
        if (!(await waitFor(session, `return document.querySelector('input[aria-label="PIN"]');`))) break;
        await pointerClick(session, '[data-pin=PIN]');
        await session.execute(
          `window.__listTook = null;
           window.__lastKey = null;
           document.addEventListener('keydown', (e) => (window.__lastKey = e.timeStamp), true);
           const observer = new MutationObserver(() => {
             if (!document.querySelector('[data-screen=keychain] [data-entry]')) return;
             observer.disconnect();
             requestAnimationFrame(() => setTimeout(() => (window.__listTook = performance.now() - window.__lastKey), 0));
           });
           observer.observe(document.body, { subtree: true, childList: true });`,
        );
        const actions = [];
        for (const d of pin) actions.push({ type: 'keyDown', value: d }, { type: 'keyUp', value: d }, { type: 'pause', duration: 80 });
        await session.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
        await session.cmd('DELETE', '/actions');
        const took = await session.executeAsync(
          `const done = arguments[0];
           const end = performance.now() + 20000;
           const look = () => (window.__listTook !== null ? done(window.__listTook) : performance.now() > end ? done(null) : setTimeout(look, 10));
           look();`,
        );
        if (typeof took === 'number') unlocks.push(took);
      }
      r.unlockToList = median(unlocks);
      r.unlocks = unlocks.length;
    } finally {
      await app.close();
    }
  } finally {
    keyring.stop();
  }
  return r;
}


export default {
  name: 'vault',
  needs: () => ({ vault: true }),
  rows({ vault }, t) {
    t.row(
      `vault of ${vault.entries ?? 1000} entries: PIN to list painted, median of ${vault.unlocks ?? '-'}`,
      ms(vault.unlockToList),
      `the PIN's hash alone (an unlock from the page) ${ms(vault.hash)}`,
      '',
      '<= the hash + 150 ms',
      typeof vault.unlockToList === 'number' && typeof vault.hash === 'number' ? vault.unlockToList <= vault.hash + 150 : null,
    );
  },
};

runIfMain(import.meta.url, 'vault');
