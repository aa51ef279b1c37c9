// Connectors: an account's window opens on a page of its own (here a loopback stand-in for the
// provider's site), under its connector label, with no way into the app's commands; the page's
// unread count reaches the account's status through the window's recipe script only.
import { createServer } from 'node:http';
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { appEnv, launch } from '../lib/app.mjs';
import { until } from '../lib/wait.mjs';

let app;
let server;
const reports = [];

// The stand-in site: its title carries an unread count, and its script tells us what it can reach.
const page = `<!doctype html><html><head><title>(3) Inbox</title></head><body><p>Inbox</p><script>
  const report = (what) => fetch('/report?' + new URLSearchParams(what)).catch(() => {});
  const handlers = (window.webkit && window.webkit.messageHandlers) || {};
  report({ ipc: typeof window.__QUILLO_IPC__, quillo: typeof handlers.quillo, collect: typeof window.__quilloCollectGarbage, relieve: typeof window.__quilloReleaseMemory });
  // A recipe message the page makes up itself, without the window's token: never taken.
  try { handlers.quilloRecipe.postMessage(JSON.stringify({ token: 'guess', kind: 'unread', payload: { count: 99 } })); }
  catch (e) { report({ forged: 'threw' }); }
  try { handlers.quillo.postMessage(JSON.stringify({ cmd: 'list_tasks', args: {} })); }
  catch (e) { report({ app: 'unreachable' }); }
</script></body></html>`;

before(async () => {
  server = createServer((req, res) => {
    if (req.url.startsWith('/report?')) {
      reports.push(Object.fromEntries(new URL(req.url, 'http://x').searchParams));
      res.end('ok');
      return;
    }
    res.setHeader('content-type', 'text/html');
    res.end(page);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}/`;
  app = await launch({ env: { ...appEnv, QUILLO_CONNECTOR_TEST_URL: url } });
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main] [data-screen]');
});

after(async () => {
  await app?.close();
  server?.close();
});

const ok = (cmd, args) => app.ok(cmd, args);

test('a connector window opens under its label, reports its unread count and reaches no app command', async () => {
  const account = await ok('connector_add_account', { providerId: 'slack', label: 'Work' });
  const label = await ok('connector_open', { accountId: account.id });
  assert.equal(label, `conn_slack_${account.id.slice(0, 8)}`);

  const status = await until('the unread count', async () => {
    const s = await ok('connector_status', { accountId: account.id });
    return s.unread === 3 ? s : null;
  });
  assert.equal(status.window_open, true);

  await until('the page to report', async () => reports.some((r) => 'ipc' in r) && reports.some((r) => 'app' in r));
  assert.deepEqual(reports.find((r) => 'ipc' in r), { ipc: 'undefined', quillo: 'undefined', collect: 'undefined', relieve: 'undefined' });
  assert.deepEqual(reports.find((r) => 'app' in r), { app: 'unreachable' });
  // The made-up message changed nothing.
  assert.equal((await ok('connector_status', { accountId: account.id })).unread, 3);

  // The page windows may not send recipe events themselves.
  const refused = await app.invoke('webview_recipe_event', { provider: 'slack', kind: 'unread', payload: { count: 5 } });
  assert.equal(refused.err, 'Command webview_recipe_event not allowed by ACL');

  await ok('connector_close', { accountId: account.id });
  assert.equal((await ok('connector_status', { accountId: account.id })).window_open, false);
  await ok('connector_delete_account', { accountId: account.id });
  assert.deepEqual(await ok('connector_accounts', {}), []);
});
