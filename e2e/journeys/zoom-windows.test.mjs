// The app's small windows at larger text (the Text size setting and Ctrl+= zoom every window):
// the capture popover, the result window and the compact column are laid out for their page, so
// at 200 % they are twice as large, within the screen, and nothing of them is cut off: the pill's
// preview shows its text and every button of it, Dismiss included, lies inside the window. The
// same when the text size changes while the popover is up or between two openings, with the
// pointer in the screen's corner and with the project panel open; and for the compact strip, also
// when the text size changes while the window is compact.
// Pictures at 100, 150 and 200 % in both themes, with Hebrew and Arabic text too.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';

import { closeAfter, launch } from '../lib/app.mjs';
import { GLYPHS } from '../lib/glyphs.mjs';
import { ui } from '../lib/ui.mjs';
import { until } from '../lib/wait.mjs';

let app;
let u;

const HEBREW = 'שלום עולם — קנה חלב 2L ולחם טרי לכל השבוע הקרוב עם הילדים והחברים';
const ARABIC = 'مرحبا بالعالم، نحتاج إلى مكان يجتمع فيه الفريق كله في الربيع ١٢٣';
const LONG_PROJECT = 'Household chores and errands for the whole family, the garden, the garage, the allotment and the grandparents’ house by the lake';

/** Puts `text` on the X clipboard (xclip serves it from a process of its own, its output not held). */
function copy(text) {
  return new Promise((resolve, reject) => {
    const p = spawn('xclip', ['-selection', 'clipboard', '-i'], { stdio: ['pipe', 'ignore', 'ignore'] });
    p.on('error', reject);
    p.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`xclip exited with ${code}`))));
    p.stdin.end(text);
  });
}

function pointerAt(x, y) {
  const r = spawnSync('xdotool', ['mousemove', String(x), String(y)], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
}

const visible = async (label) => (await app.invoke('plugin:window|is_visible', { label })).ok === true;
const zoom = (percent) => u.invokeOk('set_page_zoom', { percent });

/**
 * What of the page in the current window is cut off: each shown element matching `css` (a button,
 * a select) not wholly inside the viewport, and the window itself off its monitor (physical
 * pixels; one scale here).
 */
async function cutOff(css) {
  const cut = await app.session.execute(
    `const cut = [];
     for (const el of document.querySelectorAll(arguments[0])) {
       const r = el.getBoundingClientRect();
       if (r.width === 0 && r.height === 0) continue;
       if (r.left < -0.5 || r.top < -0.5 || r.right > innerWidth + 0.5 || r.bottom > innerHeight + 0.5 || r.width < 4)
         cut.push((el.getAttribute('aria-label') ?? el.textContent.trim().slice(0, 24)) + ' at ' + [r.left, r.top, r.right, r.bottom].map(Math.round).join(',') + ' of a ' + innerWidth + ' × ' + innerHeight + ' page');
     }
     return cut;`,
    css,
  );
  const pos = (await app.invoke('plugin:window|outer_position')).ok;
  const size = (await app.invoke('plugin:window|inner_size')).ok;
  const monitor = (await app.invoke('plugin:window|current_monitor')).ok;
  const win = { x: pos.x, y: pos.y, width: size.width, height: size.height };
  const m = monitor && { x: monitor.position.x, y: monitor.position.y, width: monitor.size.width, height: monitor.size.height };
  if (!m || win.x < m.x || win.y < m.y || win.x + win.width > m.x + m.width || win.y + win.height > m.y + m.height)
    cut.push(`the window ${JSON.stringify(win)} off the screen ${JSON.stringify(m)}`);
  return cut;
}

/**
 * Waits until `problems()` finds nothing cut: a window resized for its text gets its new size a
 * moment after the text grew. Fails with what was still cut when that never comes.
 */
async function untilWhole(what, problems) {
  let last = [];
  try {
    await until(what, async () => (last = await problems()).length === 0, 8000);
  } catch {
    assert.fail(`${what}: ${last.join('; ')}`);
  }
}

/** Waits until the page in the current window is drawn at `percent` (its viewport that much smaller than the window). */
function zoomedTo(percent) {
  return u.waitUntil(`return innerWidth > 0 && Math.abs(outerWidth / innerWidth - args[0] / 100) < 0.05;`, [percent], { what: `the page at ${percent} %` });
}

/** Waits for the popover up with `text`, its page at `percent`. */
async function popoverWith(text, percent) {
  await until(`the popover with ${JSON.stringify(text.slice(0, 20))}`, () => visible('capture'), 20000);
  await app.inWindow('capture', async () => {
    await u.waitUntil(`return document.querySelector('[data-testid=capture-popover]')?.dataset.text === args[0];`, [text], { what: 'the popover page with the text' });
    await zoomedTo(percent);
  });
}

/** The pill whole: every button inside the window, the preview with room and its text drawn there. */
function pillWhole(text, what) {
  return app.inWindow('capture', () =>
    untilWhole(what, async () => {
      const cut = await cutOff('[data-testid=capture-pill] button, [data-testid=capture-preview]');
      const drawn = await app.session.execute(`const args = arguments; ${GLYPHS}`, '[data-testid=capture-preview]', text.slice(0, 4));
      if (!drawn) return [...cut, 'no preview'];
      const inside = drawn.glyphs.filter((g) => g.left >= drawn.box.left - 0.5 && g.right <= drawn.box.right + 0.5);
      const width = drawn.box.right - drawn.box.left;
      if (width < 80) cut.push(`the preview ${Math.round(width)} px wide`);
      if (inside.length < 8) cut.push(`only ${JSON.stringify(inside.map((g) => g.ch).join(''))} of the text drawn`);
      return cut;
    }),
  );
}

/** Copies `text`, which opens the popover at `percent`, and checks that the pill is whole. */
async function copiedAndWhole(text, percent, what) {
  await copy(text);
  await popoverWith(text, percent);
  await pillWhole(text, what);
}

/** Dismisses the popover with its own button, and waits until its page has seen the focus go. */
async function dismiss() {
  // A WebDriver click is placed by the unzoomed page: the page is asked directly.
  await app.inWindow('capture', () => app.session.execute(`document.querySelector('button[aria-label=Dismiss]').click();`));
  await until('the popover to close', async () => !(await visible('capture')));
  await app.inWindow('capture', async () => {
    await u.waitUntil('return !document.hasFocus();', [], { what: 'the popover page without the focus' });
    // The page hides itself 60 ms after a focus loss: a timer set after the loss fires after it.
    await app.session.executeAsync('setTimeout(arguments[0], 60);');
    await app.settle();
  });
}

before(async () => {
  app = await launch();
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
  u = ui(app);
  await u.skipTutorials('today', 'settings', 'board');
  for (let i = 0; i < 6; i++) await u.invokeOk('create_project', { input: { name: i === 0 ? LONG_PROJECT : `Project ${i}`, color: '#7C5CFF' } });
  pointerAt(700, 450);
});

after(() =>
  closeAfter(app, async () => {
    if (u) await zoom(100);
  }),
);

describe('the capture popover', { concurrency: false }, () => {
  test('at 200 % its preview shows the text, and every button, Dismiss too, lies inside the window on the screen', async () => {
    await zoom(200);
    const text = 'Call the bank about the mortgage and the car loan';
    await copiedAndWhole(text, 200, '200 %');
    await dismiss();
  });

  test('a text size changed while it is up, or between two openings, resizes it', async () => {
    await zoom(100);
    const first = 'Pack the books into the blue boxes before Friday';
    await copiedAndWhole(first, 100, '100 %');
    await zoom(200);
    await popoverWith(first, 200);
    await pillWhole(first, '200 % while it was up');
    await dismiss();

    await zoom(150);
    const second = 'Send the quarterly report to the whole team';
    await copiedAndWhole(second, 150, '150 % between two openings');
    await dismiss();
  });

  test('with the pointer in the bottom right corner it stays on the screen, its project panel too', async () => {
    await zoom(200);
    pointerAt(1395, 895);
    try {
      const text = 'Water the plants on the balcony every morning';
      await copiedAndWhole(text, 200, 'in the corner');
      await app.inWindow('capture', async () => {
        await app.session.execute(`document.querySelector('[data-testid=capture-project-button]').click();`);
        await u.waitUntil(`return document.querySelectorAll('[data-testid=capture-project]').length >= 6 && !document.getAnimations().some((a) => a.playState === 'running');`, [], {
          what: 'the project panel open',
        });
        // The panel opens above the pill; the window grows to hold it.
        await untilWhole('the project panel', () => cutOff('[data-testid=capture-pill] button, [data-testid=capture-project], [data-testid=capture-panel]'));
        await app.screenshot('zoom-windows-panel-200');
        await app.session.execute(`document.querySelector('[data-testid=capture-project-button]').click();`);
        await u.waitUntil(`return !document.querySelector('[data-testid=capture-panel]');`, [], { what: 'the panel closed' });
      });
      await pillWhole(text, 'after the panel');
      await dismiss();
    } finally {
      pointerAt(700, 450);
    }
  });

  test('pictures at 100, 150 and 200 % in both themes, with Hebrew and Arabic text', async () => {
    const texts = [
      ['latin', 'Call the plumber about the kitchen sink before the weekend'],
      ['hebrew', HEBREW],
      ['arabic', ARABIC],
    ];
    for (const mode of ['light', 'dark']) {
      await u.inTheme(mode);
      for (const percent of [100, 150, 200]) {
        await zoom(percent);
        for (const [name, text] of texts) {
          const shown = `${text} ${percent}${mode[0]}`;
          await copiedAndWhole(shown, percent, `${name} at ${percent} % (${mode})`);
          await app.inWindow('capture', () => app.screenshot(`zoom-windows-capture-${name}-${percent}-${mode}`));
          await dismiss();
        }
      }
    }
  });
});

describe('the result window', { concurrency: false }, () => {
  test('at 100, 150 and 200 % its header, its texts and its buttons lie inside it, on the screen, in both themes', async () => {
    for (const mode of ['light', 'dark']) {
      await u.inTheme(mode);
      for (const percent of [100, 150, 200]) {
        await zoom(percent);
        const source = `${HEBREW} (${percent})`;
        assert.deepEqual(await app.invoke('show_result', { source, result: `**${ARABIC}**\n\n- one\n- two\n- three`, label: 'Summarize' }), { ok: null });
        await until('the result window', () => visible('result'));
        await app.inWindow('result', async () => {
          await u.waitUntil(`return document.querySelector('[data-testid=result-source]')?.textContent === args[0] && document.querySelector('select[aria-label=Project] option');`, [source], {
            what: 'the result window with its answer',
          });
          // The project list holds a long name: the choice grows, and the close button must stay in.
          await app.session.execute(`const s = document.querySelector('select[aria-label=Project]'); s.value = [...s.options].find((o) => o.textContent === arguments[0]).value; s.dispatchEvent(new Event('change', { bubbles: true }));`, LONG_PROJECT);
          await zoomedTo(percent);
          await untilWhole(`the result window at ${percent} % (${mode})`, () => cutOff('[data-testid=result-window] button, [data-testid=result-window] select'));
          // The Hebrew source and the Arabic answer read from the right.
          const dirs = await app.session.execute(`return ['result-source', 'result-body'].map((id) => getComputedStyle(document.querySelector('[data-testid=' + id + ']')).direction);`);
          assert.deepEqual(dirs, ['rtl', 'rtl'], `the source's and the answer's directions at ${percent} % (${mode})`);
          await app.screenshot(`zoom-windows-result-${percent}-${mode}`);
          await app.session.execute(`document.querySelector('button[aria-label=Close]').click();`);
        });
        await until('the result window to close', async () => !(await visible('result')));
      }
    }
  });
});

describe('the compact column', { concurrency: false }, () => {
  const header = '[data-testid=mini-view] header button, [data-testid=mini-strip] button';
  /** Nothing of the compact page cut: its header's buttons inside the window, nothing beyond its width. */
  const compactWhole = (what) =>
    untilWhole(what, async () => {
      const cut = await cutOff(header);
      const seen = await app.session.execute(
        `const v = document.querySelector('[data-testid=mini-view], [data-testid=mini-strip]');
         const title = document.querySelector('[data-testid=mini-strip] span[title]');
         return { overflow: v ? v.scrollWidth - v.clientWidth : null, title: title ? title.getBoundingClientRect().width : null };`,
      );
      if (seen.overflow === null || seen.overflow > 1) cut.push(`the page ${seen.overflow} px wider than the window`);
      if (seen.title !== null && seen.title < 60) cut.push(`the strip's task title ${Math.round(seen.title)} px wide`);
      return cut;
    });

  test('at 200 % its header is inside it and it fits the screen, the strip too, also when the text size changes while compact', async () => {
    const inbox = (await u.invokeOk('list_projects', { includeArchived: false })).find((p) => p.name === 'Inbox');
    await u.invokeOk('create_task', { input: { project_id: inbox.id, title: 'Outline the moving checklist for the family', estimated_minutes: 30, scheduled_for_date: 'today' } });
    await zoom(100);
    // A Jolt started from the tray turns the window compact, with the running task in it.
    await u.invokeOk('plugin:event|emit', { event: 'tray:start_blitz', payload: null });
    await until('compact mode', async () => (await u.invokeOk('get_window_mode')) === 'compact');
    await u.waitUntil(`return document.querySelector('[data-window-mode=compact] [data-testid=mini-active-card]');`, [], { what: 'the compact view with the running task' });
    await compactWhole('the column at 100 %');

    await zoom(200);
    await zoomedTo(200);
    await compactWhole('the column after a change to 200 %');

    await app.session.execute(`document.querySelector('button[aria-label=Minimize]').click();`);
    await u.find('[data-testid=mini-strip]');
    await compactWhole('the strip at 200 %');
    await app.screenshot('zoom-windows-strip-200');

    await zoom(300);
    await zoomedTo(300);
    await compactWhole('the strip after a change to 300 %');
    await app.session.execute(`document.querySelector('[data-testid=mini-strip] button[aria-label=Maximize]').click();`);
    await u.find('[data-testid=mini-view]');
    await compactWhole('the column again at 300 %');
    await u.invokeOk('exit_compact_mode');
    await until('the normal layout', async () => (await app.session.execute(`return document.querySelector('[data-window-mode]')?.dataset.windowMode;`)) === 'normal');

    // Entered at a larger text size, it is as large from the start; pictures in both themes.
    for (const mode of ['light', 'dark']) {
      await u.inTheme(mode);
      for (const percent of [200, 150, 100]) {
        await zoom(percent);
        await u.invokeOk('enter_compact_mode');
        await u.find('[data-window-mode=compact] [data-testid=mini-view]');
        await zoomedTo(percent);
        await compactWhole(`the column entered at ${percent} % (${mode})`);
        await u.still();
        await app.screenshot(`zoom-windows-compact-${percent}-${mode}`);
        await u.invokeOk('exit_compact_mode');
        await u.find('[data-window-mode=normal]');
      }
    }
  });
});
