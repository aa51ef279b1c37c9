// The shell as the page sees it: windows at start, the bridge, permissions, events, the page
// origin's assets, the attachments scheme and the single-instance hand-over.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { binary, dataDir, launch } from '../lib/app.mjs';
import { until } from '../lib/wait.mjs';

let app;
before(async () => {
  app = await launch();
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
});
after(async () => {
  await app?.close();
});

describe('start-up', () => {
  test('only the main window is visible and its page is mounted in its role', async () => {
    assert.equal(await app.session.url(), 'quillo://localhost/index.html?w=main');

    const windows = await app.invoke('plugin:window|get_all_windows');
    assert.deepEqual(windows, { ok: ['main', 'capture', 'result'] });
    const visible = {};
    for (const label of windows.ok) visible[label] = (await app.invoke('plugin:window|is_visible', { label })).ok;
    assert.deepEqual(visible, { main: true, capture: false, result: false });

    // The hidden windows' pages are loaded and mounted in their own roles all the same.
    for (const label of ['capture', 'result']) {
      const state = await app.inWindow(label, async () => {
        await app.session.waitForElement(`[data-testid=app-root][data-window-role=${label}]`);
        return app.session.execute('return document.visibilityState');
      });
      assert.equal(state, 'hidden', label);
    }

    // The text faces are the ones this system has: no face it lacks, and the desktop's interface
    // family by name instead of system-ui.
    const face = await app.session.execute('return getComputedStyle(document.body).fontFamily;');
    const has = (family) => execFileSync('fc-list', [`:family=${family}`], { encoding: 'utf8' }).trim() !== '';
    assert.doesNotMatch(face, /system-ui/, face);
    assert.match(face, /sans-serif$/, face);
    if (!has('Inter')) assert.doesNotMatch(face, /Inter/, face);

    assert.deepEqual(await app.invoke('plugin:window|title', { label: 'main' }), { ok: 'Quillo' });
    assert.deepEqual(await app.invoke('plugin:window|is_decorated', { label: 'capture' }), { ok: false });
    assert.deepEqual(await app.invoke('plugin:window|is_resizable', { label: 'capture' }), { ok: false });
    assert.deepEqual(await app.invoke('plugin:window|is_always_on_top', { label: 'result' }), { ok: true });
    const size = (await app.invoke('plugin:window|inner_size', { label: 'main' })).ok;
    assert.deepEqual(size, { width: 1100, height: 720 });
    await app.screenshot('start-up');

    // The page can ask its web process to collect garbage, and for the engine's memory relief
    // (caches and compiled code dropped, in two passes); the page hears when both have run, and
    // draws on after them.
    assert.equal(
      await app.session.executeAsync(
        `const done = arguments[0];
         addEventListener('quillo:memory-relieved', () => done('relieved'), { once: true });
         window.__quilloCollectGarbage();
         window.__quilloReleaseMemory();`,
      ),
      'relieved',
    );
    await app.session.execute(`window.dispatchEvent(new CustomEvent('quillo:nav', { detail: { path: 'upcoming' } }));`);
    await until('Upcoming drawn after the relief', () => app.session.execute('return !!document.querySelector("[data-screen=upcoming]");'));
  });
});

describe('bridge', () => {
  test('a command round-trips through the dispatcher and returns its record', async () => {
    // Background-task commands answer from a worker thread, through the main loop.
    assert.deepEqual(await app.invoke('update_settings', { patch: { 'user.working_hours': 'h\u00e9' } }), { ok: null });
    const settings = await app.invoke('get_settings', {});
    assert.equal(typeof settings.ok, 'object', JSON.stringify(settings));
    assert.equal(settings.ok['user.working_hours'], 'hé');

    // Inline commands answer at once, on the main thread.
    const args = { scope: 'e2e', level: 'info', message: 'hello from the journeys', data: null };
    assert.deepEqual(await app.invoke('log_frontend', args), { ok: null });
    // The dispatcher's own refusal comes back as the rejection text.
    const bad = await app.invoke('log_frontend', { level: 'info', message: 'x', data: null });
    assert.match(bad.err, /^invalid args `scope` for command `log_frontend`: /);
  });

  test('commands outside the window permission set are refused with the exact text', async () => {
    assert.deepEqual(await app.invoke('webview_recipe_event', {}), {
      err: 'Command webview_recipe_event not allowed by ACL',
    });
    assert.deepEqual(await app.invoke('plugin:window|hide', { label: 'main' }), {
      err: 'Command plugin:window|hide not allowed by ACL',
    });
    assert.deepEqual(await app.invoke('plugin:clipboard-manager|read_text', {}), {
      err: 'Command plugin:clipboard-manager|read_text not allowed by ACL',
    });
    // The check uses the label of the window that sent the call.
    await app.inWindow('capture', async () => {
      assert.deepEqual(await app.invoke('plugin:window|show', {}), {
        err: 'Command plugin:window|show not allowed by ACL',
      });
      assert.deepEqual(await app.invoke('plugin:window|is_visible', {}), { ok: false });
    });
  });

  test('messages that do not come from the injected top-frame script are refused', async () => {
    const direct = await app.session.executeAsync(
      `const done = arguments[arguments.length - 1];
       window.webkit.messageHandlers.quillo
         .postMessage(JSON.stringify({ cmd: 'log_frontend', args: {} }))
         .then((t) => done(JSON.parse(t)), (e) => done({ thrown: String(e) }));`,
    );
    assert.deepEqual(direct, { err: 'IPC call refused: not from the top frame' });

    const framed = await app.session.executeAsync(
      `const done = arguments[arguments.length - 1];
       const f = document.createElement('iframe');
       f.src = '/index.html?w=frame';
       f.onload = () => {
         const w = f.contentWindow;
         const hasBridge = w.__QUILLO_IPC__ !== undefined;
         w.webkit.messageHandlers.quillo
           .postMessage(JSON.stringify({ cmd: 'log_frontend', args: {} }))
           .then((t) => { f.remove(); done({ hasBridge, reply: JSON.parse(t) }); });
       };
       document.body.appendChild(f);`,
    );
    assert.deepEqual(framed, { hasBridge: false, reply: { err: 'IPC call refused: not from the top frame' } });
  });

  test('a lone UTF-16 surrogate in an argument arrives as U+FFFD and the call goes through', async () => {
    const sent = await app.session.executeAsync(
      `const done = arguments[arguments.length - 1];
       window.__QUILLO_IPC__.invoke('update_settings', { patch: { 'user.working_hours': 'a\\ud800b\\udc00', 'user.name': '\\ud83d\\ude00' } })
         .then((ok) => done({ ok }), (err) => done({ err }));`,
    );
    assert.deepEqual(sent, { ok: null });
    const settings = (await app.invoke('get_settings', {})).ok;
    assert.equal(settings['user.working_hours'], 'a\ufffdb\ufffd');
    assert.equal(settings['user.name'], '\u{1F600}');
    // In a key too: the refusal names the key as it arrived.
    const key = await app.session.executeAsync(
      `const done = arguments[arguments.length - 1];
       window.__QUILLO_IPC__.invoke('update_settings', { patch: { 'e2e.lone\\ud800': 'x' } })
         .then((ok) => done({ ok }), (err) => done({ err }));`,
    );
    assert.deepEqual(key, { err: { kind: 'bad_input', message: 'bad input: unknown setting e2e.lone\ufffd' } });
  });

  test('deeply nested arguments are refused with the reason, and the app answers on', async () => {
    const refused = await app.session.executeAsync(
      `const done = arguments[arguments.length - 1];
       const deep = JSON.parse('['.repeat(5000) + ']'.repeat(5000));
       window.__QUILLO_IPC__.invoke('get_window_mode', { deep }).then((ok) => done({ ok }), (err) => done({ err }));`,
    );
    assert.deepEqual(refused, { err: 'IPC call refused: the message nests deeper than 256 levels' });
    assert.deepEqual(await app.invoke('get_window_mode', {}), { ok: 'normal' });
  });

  test('an event sent through the back end reaches the page listener', async () => {
    const got = await app.session.executeAsync(
      `const done = arguments[arguments.length - 1];
       const ipc = window.__QUILLO_IPC__;
       const off = ipc.listen('e2e:ping', (e) => { off(); done({ event: e.event, payload: e.payload }); });
       ipc.emit('e2e:ping', { n: 1, text: 'h\\u00e9' }).catch((err) => done({ err }));`,
    );
    assert.deepEqual(got, { event: 'e2e:ping', payload: { n: 1, text: 'hé' } });

    // Hidden windows hear events too.
    const listenIn = (label) =>
      app.inWindow(label, () =>
        app.session.execute(
          `window.__heard = [];
           window.__QUILLO_IPC__.listen('e2e:all', (e) => window.__heard.push(e.payload));`,
        ),
      );
    await listenIn('capture');
    await listenIn('result');
    assert.deepEqual(await app.invoke('plugin:event|emit', { event: 'e2e:all', payload: 'to every window' }), {
      ok: null,
    });
    for (const label of ['capture', 'result']) {
      const heard = await app.inWindow(label, () =>
        app.session.executeAsync(
          `const done = arguments[arguments.length - 1];
           const poll = () => (window.__heard.length ? done(window.__heard) : setTimeout(poll, 20));
           poll();`,
        ),
      );
      assert.deepEqual(heard, ['to every window'], label);
    }

    assert.deepEqual(await app.invoke('plugin:event|emit', { event: 'bad name!', payload: null }), {
      err: 'Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.',
    });
  });

  test('an unlistened callback hears nothing more', async () => {
    const count = await app.session.executeAsync(
      `const done = arguments[arguments.length - 1];
       const ipc = window.__QUILLO_IPC__;
       let n = 0;
       const off = ipc.listen('e2e:count', () => { n += 1; });
       ipc.emit('e2e:count', null)
         .then(() => new Promise((r) => { const o = ipc.listen('e2e:count', () => { o(); r(); }); off(); ipc.emit('e2e:count', null); }))
         .then(() => done(n));`,
    );
    assert.equal(count, 1);
  });
});

describe('page origin', () => {
  test('paths are served from the embedded assets with their content types', async () => {
    const served = await app.session.executeAsync(
      `const done = arguments[arguments.length - 1];
       const script = document.querySelector('script[type=module]').getAttribute('src');
       const icon = document.querySelector('link[rel=icon]').getAttribute('href');
       const paths = ['quillo://localhost', '/', '/index.html', '/some/route', script, icon];
       Promise.all(paths.map(async (p) => {
         const r = await fetch(p);
         const body = await r.text();
         return { path: p, status: r.status, type: r.headers.get('content-type'), page: body.includes('id="root"') };
       })).then(done, (e) => done({ error: String(e) }));`,
    );
    assert.ok(Array.isArray(served), JSON.stringify(served));
    const [bare, slash, index, route, script, icon] = served;
    for (const page of [bare, slash, index, route]) {
      assert.equal(page.status, 200, page.path);
      assert.equal(page.type, 'text/html', page.path);
      assert.ok(page.page, `${page.path} serves the page`);
    }
    assert.match(script.path, /^\/assets\/.+\.js$/);
    assert.equal(script.type, 'text/javascript');
    assert.equal(icon.type, 'image/svg+xml');
  });

  test('the page policy refuses inline scripts and eval', async () => {
    const ran = await app.session.execute(
      `window.__inlineRan = false;
       const s = document.createElement('script');
       s.textContent = 'window.__inlineRan = true';
       document.head.appendChild(s);
       let evalRan;
       try { evalRan = eval('1 + 1') === 2; } catch { evalRan = false; }
       return { inline: window.__inlineRan, eval: evalRan };`,
    );
    assert.deepEqual(ran, { inline: false, eval: false });
  });

  test('the page may not navigate away from the app origin', async () => {
    await app.session.execute(`window.__stayed = true; location.href = 'https://example.invalid/';`);
    // The back end decides on a navigation before it serves a later call of the page's.
    await app.settle();
    assert.equal(await app.session.url(), 'quillo://localhost/index.html?w=main');
    assert.equal(await app.session.execute('return window.__stayed === true;'), true, 'the page is the one that tried');
  });
});

describe('attachments scheme', () => {
  test('serves files below the attachments folder only', async () => {
    const svg = '<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="4" height="4"/></svg>';
    const attachments = join(dataDir, 'attachments');
    mkdirSync(join(attachments, 'note-1'), { recursive: true });
    const inside = join(attachments, 'note-1', 'pic.svg');
    const outside = join(dataDir, 'outside.svg');
    const link = join(attachments, 'note-1', 'escape.svg');
    writeFileSync(inside, svg);
    writeFileSync(outside, svg);
    symlinkSync(outside, link);

    const loads = await app.session.executeAsync(
      `const [paths, done] = arguments;
       const ipc = window.__QUILLO_IPC__;
       Promise.all(paths.map((p) => new Promise((resolve) => {
         const img = new Image();
         img.onload = () => resolve('loaded');
         img.onerror = () => resolve('refused');
         img.src = ipc.convertFileSrc(p);
       }))).then(done);`,
      [inside, outside, link, join(dataDir, 'db.sqlite'), `${attachments}/../outside.svg`],
    );
    assert.deepEqual(loads, ['loaded', 'refused', 'refused', 'refused', 'refused']);
  });
});

describe('single instance', () => {
  test('a second launch hands over to the running one and exits', async () => {
    const second = spawn(binary, [], { stdio: 'ignore' });
    const code = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        second.kill('SIGKILL');
        reject(new Error('the second launch kept running'));
      }, 15000);
      second.on('exit', (c) => {
        clearTimeout(timer);
        resolve(c);
      });
    });
    assert.equal(code, 0);
    // The first instance still serves its page.
    assert.deepEqual(await app.invoke('plugin:window|is_visible', { label: 'main' }), { ok: true });
  });
});
