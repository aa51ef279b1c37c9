// Settings and the vault as a person uses them, with a real Secret Service of the journey's own:
// an API key goes into the keyring and is never shown again, the vault is set up with a PIN,
// filled, locked and opened again, a colour theme outlives a reload, and an emptied Focus length
// still stores a minute.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';

import { appEnv, dataDir, folders, launch } from '../lib/app.mjs';
import { GLYPHS, glyph, readsLeftToRight } from '../lib/glyphs.mjs';
import { startKeyring } from '../lib/keyring.mjs';
import { KEY, ui } from '../lib/ui.mjs';
import { until } from '../lib/wait.mjs';

const SERVICE = 'co.vem.corvel';
const API_KEY = `AIza-journey-${Math.random().toString(36).slice(2, 10)}`;
const PIN = '2468';
const VAULT_PASSWORD = `hunter-${Math.random().toString(36).slice(2, 10)}`;

let keyring;
let app;
let u;

/** Whether any file the app keeps in its data folder holds `text` as it is. */
function dataFilesHold(text) {
  const needle = Buffer.from(text);
  const walk = (dir) =>
    readdirSync(dir).some((name) => {
      const path = join(dir, name);
      const st = statSync(path);
      return st.isDirectory() ? walk(path) : readFileSync(path).includes(needle);
    });
  return walk(dataDir);
}

/** Types into whatever has the focus, key by key, as the PIN boxes take it. */
async function typeKeys(text) {
  const actions = [...text].flatMap((c) => [{ type: 'keyDown', value: c }, { type: 'keyUp', value: c }]);
  await app.session.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'kb', actions }] });
  await app.session.cmd('DELETE', '/actions');
}

async function enterPin(label, pin) {
  await u.click(`[data-pin="${label}"] input`);
  await typeKeys(pin);
}

async function openSection(label) {
  await u.clickText('nav[aria-label="Settings sections"] button', label);
  await u.waitUntil(`return [...document.querySelectorAll('h2')].some((h) => h.textContent.includes(args[0]));`, [label], {
    what: `the ${label} section`,
  });
}

const pageText = () => app.session.execute(`return document.body.innerText;`);

before(async () => {
  keyring = await startKeyring(folders.root);
  app = await launch({ env: { ...appEnv, ...keyring.env } });
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
  u = ui(app);
});
after(async () => {
  await app?.close();
  keyring?.stop();
});

describe('settings and vault', { concurrency: false }, () => {
  test('an API key saved in Settings goes to the keyring and is only shown as present', async () => {
    await u.show('settings');
    await openSection('AI provider');
    await u.type('input[aria-label="Gemini API key"]', API_KEY);
    await u.clickText('button', 'Save');
    await u.find('[data-has-key=true]');
    assert.equal(await u.invokeOk('has_gemini_api_key'), true);

    // In the private keyring, under the app's name; nowhere in the page, the settings or the data files.
    assert.equal(keyring.itemPaths({ service: SERVICE, account: 'gemini_api_key' }).length, 1);
    assert.ok(!(await pageText()).includes(API_KEY));
    assert.ok(!JSON.stringify(await u.invokeOk('get_settings')).includes(API_KEY));
    assert.ok(!dataFilesHold(API_KEY), 'the key is in a data file in the clear');

    // Shown as present after the screen is mounted afresh too.
    await u.show('today');
    await u.show('settings');
    await openSection('AI provider');
    await u.find('[data-has-key=true]');
    await app.screenshot('settings-api-key');
  });

  test('a colour theme and an accent are applied at once and kept after a reload', async () => {
    await u.show('settings');
    await openSection('Appearance');
    await u.click('button[aria-label="Forest"]');
    await u.click('button[aria-label="Teal"]');
    await until('the theme stored', async () => {
      const s = await u.invokeOk('get_settings');
      return s['theme.preset'] === 'forest' && s['theme.accent'] === '#14B8A6';
    });
    const accent = `return getComputedStyle(document.documentElement).getPropertyValue('--accent').trim().toUpperCase() === '#14B8A6';`;
    await u.waitUntil(accent, [], { what: 'the accent applied' });

    await app.session.reload();
    await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
    await u.waitUntil(accent, [], { what: 'the accent applied after the reload' });
    await u.show('settings');
    await openSection('Appearance');
    await u.find('button[aria-label="Forest"][aria-pressed=true]');
    await u.find('button[aria-label="Teal"][aria-pressed=true]');
    await app.screenshot('settings-theme');
  });

  test('an emptied Focus length stores one minute', async () => {
    await u.show('settings');
    await openSection('Timer');
    const field = 'input[aria-label="Focus (min)"]';
    await u.waitUntil(`return document.querySelector(args[0])?.value === '25';`, [field], { what: 'the default focus length' });
    // Select all and delete, as a person clears it.
    await u.click(field);
    await u.chord(KEY.Control, 'a');
    await u.press(KEY.Backspace);
    await until('the focus length stored as a minute', async () => (await u.invokeOk('get_settings'))['pomo.focus_secs'] === '60');
    // The field then shows what was stored.
    await u.waitUntil(`return document.querySelector(args[0]).value === '1';`, [field], { what: 'one minute shown' });
  });

  test('the vault: PIN set up, an entry added, locked, a wrong PIN refused, unlocked and revealed', async () => {
    await u.show('keychain');
    await u.find('[data-pin="New PIN"]');
    await enterPin('New PIN', PIN);
    await enterPin('Confirm PIN', PIN);
    await u.clickText('button', 'Create vault');

    // A new vault opens unlocked.
    await u.clickText('button', 'Add credential');
    await u.type('input[aria-label="Platform"]', 'Journey Git');
    await u.type('input[aria-label="Username"]', 'walker');
    await u.type('input[aria-label="Password"]', VAULT_PASSWORD);
    await u.clickText('button', 'Save');
    const card = '[data-entry="Journey Git"]';
    await u.find(card);
    assert.ok(!(await pageText()).includes(VAULT_PASSWORD));
    assert.ok(!dataFilesHold(VAULT_PASSWORD), 'the vault password is in a data file in the clear');
    // The master key lives in the keyring (beside the API key), not in the data folder.
    assert.equal(keyring.itemPaths({ service: SERVICE, account: 'vault_master_key' }).length, 1);

    await u.clickText('button', 'Lock');
    await u.find('[data-pin="PIN"]');
    assert.equal((await u.invokeOk('vault_status')).unlocked, false);

    // A wrong PIN shows the error, in words without the error's kind, and opens nothing.
    await enterPin('PIN', '1357');
    await u.waitUntil(`return [...document.querySelectorAll('[role=alert]')].some((e) => e.textContent.trim() === 'Incorrect PIN');`, [], {
      what: 'the wrong-PIN error',
    });
    assert.equal((await u.invokeOk('vault_status')).unlocked, false);
    await app.screenshot('vault-wrong-pin');

    await enterPin('PIN', PIN);
    await u.click(`${card} button[title="Reveal password"]`);
    await u.waitUntil(`return document.querySelector(args[0] + ' [data-revealed]')?.textContent === args[1];`, [card, VAULT_PASSWORD], {
      what: 'the revealed password',
    });
    await app.screenshot('vault-revealed');
    await u.click(`${card} button[title="Hide password"]`);
    await u.waitUntil(`return document.querySelector(args[0] + ' [data-revealed]') === null;`, [card]);
  });
  test("the vault's texts read in their own direction, and a direction override shows as a mark, in both themes", async () => {
    const made = [
      await u.invokeOk('vault_create_entry', {
        input: {
          platform: 'בנק הפועלים 2L',
          label: 'חשבון עסקי',
          url: 'https://bank.example/\u202Eexe.login',
          username: 'Invoice_\u202Efdp.exe',
          email: 'דוד@example.org',
          password: 'שלום-1234',
          notes: null,
        },
      }),
    ];
    const card = `[data-entry="${made[0].platform}"]`;
    try {
      for (const mode of ['dark', 'light']) {
        await u.inTheme(mode);
        if (!(await u.invokeOk('vault_status')).unlocked) await u.invokeOk('vault_unlock', { pin: PIN });
        await u.show('keychain');

        // The Hebrew name right to left, its "2L" kept together at its end (on the left).
        const platform = await u.waitUntil(GLYPHS, [`${card} *`, 'בנק'], { what: 'the Hebrew platform drawn' });
        const [two, ell, first] = [glyph(platform, '2'), glyph(platform, 'L'), glyph(platform, 'ב')];
        assert.ok(Math.abs(ell.left - two.right) < 1, `"2" and "L" apart: ${JSON.stringify([two, ell])}`);
        assert.ok(platform.glyphs.every((g) => g.right <= first.right + 0.5), 'the name starts at the right');
        assert.deepEqual([platform.direction, platform.bidi], ['rtl', 'isolate']);
        const label = await u.waitUntil(GLYPHS, [`${card} *`, 'חשבון'], { what: 'the Hebrew label drawn' });
        assert.equal(label.direction, 'rtl');
        const email = await u.waitUntil(GLYPHS, [`${card} *`, 'דוד'], { what: 'the e-mail drawn' });
        assert.equal(email.direction, 'rtl');

        // The override is shown, not obeyed: the user name reads as it is, never "Invoice_exe.pdf".
        const username = await u.waitUntil(GLYPHS, [`${card} *`, 'Invoice_'], { what: 'the user name drawn' });
        assert.ok(readsLeftToRight(username, 'Invoice_fdp.exe'), JSON.stringify(username.glyphs.map((g) => [g.ch, Math.round(g.left)])));
        const mark = username.glyphs.filter((g) => g.mark).map((g) => g.ch).join('');
        assert.equal(mark, 'U+202E');
        assert.ok(glyph(username, '_').right <= username.glyphs.find((g) => g.mark).left + 0.5, 'the mark stands where the override is');
        assert.ok(username.glyphs.filter((g) => g.mark).at(-1).right <= glyph(username, 'f').left + 0.5, 'the mark stands where the override is');
        const link = await app.session.execute(`return document.querySelector(arguments[0] + ' a').title;`, card);
        assert.equal(link, '\u2068https://bank.example/[U+202E]exe.login\u2069');
        await u.still();
        await app.screenshot(`vault-directions-${mode}`);

        // The editor's field obeys the override; under it the text reads as stored.
        await u.clickText(`${card} button`, 'Edit');
        const shown = await u.waitUntil(GLYPHS, ['[data-testid=controls-shown] *', 'Invoice_'], { what: 'the user name as stored, under its field' });
        assert.ok(readsLeftToRight(shown, 'Invoice_fdp.exe'));
        await u.still();
        await app.screenshot(`vault-editor-directions-${mode}`);
        await u.press(KEY.Escape);
        await u.waitUntil(`return !document.querySelector('[data-testid=controls-shown]');`, [], { what: 'the editor closed' });
      }
    } finally {
      for (const e of made) await u.invokeOk('vault_delete_entry', { id: e.id }).catch(() => {});
      await u.invokeOk('update_settings', { patch: { 'theme.mode': 'dark' } });
    }
  });
});
