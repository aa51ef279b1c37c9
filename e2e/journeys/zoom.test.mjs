// Larger text: Ctrl+= / Ctrl+- / Ctrl+0 and the Text size setting zoom every window, and the
// next start keeps the level; at twice the size nothing of the window's frame is cut off. At a
// scale of 2 on a 1400 × 900 screen the main window fits the screen.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { appEnv, launch } from '../lib/app.mjs';
import { KEY, ui } from '../lib/ui.mjs';

let app;
let u;
let wide;

const width = () => app.session.execute(`return window.innerWidth;`);
const stored = async () => (await u.invokeOk('get_settings', {}))['page.zoom'] ?? null;

async function start(env) {
  app = await launch(env ? { env } : undefined);
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
  u = ui(app);
  await app.session.execute(`localStorage.setItem('tutorial.seen.v1', JSON.stringify({ today: true, settings: true, board: true }));`);
}

/** Waits until the page is laid out `factor` times larger than at 100 %. */
const zoomedBy = (factor) =>
  u.waitUntil(`return Math.abs(window.innerWidth - args[0] / args[1]) <= 2;`, [wide, factor], { what: `the page at ${factor * 100} %` });

/** The footer and its last button are inside the window: nothing of the frame is cut off. */
async function frameWhole() {
  const box = await app.session.execute(`
    const footer = document.querySelector('footer').getBoundingClientRect();
    const add = [...document.querySelectorAll('footer button')].at(-1).getBoundingClientRect();
    return { bottom: footer.bottom, right: add.right, height: window.innerHeight, width: window.innerWidth };`);
  assert.ok(box.bottom <= box.height + 0.5, `footer bottom ${box.bottom} of ${box.height}`);
  assert.ok(box.right <= box.width + 0.5, `New task's right ${box.right} of ${box.width}`);
}

before(async () => {
  await start();
  wide = await width();
});

after(async () => {
  await app?.close();
});

describe('zoom', { concurrency: false }, () => {
  test('Ctrl+= three times is 150 %, kept across a restart; Ctrl+- and Ctrl+0 go back', async () => {
    for (let i = 0; i < 3; i++) await u.chord(KEY.Control, '=');
    await zoomedBy(1.5);
    assert.equal(await stored(), '150');

    await app.close();
    await start();
    await zoomedBy(1.5);
    await u.show('settings');
    // A WebDriver click is placed by the unzoomed page: the page is asked directly.
    await app.session.execute(`[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Appearance').click();`);
    try {
      await u.waitUntil(`return [...document.querySelectorAll('button[aria-label="Text size"]')].some((b) => b.textContent.includes('150 %'));`, [], {
        what: 'the Text size setting at 150 %',
        timeoutMs: 5000,
      });
    } catch (e) {
      const seen = await app.session.execute(`return [...document.querySelectorAll('[aria-label="Text size"]')].map((b) => b.outerHTML).join(' | ') + ' / ' + document.querySelector('[data-screen=settings]')?.textContent.slice(0, 300);`);
      throw new Error(`${e.message}: ${seen}`);
    }

    await u.chord(KEY.Control, '-');
    await zoomedBy(1.25);
    await u.chord(KEY.Control, '0');
    await zoomedBy(1);
    assert.equal(await stored(), '100');
  });

  test('the capture window follows the main window', async () => {
    await u.invokeOk('set_page_zoom', { percent: 200 });
    await u.invokeOk('show_capture', {});
    try {
      const ratio = await app.inWindow('capture', () =>
        u.waitUntil(`return window.innerWidth > 0 && window.outerWidth / window.innerWidth;`, [], { what: 'the capture window shown' }),
      );
      assert.ok(Math.abs(ratio - 2) < 0.15, `capture at ${ratio * 100} %`);
    } finally {
      await u.invokeOk('hide_capture', {});
    }
  });

  test('at 200 % the frame is whole and the screens scroll instead of cutting off', async () => {
    await zoomedBy(2);
    for (const [kind, mode] of [
      ['today', 'dark'],
      ['today', 'light'],
      ['board', 'light'],
      ['board', 'dark'],
      ['settings', 'dark'],
    ]) {
      await u.invokeOk('update_settings', { patch: { 'theme.mode': mode } });
      // The page takes the theme from the settings as it loads.
      await app.session.reload();
      await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
      await u.show(kind);
      await frameWhole();
      await app.screenshot(`zoom-200-${kind}-${mode}`);
    }
    await u.invokeOk('set_page_zoom', { percent: 100 });
  });
});

describe('a scale of 2 on a 1400 × 900 screen', { concurrency: false }, () => {
  test('the main window fits the screen, footer and all', async () => {
    await app.close();
    await start({ ...appEnv, GDK_SCALE: '2' });
    const fit = await app.session.execute(
      `return { ratio: window.devicePixelRatio, width: window.innerWidth, height: window.innerHeight, screenWidth: screen.width, screenHeight: screen.height };`,
    );
    assert.equal(fit.ratio, 2);
    assert.ok(fit.width <= fit.screenWidth && fit.height <= fit.screenHeight, JSON.stringify(fit));
    await u.show('today');
    await frameWhole();
    await app.screenshot('scale-2-today');
  });
});
