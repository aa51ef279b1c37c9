// Settings and the vault in the real window, with a real keyring: the journey starts its own
// gnome-keyring in the session bus the run gives it (its files in this journey's folders),
// unlocked with a password, before the app.
// The theme choice survives a reload; an API key saved on the settings screen shows as stored;
// the vault is set up with a PIN, gets an entry, locks, unlocks and reveals the password.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { appEnv, folders, launch } from '../lib/app.mjs';
import { ui } from '../lib/ui.mjs';

let app;
let u;
let keyring;
const saved = {};
const KEYS = ['theme.mode', 'theme.preset', 'theme.accent', 'ai.provider', 'ai.model'];

function startKeyring() {
  mkdirSync(join(folders.data, 'keyrings'), { recursive: true });
  const child = spawn('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], {
    env: appEnv,
    stdio: ['pipe', 'ignore', 'inherit'],
  });
  // An empty password would create no login collection.
  child.stdin.end('quillo-journey');
  return new Promise((resolve, reject) => {
    child.once('error', (e) => reject(new Error(`gnome-keyring-daemon could not start (scripts/install-deps installs it): ${e.message}`)));
    child.once('spawn', () => resolve(child));
  });
}

/** Types into the focused element, one key at a time, as a person would. */
async function typeKeys(text) {
  const actions = [];
  for (const ch of text) actions.push({ type: 'keyDown', value: ch }, { type: 'keyUp', value: ch });
  await app.session.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'kb', actions }] });
  await app.session.cmd('DELETE', '/actions');
}

async function enterPin(label, pin) {
  await u.click(`[data-pin="${label}"]`);
  await typeKeys(pin);
}

const waitForRoot = () => app.session.waitForElement('[data-testid=app-root][data-window-role=main]');

async function openSettings(section) {
  await u.navigate('settings');
  await u.clickText('nav[aria-label="Settings sections"] button', section);
  await u.waitUntil(`return document.querySelector('h2')?.textContent === args[0];`, [section]);
}

before(async () => {
  keyring = await startKeyring();
  // The daemon owns its bus name before the app asks for it.
  await sleep(500);
  app = await launch();
  await waitForRoot();
  u = ui(app);
  const values = await u.invokeOk('get_settings', {});
  for (const key of KEYS) saved[key] = values[key] ?? '';
  await app.session.execute(`localStorage.setItem('tutorial.seen.v1', '{"settings":true,"keychain":true}');`);
});

after(async () => {
  if (u) {
    await u.invokeOk('update_settings', { patch: saved }).catch(() => {});
    await u.invokeOk('delete_anthropic_api_key', {}).catch(() => {});
    await u.invokeOk('vault_reset', {}).catch(() => {});
  }
  await app?.close();
  keyring?.kill();
});

describe('settings and vault', { concurrency: false }, () => {
  test('a theme preset and accent persist across a reload', async () => {
    await openSettings('Appearance');
    await u.click('button[aria-label=Forest]');
    await u.find('button[aria-label=Forest][aria-pressed=true]');
    await u.click('button[aria-label=Purple]');
    await u.find('button[aria-label=Purple][aria-pressed=true]');
    await app.screenshot('settings-appearance');

    await app.session.execute('location.reload();');
    await sleep(300);
    await waitForRoot();
    const accent = () => u.waitUntil(
      `return getComputedStyle(document.documentElement).getPropertyValue('--accent').trim() === '#A855F7';`,
      [],
      { what: 'the purple accent on the page' },
    );
    await accent();
    await openSettings('Appearance');
    await u.find('button[aria-label=Forest][aria-pressed=true]');
    await u.find('button[aria-label=Purple][aria-pressed=true]');
    const values = await u.invokeOk('get_settings', {});
    assert.equal(values['theme.preset'], 'forest');
    assert.equal(values['theme.accent'], '#A855F7');
  });

  test('an API key saved on the settings screen shows as stored', async () => {
    await u.invokeOk('update_settings', { patch: { 'ai.provider': 'anthropic' } });
    await u.invokeOk('delete_anthropic_api_key', {});
    await app.session.execute('location.reload();');
    await sleep(300);
    await waitForRoot();
    await openSettings('AI provider');
    await u.type('input[aria-label="Anthropic API key"]', 'sk-journey-key');
    await u.clickText('button', 'Save');
    await u.find('[data-has-key=true]');
    assert.equal(await u.invokeOk('has_anthropic_api_key', {}), true);
    // The key itself never reaches the page again.
    const text = await app.session.execute('return document.body.textContent;');
    assert.ok(!text.includes('sk-journey-key'));
  });

  test('the vault is set up, filled, locked, unlocked and revealed', async () => {
    await u.invokeOk('vault_reset', {});
    await u.navigate('keychain');
    await u.clickText('h1', 'Create your PIN');
    await enterPin('New PIN', '2468');
    await enterPin('Confirm PIN', '2468');
    await u.clickText('button', 'Create vault');
    await u.clickText('h1', 'Credentials vault');

    await u.clickText('button', 'Add credential');
    await u.type('input[aria-label=Platform]', 'Journey Mail');
    await u.type('input[aria-label=Username]', 'walker');
    await u.type('input[aria-label=Password]', 'correct horse battery');
    await u.clickText('button', 'Save');
    await u.find('[data-entry="Journey Mail"]');
    const [entry] = await u.invokeOk('vault_list_entries', {});
    assert.equal(entry.platform, 'Journey Mail');
    assert.equal(entry.has_password, true);
    assert.ok(!('password' in entry));

    await u.click('button[title="Lock vault"]');
    await u.clickText('h1', 'Enter your PIN');
    assert.deepEqual(await u.invokeOk('vault_status', {}), { pin_set: true, unlocked: false, pin_length: 4 });
    await enterPin('PIN', '1357');
    await u.waitUntil(`return document.querySelector('[role=alert]')?.textContent === 'Incorrect PIN';`);
    await enterPin('PIN', '2468');
    await u.clickText('h1', 'Credentials vault');

    await u.click('[data-entry="Journey Mail"] button[title="Reveal password"]');
    await u.waitUntil(`return document.querySelector('[data-entry="Journey Mail"] [data-revealed]')?.textContent === 'correct horse battery';`);
    await app.screenshot('vault-revealed');
  });
});
