// Runs under a window manager (e2e/run starts openbox for this file), where windows are moved,
// stacked and focused by it as on a desktop: the capture pill dragged by its surface, or moved by
// the window manager's own move, moves and stays up, a click elsewhere hides it; the main
// window's mode is the app's own, whatever keep-above the window manager is asked for, and
// compact mode takes a maximized window out and back; a compact window closed and opened from
// the tray comes back compact; without a compositor the pill's window holds no black pixel.
import { spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { inflateSync } from 'node:zlib';
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { artifacts, launch, closeAfter } from '../lib/app.mjs';
import { startDesktopStub } from '../lib/desktop.mjs';
import { ui } from '../lib/ui.mjs';
import { until } from '../lib/wait.mjs';

let app;
let u;
let stub;
let themeBefore = null;

const ok = (cmd, args) => u.invokeOk(cmd, args);

function run(cmd, ...args) {
  const r = spawnSync(cmd, args.map(String), { encoding: 'utf8' });
  assert.equal(r.status, 0, `${cmd} ${args.join(' ')}: ${r.stderr}`);
  return r.stdout;
}
const xdo = (...args) => run('xdotool', ...args);

const captureVisible = async () => (await app.invoke('plugin:window|is_visible', { label: 'capture' })).ok === true;

/** Where the capture window stands and where its pill is in it (physical pixels, one scale here). */
const pillPlace = () =>
  app.inWindow('capture', async () => {
    const pos = (await app.invoke('plugin:window|outer_position')).ok;
    const size = (await app.invoke('plugin:window|inner_size')).ok;
    const pill = await app.session.execute(`
      const r = document.querySelector('[data-testid=capture-pill]').getBoundingClientRect();
      return { left: r.left, top: r.top, width: r.width, height: r.height };`);
    return { x: pos.x, y: pos.y, width: size.width, height: size.height, pill };
  });

/** The main window's content size and place (physical pixels, one scale here). */
async function place() {
  const size = (await app.invoke('plugin:window|inner_size')).ok;
  const pos = (await app.invoke('plugin:window|outer_position')).ok;
  return { x: pos.x, y: pos.y, width: size.width, height: size.height };
}
/** Waits for the window out of `state` (maximized, full screen) at `normal`'s size; says where it was when not. */
async function backToNormal(id, normal, state) {
  let last = null;
  try {
    await until('the window at its normal size', async () => {
      last = await place();
      return !wmState(id).includes(state) && last.width === normal.width && last.height === normal.height;
    });
  } catch (e) {
    throw new Error(`${e.message}: it is ${JSON.stringify(last)}, normal ${JSON.stringify(normal)}, state ${wmState(id)}`);
  }
}
/** The layout the main page shows: "normal" or "compact". */
const layout = () =>
  app.session.execute(`return document.querySelector('[data-window-mode]')?.getAttribute('data-window-mode') ?? null;`);

const capturePage = (script, args = []) => app.inWindow('capture', () => app.session.execute(script, ...args));

/**
 * Waits until the popover is hidden and its page has seen the focus go: a loss that reached the
 * page only after the next showing would hide that one.
 */
async function popoverGone() {
  await until('the popover to close', async () => !(await captureVisible()));
  await app.inWindow('capture', () => u.waitUntil('return !document.hasFocus();', [], { what: 'the popover page without the focus' }));
}

async function showCapture() {
  await ok('show_capture');
  await until('the popover to show', captureVisible);
  await app.inWindow('capture', () =>
    u.waitUntil(`return document.querySelector('[data-testid=capture-pill]') && document.hasFocus();`, [], {
      what: 'the pill with the focus',
    }),
  );
}

/** The X window id of the top-level window titled exactly `title`. */
function windowId(title) {
  const line = run('wmctrl', '-l').split('\n').find((l) => l.split(/\s+/).slice(3).join(' ') === title);
  assert.ok(line, `no window titled ${title}`);
  return line.split(/\s+/)[0];
}
const wmState = (id) => run('xprop', '-id', id, '_NET_WM_STATE');

/** A PNG (8-bit RGB or RGBA, not interlaced) as width, height, channels and its pixel bytes. */
function decodePng(buf) {
  let at = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const idat = [];
  while (at < buf.length) {
    const len = buf.readUInt32BE(at);
    const type = buf.toString('latin1', at + 4, at + 8);
    const data = buf.subarray(at + 8, at + 8 + len);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      assert.equal(data[8], 8, 'bit depth');
      channels = { 2: 3, 6: 4 }[data[9]];
      assert.ok(channels, `colour type ${data[9]}`);
    } else if (type === 'IDAT') idat.push(data);
    at += 12 + len;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? out[y * stride + i - channels] : 0;
      const b = y > 0 ? out[(y - 1) * stride + i] : 0;
      const c = y > 0 && i >= channels ? out[(y - 1) * stride + i - channels] : 0;
      const p = a + b - c;
      const pa = Math.abs(p - a);
      const pb = Math.abs(p - b);
      const pc = Math.abs(p - c);
      const predictor = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      out[y * stride + i] = (line[i] + predictor) & 0xff;
    }
  }
  return { width, height, channels, pixels: out };
}

before(async () => {
  // A tray to close the main window into and to open it from.
  stub = startDesktopStub();
  await stub.next('ready');
  app = await launch();
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
  u = ui(app);
  themeBefore = (await ok('get_settings'))['theme.mode'] ?? null;
  // Nothing but the pill's own showing opens it here.
  await ok('update_settings', { patch: { 'capture.auto_on_copy': 'false' } });
});

after(() =>
  closeAfter(
    app,
    async () => {
      if (u) {
        await ok('exit_compact_mode').catch(() => {});
        if (themeBefore !== null) await ok('update_settings', { patch: { 'theme.mode': themeBefore } }).catch(() => {});
      }
    },
    async () => stub?.child.kill(),
  ),
);

describe('under a window manager', { concurrency: false }, () => {
  test('the pill dragged by its surface moves there and stays up', async () => {
    await showCapture();
    const start = await pillPlace();
    // The pill's bare surface: inside its rounded end, left of its first control.
    const x = Math.round(start.x + start.pill.left + 5);
    const y = Math.round(start.y + start.pill.top + start.pill.height / 2);
    const ended = await app.inWindow('capture', () => app.hear('window:move_ended'));
    xdo('mousemove', x, y);
    xdo('mousedown', '1');
    let lostFocus = false;
    let step = 0;
    // The move starts once the page has asked for it: the pointer jiggles by a few pixels until the
    // window follows, then goes the whole way.
    await until('the window manager to start the move', async () => {
      step++;
      xdo('mousemove', x + 3 + (step % 2) * 3, y + 3 + (step % 2) * 3);
      lostFocus ||= (await capturePage('return document.hasFocus();')) === false;
      const p = await pillPlace();
      return p.x !== start.x || p.y !== start.y;
    });
    xdo('mousemove', x + 160, y + 90);
    await until('the pill to follow the pointer', async () => {
      const p = await pillPlace();
      return p.x > start.x + 100 && p.y > start.y + 50 ? p : null;
    });
    xdo('mouseup', '1');
    await app.inWindow('capture', () => until('the move to end', async () => (await ended()).includes('capture')));
    // Longer than the focus-loss rule waits (60 ms) many times over: still up, where it was dropped.
    const dropped = await pillPlace();
    for (let i = 0; i < 10; i++) {
      assert.ok(await captureVisible(), `the pill went away after the drop (focus lost during the move: ${lostFocus})`);
      await capturePage('return new Promise((r) => setTimeout(() => r(true), 50));');
    }
    const later = await pillPlace();
    assert.deepEqual([later.x, later.y], [dropped.x, dropped.y]);
  });

  test("the window manager's own moves take the pill along and leave it shown", async () => {
    // Alt+drag anywhere on the window, then the window menu's Move worked from the keyboard.
    const moves = {
      'Alt+drag': async (start) => {
        const x = Math.round(start.x + start.pill.left + start.pill.width / 2);
        const y = Math.round(start.y + start.pill.top + start.pill.height / 2);
        xdo('mousemove', x, y);
        xdo('keydown', 'alt');
        xdo('mousedown', '1');
        try {
          let step = 0;
          await until('the window manager to start the move', async () => {
            step++;
            xdo('mousemove', x + 4 + (step % 2) * 4, y + 4 + (step % 2) * 4);
            const p = await pillPlace();
            return p.x !== start.x || p.y !== start.y;
          });
          xdo('mousemove', x + 160, y + 100);
          await until('the pill to follow the pointer', async () => {
            const p = await pillPlace();
            return p.x > start.x + 100 && p.y > start.y + 60;
          });
        } finally {
          xdo('mouseup', '1');
          xdo('keyup', 'alt');
        }
      },
      "the window menu's Move": async (start) => {
        xdo('key', 'alt+space');
        xdo('key', 'm');
        let step = 0;
        await until('the window manager to move the pill by keys', async () => {
          xdo('key', 'Right', 'Down');
          step++;
          const p = await pillPlace();
          return step >= 8 && p.x > start.x && p.y > start.y;
        });
        xdo('key', 'Return');
      },
    };
    for (const [how, move] of Object.entries(moves)) {
      await showCapture();
      const start = await pillPlace();
      await move(start);
      const moved = await pillPlace();
      assert.notDeepEqual([moved.x, moved.y], [start.x, start.y], how);
      // The focus comes back to the pill once the window manager lets go; longer than the
      // focus-loss rule waits (60 ms) many times over, the pill is still shown where it was left.
      await app.inWindow('capture', () => u.waitUntil('return document.hasFocus();', [], { what: `the pill's focus after ${how}` }));
      for (let i = 0; i < 10; i++) {
        assert.ok(await captureVisible(), `the pill went away after ${how}`);
        await capturePage('return new Promise((r) => setTimeout(() => r(true), 50));');
      }
      const later = await pillPlace();
      assert.deepEqual([later.x, later.y], [moved.x, moved.y], how);
      await ok('hide_capture');
      await popoverGone();
    }
  });

  test('a click on another window takes the focus and the pill goes', async () => {
    if (!(await captureVisible())) await showCapture();
    const main = (await app.invoke('plugin:window|outer_position')).ok;
    const pill = await pillPlace();
    // A point of the main window away from the pill.
    const px = pill.x > main.x + 400 ? main.x + 200 : main.x + 900;
    xdo('mousemove', px, main.y + 400);
    xdo('click', '1');
    await until('the pill to hide once the main window has the focus', async () => !(await captureVisible()));
    await popoverGone();
  });

  test('keep-above added and taken away on a normal window leaves it normal, at its size', async () => {
    const id = windowId('Quillo');
    const modes = await app.hear('window:mode');
    const size = async () => (await app.invoke('plugin:window|inner_size')).ok;
    const before = await size();
    assert.ok(before.width > 320, `a normal window: ${JSON.stringify(before)}`);
    // "Always on top" from the window menu, as wmctrl asks for it.
    run('wmctrl', '-i', '-r', id, '-b', 'add,above');
    await until('the window manager to keep the window above', async () => wmState(id).includes('_NET_WM_STATE_ABOVE'));
    await until('the app to see it', async () => (await app.invoke('plugin:window|is_always_on_top')).ok === true);
    assert.equal(await ok('get_window_mode'), 'normal');
    assert.equal(await layout(), 'normal');
    assert.deepEqual(await size(), before);
    run('wmctrl', '-i', '-r', id, '-b', 'remove,above');
    await until('the window manager to drop keep-above', async () => !wmState(id).includes('_NET_WM_STATE_ABOVE'));
    await until('the app to see it', async () => (await app.invoke('plugin:window|is_always_on_top')).ok === false);
    assert.equal(await ok('get_window_mode'), 'normal');
    assert.equal(await layout(), 'normal');
    assert.deepEqual(await size(), before);
    assert.deepEqual(await modes(), []);
  });

  test('a compact window the window manager stops keeping above stays compact, and leaves at its normal size', async () => {
    const id = windowId('Quillo');
    const normal = await place();
    await ok('enter_compact_mode');
    await until('the compact column', async () => {
      const p = await place();
      return p.width === 320 && p.height === 720 && wmState(id).includes('_NET_WM_STATE_ABOVE');
    });
    await until('the compact view', async () => (await layout()) === 'compact');
    run('wmctrl', '-i', '-r', id, '-b', 'remove,above');
    await until('the app to see keep-above go', async () => (await app.invoke('plugin:window|is_always_on_top')).ok === false);
    assert.equal(await ok('get_window_mode'), 'compact');
    assert.equal(await layout(), 'compact');
    assert.deepEqual([(await place()).width, (await place()).height], [320, 720]);
    await ok('exit_compact_mode');
    await until('the normal window', async () => {
      const p = await place();
      return p.width === normal.width && p.height === normal.height;
    });
    await until('the normal layout', async () => (await layout()) === 'normal');
    assert.ok(!wmState(id).includes('_NET_WM_STATE_ABOVE'));
  });

  test('a maximized window goes through a Jolt unmaximized and compact, and comes back maximized', async () => {
    const id = windowId('Quillo');
    const normal = await place();
    const inbox = (await ok('list_projects', { includeArchived: false })).find((p) => p.name === 'Inbox');
    const task = await ok('create_task', { input: { project_id: inbox.id, title: 'Maximized Jolt', estimated_minutes: 25, scheduled_for_date: 'today' } });
    try {
      run('wmctrl', '-i', '-r', id, '-b', 'add,maximized_vert,maximized_horz');
      const maximized = await until('the window to fill the screen', async () => {
        const p = await place();
        return wmState(id).includes('_NET_WM_STATE_MAXIMIZED_HORZ') && p.width > normal.width ? p : null;
      });
      await ok('plugin:event|emit', { event: 'tray:start_blitz', payload: null });
      await until('the Jolt', async () => (await ok('get_current_session'))?.task_id === task.id);
      await until('the compact column, unmaximized', async () => {
        const p = await place();
        return p.width === 320 && p.height === 720 && !wmState(id).includes('_NET_WM_STATE_MAXIMIZED');
      });
      await until('the compact view', async () => (await layout()) === 'compact');
      assert.ok(wmState(id).includes('_NET_WM_STATE_ABOVE'));
      await ok('stop_timer');
      await ok('exit_compact_mode');
      await until('the window maximized again', async () => {
        const p = await place();
        return wmState(id).includes('_NET_WM_STATE_MAXIMIZED_HORZ') && p.width === maximized.width && p.height === maximized.height;
      });
      await until('the normal layout', async () => (await layout()) === 'normal');
      // Unmaximized, it is the window it was before it was maximized, not the compact column.
      run('wmctrl', '-i', '-r', id, '-b', 'remove,maximized_vert,maximized_horz');
      await backToNormal(id, normal, '_NET_WM_STATE_MAXIMIZED');
    } finally {
      await ok('stop_timer').catch(() => {});
      await ok('delete_task', { id: task.id }).catch(() => {});
    }
  });

  test('a full-screen window leaves full screen for compact mode and goes back to it', async () => {
    const id = windowId('Quillo');
    const normal = await place();
    run('wmctrl', '-i', '-r', id, '-b', 'add,fullscreen');
    const full = await until('the window to cover the screen', async () => {
      const p = await place();
      return wmState(id).includes('_NET_WM_STATE_FULLSCREEN') && p.width > normal.width ? p : null;
    });
    await ok('enter_compact_mode');
    await until('the compact column, out of full screen', async () => {
      const p = await place();
      return p.width === 320 && p.height === 720 && !wmState(id).includes('_NET_WM_STATE_FULLSCREEN');
    });
    await ok('exit_compact_mode');
    await until('the window full screen again', async () => {
      const p = await place();
      return wmState(id).includes('_NET_WM_STATE_FULLSCREEN') && p.width === full.width && p.height === full.height;
    });
    run('wmctrl', '-i', '-r', id, '-b', 'remove,fullscreen');
    await backToNormal(id, normal, '_NET_WM_STATE_FULLSCREEN');
  });

  test('a compact window closed with its X comes back from the tray compact, on top, at its size', async () => {
    const id = windowId('Quillo');
    await ok('enter_compact_mode');
    await until('the compact column on top', async () => {
      const p = await place();
      return p.width === 320 && p.height === 720 && wmState(id).includes('_NET_WM_STATE_ABOVE');
    });
    const mainVisible = async () => (await app.invoke('plugin:window|is_visible', { label: 'main' })).ok === true;
    // The window's X, through the window manager.
    run('wmctrl', '-i', '-c', id);
    await until('the window to hide into the tray', async () => !(await mainVisible()));
    await stub.click('Open Quillo');
    await until('the window to come back', mainVisible);
    let seen = null;
    await until('the compact column on top again', async () => {
      const p = await place();
      seen = { ...p, state: wmState(windowId('Quillo')) };
      return p.width === 320 && p.height === 720 && seen.state.includes('_NET_WM_STATE_ABOVE');
    }).catch((e) => {
      throw new Error(`${e.message}: ${JSON.stringify(seen)}`);
    });
    assert.equal(await ok('get_window_mode'), 'compact');
    assert.equal(await layout(), 'compact');
    await ok('exit_compact_mode');
    await until('the normal layout', async () => (await layout()) === 'normal');
  });

  test('without a compositor the pill window has no black pixel outside the pill', async () => {
    mkdirSync(artifacts, { recursive: true });
    for (const mode of ['dark', 'light']) {
      await ok('update_settings', { patch: { 'theme.mode': mode } });
      // The popover takes the theme its windows mirror, at its opening.
      await app.session.execute(`localStorage.setItem('theme.mode', arguments[0]);`, mode);
      await showCapture();
      await app.inWindow('capture', () =>
        u.waitUntil(
          `return document.documentElement.dataset.windowOpaque === 'true' && document.documentElement.getAttribute('data-theme') === args[0];`,
          [mode],
          { what: `the opaque ${mode} pill` },
        ),
      );
      // Two frames: what the page holds is on the screen.
      await capturePage('return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))));');
      const place = await pillPlace();
      const shot = await ok('capture_screen');
      const png = Buffer.from(shot.data, 'base64');
      writeFileSync(join(artifacts, `pill-no-compositor-${mode}.png`), png);
      const img = decodePng(png);
      const scale = img.width / shot.width;
      assert.equal(scale, 1, 'the screen is grabbed at its own size');
      const { pill } = place;
      const r = pill.height / 2;
      let outside = 0;
      let black = 0;
      for (let wy = 0; wy < place.height; wy++) {
        for (let wx = 0; wx < place.width; wx++) {
          // Outside the pill's rounded shape, a pixel clear of its edge.
          const cx = Math.min(Math.max(wx, pill.left + r), pill.left + pill.width - r);
          const cy = pill.top + r;
          const inside = Math.hypot(wx - cx, wy - cy) <= r + 2 && wy >= pill.top - 2 && wy <= pill.top + pill.height + 2;
          if (inside) continue;
          const sx = place.x + wx;
          const sy = place.y + wy;
          if (sx < 0 || sy < 0 || sx >= img.width || sy >= img.height) continue;
          const at = (sy * img.width + sx) * img.channels;
          outside++;
          if (img.pixels[at] === 0 && img.pixels[at + 1] === 0 && img.pixels[at + 2] === 0) black++;
        }
      }
      assert.ok(outside > 1000, `pixels checked: ${outside}`);
      assert.equal(black, 0, `${black} of ${outside} pixels outside the pill are black in the ${mode} theme`);
      await ok('hide_capture');
      await popoverGone();
    }
  });
});
