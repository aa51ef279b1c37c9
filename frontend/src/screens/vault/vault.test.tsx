import userEvent from '@testing-library/user-event';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { VaultEntry } from '../../api/types';
import { answerCommands, callsOf } from '../../test/commands';
import { installFakeBridge, removeBridge, type FakeBridge } from '../../test/fakeBridge';
import { stubLayout } from '../../test/layout';
import { copySecret } from './clipboard';
import { cleanPin, formOf, inputOf, matchesSearch, patchOf } from './vaultModel';
import { VaultScreen } from './VaultScreen';

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

stubLayout();

const entry = (id: string, platform: string, extra: Partial<VaultEntry> = {}): VaultEntry => ({
  id, platform, label: null, url: null, username: null, email: null, has_password: true, has_notes: false,
  created_at: '2026-01-01T00:00:00+00:00', updated_at: '2026-01-01T00:00:00+00:00', ...extra,
});

describe('vault rules', () => {
  it('keeps only digits of a typed PIN, cut to its length', () => {
    expect(cleanPin('12a34', 4)).toBe('1234');
    expect(cleanPin('abc', 4)).toBe('');
    expect(cleanPin('1234567', 6)).toBe('123456');
  });

  it('searches every visible member, absent ones as empty', () => {
    const e = entry('1', 'GitHub', { username: 'octo', email: 'me@example.org', url: 'https://git.example' });
    for (const q of ['git', ' OCTO ', 'example.org', '']) expect(matchesSearch(e, q), q).toBe(true);
    expect(matchesSearch(e, 'slack')).toBe(false);
  });

  it('sends null for every blank member of a new entry', () => {
    expect(inputOf({ ...formOf(null), platform: '  AWS ' })).toEqual({
      platform: 'AWS', label: null, url: null, username: null, email: null, password: null, notes: null,
    });
  });

  it('patches only what changed, and never blanks a secret it could not read', () => {
    const original = formOf(entry('1', 'GitHub', { username: 'octo', label: 'Work' }));
    const revealed = { password: 'hunter2', notes: '' };
    const loaded = { ...original, ...revealed };
    expect(patchOf(original, loaded, revealed)).toEqual({});
    expect(patchOf(original, { ...loaded, label: ' ', password: '' }, revealed)).toEqual({ label: null, password: '' });
    // The reveal failed: untouched secrets stay out of the patch; typed ones go.
    expect(patchOf(original, { ...original, username: 'cat' }, null)).toEqual({ username: 'cat' });
    expect(patchOf(original, { ...original, notes: 'new' }, null)).toEqual({ notes: 'new' });
  });

  it('clears a copied secret later only when it is still on the clipboard', async () => {
    vi.useFakeTimers();
    let board = '';
    const clipboard = {
      writeText: vi.fn(async (t: string) => void (board = t)),
      readText: vi.fn(async () => board),
    };
    Object.defineProperty(navigator, 'clipboard', { value: clipboard, configurable: true });
    await copySecret('s3cret', 1000);
    expect(board).toBe('s3cret');
    await vi.advanceTimersByTimeAsync(1000);
    expect(board).toBe('');
    await copySecret('s3cret', 1000);
    board = 'something the user copied';
    await vi.advanceTimersByTimeAsync(1000);
    expect(board).toBe('something the user copied');
    vi.useRealTimers();
  });
});

let bridge: FakeBridge;
let status: { pin_set: boolean; unlocked: boolean; pin_length: 4 | 6 };

beforeEach(() => {
  bridge = installFakeBridge();
  status = { pin_set: false, unlocked: false, pin_length: 4 };
});

afterEach(() => {
  cleanup();
  removeBridge();
});

const typePin = (label: string, text: string) => fireEvent.change(screen.getByLabelText(label), { target: { value: text } });

describe('vault screen', () => {
  it('sets up a PIN after checking the two fields, then shows the list', async () => {
    answerCommands(bridge, {
      vault_status: () => status,
      vault_setup_pin: () => (status = { pin_set: true, unlocked: true, pin_length: 6 }),
      vault_list_entries: [],
    });
    render(<VaultScreen />);
    await screen.findByText('Create your PIN');
    fireEvent.click(screen.getByRole('button', { name: '6 digits' }));
    typePin('New PIN', '123456');
    typePin('Confirm PIN', '12345x7');
    fireEvent.click(screen.getByRole('button', { name: 'Create vault' }));
    expect((await screen.findByRole('alert')).textContent).toBe('PINs do not match');
    expect(callsOf(bridge, 'vault_setup_pin')).toEqual([]);
    typePin('Confirm PIN', '123456');
    fireEvent.click(screen.getByRole('button', { name: 'Create vault' }));
    await screen.findByText('No credentials yet. Add one to start filling your vault.');
    expect(callsOf(bridge, 'vault_setup_pin')).toEqual([{ pin: '123456' }]);
  });

  it('hands the focus to Confirm PIN once New PIN is full, and only the focused field looks focused', async () => {
    answerCommands(bridge, {
      vault_status: () => status,
      vault_setup_pin: () => (status = { pin_set: true, unlocked: true, pin_length: 4 }),
      vault_list_entries: [],
    });
    const user = userEvent.setup();
    render(<VaultScreen />);
    await screen.findByText('Create your PIN');
    const lit = () => [...document.querySelectorAll('[data-pin]')].filter((f) => f.querySelector('.border-accent')).map((f) => f.getAttribute('data-pin'));
    await waitFor(() => expect(document.activeElement).toBe(screen.getByLabelText('New PIN')));
    expect(lit()).toEqual(['New PIN']);
    // Typed twice without a pause: the second four digits go to the second field.
    await user.keyboard('24682468');
    expect((screen.getByLabelText('New PIN') as HTMLInputElement).value).toBe('2468');
    expect((screen.getByLabelText('Confirm PIN') as HTMLInputElement).value).toBe('2468');
    expect(lit()).toEqual([]);
    await user.keyboard('{Backspace}');
    expect(lit()).toEqual(['Confirm PIN']);
    await user.keyboard('8{Enter}');
    await waitFor(() => expect(callsOf(bridge, 'vault_setup_pin')).toEqual([{ pin: '2468' }]));
  });

  it('submits the PIN when complete, empties it when wrong, and offers a reset when the key is gone', async () => {
    status = { pin_set: true, unlocked: false, pin_length: 4 };
    // As the back end sends them: the kind's name before the text, which the screen leaves out.
    let answer = { kind: 'keychain', message: 'keychain: Incorrect PIN' };
    answerCommands(bridge, {
      vault_status: () => status,
      vault_unlock: () => {
        throw answer;
      },
      vault_reset: () => (status = { pin_set: false, unlocked: false, pin_length: 4 }) && null,
    });
    render(<VaultScreen />);
    await screen.findByText('Enter your PIN');
    typePin('PIN', '1234');
    expect((await screen.findByRole('alert')).textContent).toBe('Incorrect PIN');
    expect((screen.getByLabelText('PIN') as HTMLInputElement).value).toBe('');
    expect(screen.queryByRole('button', { name: 'Reset vault…' })).toBeNull();
    answer = { kind: 'keychain', message: 'keychain: master key missing from OS keychain - vault may need reset' };
    typePin('PIN', '4321');
    fireEvent.click(await screen.findByRole('button', { name: 'Reset vault…' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Reset vault' }));
    await screen.findByText('Create your PIN');
    expect(callsOf(bridge, 'vault_unlock')).toEqual([{ pin: '1234' }, { pin: '4321' }]);
    expect(callsOf(bridge, 'vault_reset')).toHaveLength(1);
  });

  it('lists, searches, reveals and locks', async () => {
    status = { pin_set: true, unlocked: true, pin_length: 4 };
    answerCommands(bridge, {
      vault_status: () => status,
      vault_list_entries: [entry('1', 'GitHub', { username: 'octo' }), entry('2', 'Slack', { label: 'Work' })],
      vault_reveal_entry: ({ id }) => ({ password: id === '1' ? '' : 'pw', notes: null }),
      vault_lock: () => (status = { ...status, unlocked: false }) && null,
    });
    render(<VaultScreen />);
    await screen.findByText('GitHub');
    fireEvent.change(screen.getByLabelText('Search credentials'), { target: { value: 'work' } });
    expect(screen.queryByText('GitHub')).toBeNull();
    expect(screen.getByText('Slack')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Search credentials'), { target: { value: 'nothing-like-it' } });
    expect(screen.queryByText('No credentials yet. Add one to start filling your vault.')).toBeNull();
    fireEvent.change(screen.getByLabelText('Search credentials'), { target: { value: '' } });
    fireEvent.click(screen.getAllByTitle('Reveal password')[0]);
    expect((await screen.findByText('(empty)')).tagName).toBe('PRE');
    fireEvent.click(screen.getByTitle('Lock vault'));
    await screen.findByText('Enter your PIN');
    expect(callsOf(bridge, 'vault_lock')).toHaveLength(1);
  });

  it('draws the cards near the screen of a long vault, and finds any of them by search', async () => {
    status = { pin_set: true, unlocked: true, pin_length: 4 };
    const many = Array.from({ length: 1000 }, (_, i) => entry(String(i), `Service ${i}`));
    answerCommands(bridge, { vault_status: () => status, vault_list_entries: many });
    const { container } = render(<VaultScreen />);
    await screen.findByText('Service 0');
    expect(container.querySelectorAll('[data-entry]').length).toBeLessThan(100);
    fireEvent.change(screen.getByLabelText('Search credentials'), { target: { value: 'service 987' } });
    expect(screen.getByText('Service 987')).toBeTruthy();
    expect(screen.queryByText('Service 0')).toBeNull();
  });

  it('edits an entry sending only what changed', async () => {
    status = { pin_set: true, unlocked: true, pin_length: 4 };
    answerCommands(bridge, {
      vault_status: () => status,
      vault_list_entries: [entry('1', 'GitHub', { username: 'octo' })],
      vault_reveal_entry: { password: 'old-pw', notes: 'n' },
    });
    render(<VaultScreen />);
    await screen.findByText('GitHub');
    fireEvent.click(screen.getByRole('button', { name: 'Edit' }));
    await waitFor(() => expect((screen.getByLabelText('Password') as HTMLInputElement).value).toBe('old-pw'));
    fireEvent.change(screen.getByLabelText('Email'), { target: { value: ' me@example.org ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(callsOf(bridge, 'vault_update_entry')).toHaveLength(1));
    expect(callsOf(bridge, 'vault_update_entry')[0]).toEqual({ id: '1', patch: { email: 'me@example.org' } });
  });

  it('shows its texts in their own direction, and a direction override as a mark rather than obeyed', async () => {
    status = { pin_set: true, unlocked: true, pin_length: 4 };
    const spoof = 'Invoice_\u202Efdp.exe';
    const clipboard = { writeText: vi.fn(async () => {}) };
    Object.defineProperty(navigator, 'clipboard', { value: clipboard, configurable: true });
    answerCommands(bridge, {
      vault_status: () => status,
      vault_list_entries: [entry('1', 'בנק הפועלים 2L', { label: 'חשבון \u202Bעסקי', username: spoof, email: 'דוד@example.org', url: 'https://evil\u202Egro.example' })],
      vault_reveal_entry: { password: 'pw\u2067x', notes: 'שורה\u202E אחת' },
    });
    render(<VaultScreen />);
    const card = (await screen.findByText('בנק הפועלים 2L')).closest('[data-entry]') as HTMLElement;
    for (const text of ['בנק הפועלים 2L', 'חשבון ', 'Invoice_', 'דוד@example.org']) {
      expect(screen.getByText(text, { exact: false }).closest('[dir]')?.getAttribute('dir'), text).toBe('auto');
    }
    // No control reaches the page as a character: each is a mark with its code point.
    expect(card.textContent).not.toMatch(/[\u202A-\u202E\u2066-\u2069]/);
    const username = screen.getByRole('button', { name: /^Invoice_ ?U\+202E ?fdp\.exe$/ });
    expect([...card.querySelectorAll('[data-control]')].map((m) => m.textContent)).toEqual(['U+202B', 'U+202E']);
    expect(card.querySelector('a')?.getAttribute('title')).toBe('\u2068https://evil[U+202E]gro.example\u2069');
    // What is copied is what was stored.
    fireEvent.click(username);
    await waitFor(() => expect(clipboard.writeText).toHaveBeenCalledWith(spoof));

    // The editor's fields obey the controls, so each says what it holds as stored.
    fireEvent.click(screen.getByRole('button', { name: 'Edit' }));
    await waitFor(() => expect((screen.getByLabelText('Notes') as HTMLTextAreaElement).value).toBe('שורה\u202E אחת'));
    expect((screen.getByLabelText('Username') as HTMLInputElement).value).toBe(spoof);
    const notes = screen.getAllByTestId('controls-shown').map((n) => n.textContent);
    expect(notes).toEqual([
      'Holds hidden direction characters; as stored: חשבון U+202Bעסקי',
      'Holds hidden direction characters; as stored: https://evilU+202Egro.example',
      'Holds hidden direction characters; as stored: Invoice_U+202Efdp.exe',
      'Holds hidden direction characters; as stored: שורהU+202E אחת',
    ]);
    expect(screen.getByLabelText('Username').getAttribute('aria-describedby')).toBe(screen.getAllByTestId('controls-shown')[2].id);
    expect(screen.getByLabelText('Email').getAttribute('aria-describedby')).toBeNull();
  });

  it('requires a platform for a new entry', async () => {
    status = { pin_set: true, unlocked: true, pin_length: 4 };
    answerCommands(bridge, { vault_status: () => status, vault_list_entries: [] });
    render(<VaultScreen />);
    fireEvent.click(await screen.findByRole('button', { name: 'Add credential' }));
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Platform required');
    expect(callsOf(bridge, 'vault_create_entry')).toEqual([]);
  });
});
