// Larger text: Ctrl+= / Ctrl+- / Ctrl+0 and the Text size setting zoom every window, and the
// next start keeps the level; at twice the size nothing of the window's frame is cut off, no
// row's title is squeezed to nothing, no heading is cut, and Today's first tasks are on its first
// screen. At a scale of 2 on a 1400 × 900 screen the main window fits the screen, and the same
// holds. The switches stand out from their card in both themes.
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

/** Waits until the page is laid out `factor` times larger than at 100 %; if never, says what it was. */
async function zoomedBy(factor) {
  try {
    await u.waitUntil(`return Math.abs(window.innerWidth - args[0] / args[1]) <= 2;`, [wide, factor], { what: `the page at ${factor * 100} %` });
  } catch (e) {
    const seen = await app.session.execute(
      `return { inner: window.innerWidth, outer: window.outerWidth, focused: document.hasFocus(), active: document.activeElement?.outerHTML.slice(0, 120), dialogs: [...document.querySelectorAll('[role=dialog]')].map((d) => d.getAttribute('aria-label') ?? d.textContent.slice(0, 60)) };`,
    );
    throw new Error(`${e.message}: 100 % was ${wide} wide; now ${JSON.stringify(seen)}, the stored level ${await stored()}`);
  }
}

/**
 * What of the shown screen is cut: a row's title (a task's, a card's, a habit's, a rule's, a
 * project's, a note's) squeezed to no width, a heading shorter than its text; on Today, a first
 * task below the first screen or project chips wrapped onto more than one line.
 */
async function cutOff() {
  return app.session.execute(`
    const cut = [];
    const TITLES = '[data-testid=task-title], [data-testid=card-title], [data-testid=habit-name], [data-testid=rule-row] [data-row-focus] .font-medium, [data-testid=project-name], [data-note] [data-row-focus] span';
    const titles = [...document.querySelectorAll(TITLES)];
    for (const el of titles) {
      const r = el.getBoundingClientRect();
      if (r.width < 8 || r.height < 4) cut.push('title "' + el.textContent + '" ' + Math.round(r.width) + ' px wide');
    }
    for (const h of document.querySelectorAll('main h1, main h2')) {
      if (h.classList.contains('sr-only')) continue;
      if (h.scrollWidth > h.clientWidth + 1 || h.getBoundingClientRect().width < 8) cut.push('heading "' + h.textContent + '" ' + h.clientWidth + ' of ' + h.scrollWidth + ' px');
    }
    const first = document.querySelector('[data-screen=today] [data-testid=task-list] [data-index="0"]');
    if (first && first.getBoundingClientRect().top > window.innerHeight - 40) cut.push('the first task at ' + Math.round(first.getBoundingClientRect().top) + ' of ' + window.innerHeight);
    const chips = document.querySelector('[data-screen=today] [aria-label="Filter by project"]');
    const chip = chips?.querySelector('button');
    if (chips && chip && chips.getBoundingClientRect().height > chip.getBoundingClientRect().height * 1.8) cut.push('the project chips on more than one line');
    return { cut, titles: titles.length };`);
}

/** Each screen with rows: nothing cut, a picture of it in both themes. */
async function screensWhole(prefix) {
  for (const mode of ['dark', 'light']) {
    await u.invokeOk('update_settings', { patch: { 'theme.mode': mode } });
    await app.session.reload();
    await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
    for (const kind of ['dashboard', 'today', 'board', 'recurring', 'habits', 'notes', 'copilot']) {
      await u.show(kind);
      await u.drawn(`${kind} drawn`);
      const seen = await cutOff();
      assert.deepEqual(seen.cut, [], `${kind} (${mode})`);
      if (kind !== 'copilot') assert.ok(seen.titles > 0, `${kind} shows its rows`);
      await app.screenshot(`${prefix}-${kind}-${mode}`);
    }
  }
}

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
  const home = await u.invokeOk('create_project', { input: { name: 'Household chores and errands', color: '#22C55E' } });
  for (let i = 0; i < 9; i++) await u.invokeOk('create_project', { input: { name: `Project ${i}`, color: '#7C5CFF' } });
  for (const title of ['Call the bank about the mortgage #money', 'Pack the books #move', 'Send the quarterly report #work'])
    await u.invokeOk('create_task', { input: { project_id: home.id, title, scheduled_for_date: 'today', estimated_minutes: 30 } });
  await u.invokeOk('create_recurring_rule', { input: { project_id: home.id, title_template: 'Water the plants on the balcony', freq: 'daily' } });
  await u.invokeOk('create_habit', { input: { name: 'Stretch for ten minutes', color: '#22C55E' } });
  await u.invokeOk('create_note', { input: { project_id: null, title: 'Moving checklist', content: 'boxes, tape' } });
  await app.session.execute(
    `localStorage.setItem('tutorial.seen.v1', JSON.stringify({ today: true, settings: true, board: true, recurring: true, habits: true, notes: true, copilot: true, dashboard: true }));`,
  );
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
  });

  test("at 200 % no row's title is squeezed to nothing, no heading is cut, Today's tasks are on its first screen", async () => {
    await zoomedBy(2);
    await screensWhole('zoom-200');
    await u.invokeOk('set_page_zoom', { percent: 100 });
  });

  test('the switches stand out from their card at 3:1, on and off, in both themes', async () => {
    await zoomedBy(1);
    for (const mode of ['dark', 'light']) {
      await u.invokeOk('update_settings', { patch: { 'theme.mode': mode } });
      await app.session.reload();
      await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
      await u.show('settings');
      await app.session.execute(`[...document.querySelectorAll('[data-screen=settings] button')].find((b) => b.textContent.trim() === 'Notifications').click();`);
      await u.waitUntil(`return document.querySelectorAll('[data-screen=settings] [role=switch]').length > 1;`, [], { what: 'the switches of the notifications' });
      // Each switch as it is and flipped: its outline off, its fill on, against what it stands on.
      const seen = [];
      for (const flip of [false, true]) {
        const ratios = await app.session.execute(`
          const channels = (c) => (c.match(/[\\d.]+/g) ?? []).map(Number);
          const luminance = ([r, g, b]) => {
            const lin = (v) => ((v /= 255) <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
            return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
          };
          const ratio = (a, b) => (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
          // A disabled switch is exempt, as it is from contrast rules; a flipped one is read without its fade.
          return [...document.querySelectorAll('[role=switch]:not([disabled])')].map((sw) => {
            sw.style.transition = 'none';
            if (arguments[0]) sw.setAttribute('data-state', sw.getAttribute('data-state') === 'checked' ? 'unchecked' : 'checked');
            let ground = null;
            for (let e = sw.parentElement; e && !ground; e = e.parentElement) {
              const c = channels(getComputedStyle(e).backgroundColor);
              if (c.length === 3 || c[3] > 0.5) ground = c;
            }
            ground ??= channels(getComputedStyle(document.body).backgroundColor);
            const on = sw.getAttribute('data-state') === 'checked';
            const mark = channels(on ? getComputedStyle(sw).backgroundColor : getComputedStyle(sw).borderTopColor);
            const r = ratio(luminance(mark), luminance(ground));
            if (arguments[0]) sw.setAttribute('data-state', on ? 'unchecked' : 'checked');
            sw.style.transition = '';
            return { label: sw.getAttribute('aria-label'), on, ratio: Math.round(r * 100) / 100 };
          });`, flip);
        seen.push(...ratios);
      }
      assert.ok(seen.some((s) => s.on) && seen.some((s) => !s.on), JSON.stringify(seen));
      assert.deepEqual(seen.filter((s) => s.ratio < 3), [], mode);
    }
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

  test("nothing is cut there either, in both themes", async () => {
    await screensWhole('scale-2');
  });
});
