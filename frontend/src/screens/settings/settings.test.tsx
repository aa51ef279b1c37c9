import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Task } from '../../api/types';
import { checkForUpdate, checkForUpdateDaily, LAST_CHECK_KEY } from '../../lib/updater';
import { useSettingsStore } from '../../stores/settingsStore';
import { useToastStore } from '../../stores/toastStore';
import { answerCommands, callsOf } from '../../test/commands';
import { flush, installFakeBridge, removeBridge, type FakeBridge } from '../../test/fakeBridge';
import { stubLayout } from '../../test/layout';
import { AppUpdatesSection } from './AppUpdatesSection';
import {
  acceleratorOf,
  GLOBAL_SHORTCUT_RULE,
  globalShortcutProblem,
  accentCommit,
  keyEventToAccelerator,
  minutesToStoredSeconds,
  PROVIDER_IDS,
  PROVIDER_MODELS,
  themeImportWrites,
  themeJson,
  utcDate,
} from './settingsModel';
import { SettingsScreen } from './SettingsScreen';

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

stubLayout();

const press = (key: string, code: string, mods: Partial<Record<'metaKey' | 'ctrlKey' | 'altKey' | 'shiftKey', boolean>> = {}) =>
  acceleratorOf({ key, code, metaKey: false, ctrlKey: false, altKey: false, shiftKey: false, ...mods });

describe('settings rules', () => {
  it('takes a global shortcut only with Ctrl, Alt or Super, or a function key alone', () => {
    for (const ok of ['CmdOrCtrl+X', 'Super+X', 'Alt+Enter', 'CmdOrCtrl+Shift+K', 'F1', 'F24', 'Shift+F5', 'Alt+Shift+Numpad5'])
      expect(globalShortcutProblem(ok), ok).toBeNull();
    for (const refused of ['X', 'Enter', 'Shift+X', 'Space', 'F25', 'F0', 'Numpad5', 'Shift+Up'])
      expect(globalShortcutProblem(refused), refused).toBe(GLOBAL_SHORTCUT_RULE);
  });

  it('names recorded keys', () => {
    const cases: [string, string, string | null][] = [
      ['a', 'KeyA', 'A'],
      ['7', 'Digit7', '7'],
      ['1', 'Numpad1', 'Numpad1'],
      ['.', 'Period', 'Period'],
      ['ArrowUp', 'ArrowUp', 'Up'],
      ['F5', 'F5', 'F5'],
      ['é', 'IntlRo', 'É'],
      ['Dead', 'IntlBackslash', null],
    ];
    for (const [key, code, want] of cases) expect(keyEventToAccelerator(key, code), code).toBe(want);
    expect(press('Shift', 'ShiftLeft', { shiftKey: true })).toBeNull();
    expect(press('k', 'KeyK', { ctrlKey: true, shiftKey: true })).toBe('CmdOrCtrl+Shift+K');
    expect(press('ArrowUp', 'ArrowUp', { ctrlKey: true, shiftKey: true })).toBe('CmdOrCtrl+Shift+Up');
    expect(press('F5', 'F5', { altKey: true })).toBe('Alt+F5');
    expect(press('x', 'KeyX', { metaKey: true })).toBe('Super+X');
    expect(press('n', 'KeyN', { metaKey: true, ctrlKey: true, shiftKey: true })).toBe('CmdOrCtrl+Super+Shift+N');
  });

  it('reads pasted themes', () => {
    expect(themeImportWrites('{"kind":"quillo.theme","version":2,"mode":"light","preset":"forest","accent":"#123456"}')).toEqual([
      ['theme.mode', 'light'],
      ['theme.preset', 'forest'],
      ['theme.accent', '#123456'],
    ]);
    // No mode keeps the stored one; no accent clears it.
    expect(themeImportWrites('{"kind":"quillo.theme","preset":"ocean"}')).toEqual([
      ['theme.preset', 'ocean'],
      ['theme.accent', ''],
    ]);
    expect(() => themeImportWrites('{"kind":"other"}')).toThrow('Not a Quillo theme JSON');
    expect(() => themeImportWrites('[1]')).toThrow('Not a Quillo theme JSON');
    expect(() => themeImportWrites('{oops')).toThrow();
    expect(JSON.parse(themeJson({ mode: 'dark', preset: 'default', accent: '' }))).toEqual({
      kind: 'quillo.theme', version: 1, mode: 'dark', preset: 'default', accent: '',
    });
  });

  it('decides what an accent field commits', () => {
    expect(accentCommit('#abc', '')).toBe('invalid');
    expect(accentCommit(' #a855f7 ', '')).toEqual({ store: '#a855f7' });
    expect(accentCommit('', '#A855F7')).toEqual({ store: '' });
    expect(accentCommit('', '')).toBe('keep');
    expect(accentCommit('#A855F7', '#A855F7')).toBe('keep');
  });

  it('never stores a length below one minute, and dates exports in UTC', () => {
    expect(minutesToStoredSeconds('30')).toBe('1800');
    expect(minutesToStoredSeconds('')).toBe('60');
    expect(minutesToStoredSeconds('0')).toBe('60');
    expect(minutesToStoredSeconds('x')).toBe('60');
    expect(utcDate(new Date('2026-03-01T00:30:00+02:00'))).toBe('2026-02-28');
  });
});

let bridge: FakeBridge;
let settings: Record<string, string>;

beforeEach(() => {
  bridge = installFakeBridge();
  localStorage.clear();
  localStorage.setItem('quillo.tutorials.seen', '{"settings":true}');
  settings = {};
  useSettingsStore.setState({ values: {}, hasGeminiKey: false, loaded: false });
  useToastStore.setState({ toasts: [] });
  answerCommands(bridge, {
    get_settings: () => ({ ...settings }),
    update_settings: ({ patch }) => {
      Object.assign(settings, patch as Record<string, string>);
      return null;
    },
    has_gemini_api_key: false,
    has_openai_api_key: false,
    has_anthropic_api_key: false,
    get_capture_shortcut: 'CmdOrCtrl+Shift+C',
  });
});

afterEach(() => {
  cleanup();
  removeBridge();
  vi.useRealTimers();
});

const patches = () => callsOf(bridge, 'update_settings').map((a) => a.patch);
const toastTitles = () => useToastStore.getState().toasts.map((t) => t.title);
const openSection = async (label: string) => {
  fireEvent.click(await screen.findByRole('button', { name: label }));
};

describe('settings screen', () => {
  it('shows the defaults when nothing is stored', async () => {
    render(<SettingsScreen />);
    await waitFor(() => expect(useSettingsStore.getState().loaded).toBe(true));
    expect(screen.getByRole('heading', { name: 'About you', level: 2 })).toBeTruthy();
    await openSection('Appearance');
    expect(screen.getByRole('combobox', { name: 'Theme' }).textContent).toContain('Dark');
    expect(screen.getByRole('button', { name: 'Default', pressed: true })).toBeTruthy();
    await openSection('AI provider');
    expect(screen.getByRole('combobox', { name: 'Provider' }).textContent).toContain('Google Gemini');
    expect(screen.getByRole('combobox', { name: 'Model' }).textContent).toContain('Select…');
  });

  it('shows unset quiet hours as unset, and a set one as its time', async () => {
    settings = { 'quiet.end': '07:30' };
    render(<SettingsScreen />);
    await waitFor(() => expect(useSettingsStore.getState().loaded).toBe(true));
    await openSection('Notifications');
    const start = screen.getByLabelText('Quiet hours start') as HTMLInputElement;
    const end = screen.getByLabelText('Quiet hours end') as HTMLInputElement;
    expect([start.type, start.value, start.placeholder]).toEqual(['text', '', '--:--']);
    expect([end.type, end.value]).toEqual(['time', '07:30']);
    fireEvent.focus(start);
    expect(start.type).toBe('time');
    fireEvent.change(start, { target: { value: '22:00' } });
    await waitFor(() => expect(patches()).toEqual([{ 'quiet.start': '22:00' }]));
  });

  it('switching the provider stores it and then its first model; custom keeps the model', async () => {
    settings = { 'ai.provider': 'openai', 'ai.model': 'gpt-4o' };
    const user = userEvent.setup();
    render(<SettingsScreen />);
    await waitFor(() => expect(useSettingsStore.getState().loaded).toBe(true));
    await openSection('AI provider');
    await user.click(screen.getByRole('combobox', { name: 'Provider' }));
    await user.click(await screen.findByRole('option', { name: 'Anthropic Claude' }));
    await waitFor(() => expect(patches()).toEqual([{ 'ai.provider': 'anthropic' }, { 'ai.model': 'claude-sonnet-4-6' }]));
    await user.click(screen.getByRole('combobox', { name: 'Provider' }));
    await user.click(await screen.findByRole('option', { name: 'Custom OpenAI-compatible' }));
    await waitFor(() => expect(patches()).toHaveLength(3));
    expect(patches()[2]).toEqual({ 'ai.provider': 'custom' });
    expect((screen.getByLabelText('Custom model') as HTMLInputElement).value).toBe('claude-sonnet-4-6');
    expect(screen.getByLabelText('API key (OpenAI-compatible)')).toBeTruthy();
  });

  it('labels the model a new user starts with, and each provider\'s first, as current', async () => {
    // What a new database holds.
    settings = { 'ai.provider': 'gemini', 'ai.model': 'gemini-2.5-flash' };
    const user = userEvent.setup();
    render(<SettingsScreen />);
    await waitFor(() => expect(useSettingsStore.getState().loaded).toBe(true));
    await openSection('AI provider');
    const model = screen.getByRole('combobox', { name: 'Model' });
    expect(model.textContent).toContain('gemini-2.5-flash');
    expect(model.textContent).not.toMatch(/legacy/i);
    await user.click(model);
    const options = (await screen.findAllByRole('option')).map((o) => o.textContent ?? '');
    expect(options.filter((o) => /legacy/i.test(o))).toEqual(['gemini-2.5-flash-lite (legacy)']);
    // Picking a provider picks its first model: never a legacy one.
    for (const id of PROVIDER_IDS) {
      const first = PROVIDER_MODELS[id][0];
      if (first) expect(first.label, id).not.toMatch(/legacy/i);
    }
  });

  it('shows an unlisted stored model as custom, and a blank custom field stores nothing', async () => {
    settings = { 'ai.provider': 'gemini', 'ai.model': 'my-tuned-model' };
    render(<SettingsScreen />);
    await waitFor(() => expect(useSettingsStore.getState().loaded).toBe(true));
    await openSection('AI provider');
    expect(screen.getByRole('combobox', { name: 'Model' }).textContent).toContain('Custom: my-tuned-model');
    const field = screen.getByLabelText('Custom model') as HTMLInputElement;
    expect(field.value).toBe('my-tuned-model');
    fireEvent.change(field, { target: { value: '   ' } });
    fireEvent.blur(field);
    fireEvent.change(field, { target: { value: ' other ' } });
    fireEvent.blur(field);
    await waitFor(() => expect(patches()).toEqual([{ 'ai.model': 'other' }]));
  });

  it('saves an API key and then shows it as present', async () => {
    settings = { 'ai.provider': 'anthropic' };
    let stored = false;
    answerCommands(bridge, {
      get_settings: () => ({ ...settings }),
      has_anthropic_api_key: () => stored,
      set_anthropic_api_key: () => {
        stored = true;
        return null;
      },
    });
    render(<SettingsScreen />);
    await waitFor(() => expect(useSettingsStore.getState().loaded).toBe(true));
    await openSection('AI provider');
    const field = await screen.findByLabelText('Anthropic API key');
    fireEvent.change(field, { target: { value: '  sk-test  ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await screen.findByText('••••••••');
    expect(callsOf(bridge, 'set_anthropic_api_key')).toEqual([{ key: 'sk-test' }]);
    expect(toastTitles()).toContain('API key saved');
  });

  it('shows the speech programs and the microphone under Integrations', async () => {
    settings = { 'voice.input_device': 'USB Mic' };
    answerCommands(bridge, {
      get_settings: () => ({ ...settings }),
      voice_check_piper: { installed: true, binary_path: '/p', voice_id: 'v', voice_path: '/v' },
      voice_check_whisper: { installed: false, binary_path: null, model_id: 'm', model_path: null },
      voice_list_input_devices: [
        { name: 'Built-in', is_default: true },
        { name: 'USB Mic', is_default: false },
      ],
    });
    render(<SettingsScreen />);
    await waitFor(() => expect(useSettingsStore.getState().loaded).toBe(true));
    await openSection('Integrations');
    expect(await screen.findByText('Natural voice (Piper)')).toBeTruthy();
    expect(screen.getByText('Local transcription (Whisper)')).toBeTruthy();
    await waitFor(() => expect(screen.getByRole('combobox', { name: 'Microphone input device' }).textContent).toContain('USB Mic'));
    expect(await screen.findByRole('button', { name: /Preview voice/ })).toBeTruthy();
  });

  it('refuses a three-digit accent and stores a six-digit one', async () => {
    render(<SettingsScreen />);
    await waitFor(() => expect(useSettingsStore.getState().loaded).toBe(true));
    await openSection('Appearance');
    const hex = screen.getByLabelText('Accent hex') as HTMLInputElement;
    fireEvent.change(hex, { target: { value: '#abc' } });
    fireEvent.blur(hex);
    expect(hex.value).toBe('');
    expect(toastTitles()).toContain('Invalid hex');
    expect(patches()).toEqual([]);
    fireEvent.change(hex, { target: { value: '#a855f7' } });
    fireEvent.blur(hex);
    await waitFor(() => expect(patches()).toEqual([{ 'theme.accent': '#a855f7' }]));
    expect(screen.getByRole('button', { name: 'Purple', pressed: true })).toBeTruthy();
  });

  it('imports a shared theme in order and reports a foreign snippet', async () => {
    settings = { 'theme.mode': 'light', 'theme.accent': '#FB923C' };
    render(<SettingsScreen />);
    await waitFor(() => expect(useSettingsStore.getState().loaded).toBe(true));
    await openSection('Appearance');
    fireEvent.click(screen.getByRole('button', { name: 'Import…' }));
    const area = screen.getByLabelText('Theme JSON');
    fireEvent.change(area, { target: { value: '{"kind":"nope"}' } });
    fireEvent.click(screen.getByRole('button', { name: 'Apply' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Not a Quillo theme JSON');
    fireEvent.change(area, { target: { value: '{"kind":"quillo.theme","version":2,"preset":"forest"}' } });
    fireEvent.click(screen.getByRole('button', { name: 'Apply' }));
    await waitFor(() => expect(toastTitles()).toContain('Theme applied'));
    expect(patches()).toEqual([{ 'theme.preset': 'forest' }, { 'theme.accent': '' }]);
    // The toast is in its store at once; the closed form is drawn in a render of its own after it.
    await waitFor(() => expect(screen.queryByLabelText('Theme JSON')).toBeNull());
    // The light grid is shown for the light mode.
    expect(screen.getByText(/Palette for the light variant/)).toBeTruthy();
  });

  it('stores timer lengths in seconds, at least a minute', async () => {
    render(<SettingsScreen />);
    await waitFor(() => expect(useSettingsStore.getState().loaded).toBe(true));
    await openSection('Timer');
    const focus = screen.getByLabelText('Focus (min)') as HTMLInputElement;
    expect(focus.value).toBe('25');
    fireEvent.change(focus, { target: { value: '30' } });
    fireEvent.change(focus, { target: { value: '' } });
    fireEvent.change(screen.getByLabelText('Long break every N focuses'), { target: { value: '3' } });
    await waitFor(() =>
      expect(patches()).toEqual([{ 'pomo.focus_secs': '1800' }, { 'pomo.focus_secs': '60' }, { 'pomo.long_break_every': '3' }]),
    );
  });

  it('lists the fixed shortcuts with Linux key names, only those the app binds', async () => {
    render(<SettingsScreen />);
    await openSection('Shortcuts');
    const keys = (await screen.findAllByText(/^(Super|Ctrl)\+/, { selector: 'kbd' })).map((k) => k.textContent);
    expect(keys).toEqual(['Super+Shift+B', 'Super+Shift+N', 'Ctrl+Shift+P', 'Ctrl+F', 'Ctrl+K', 'Ctrl+=', 'Ctrl+-', 'Ctrl+0']);
    expect(screen.queryByText('Toggle floating')).toBeNull();
  });

  it('shows an unset capture shortcut as unset, with the default to take, and a stored one with Reset', async () => {
    render(<SettingsScreen />);
    await openSection('Shortcuts');
    const button = await screen.findByRole('button', { name: 'Record new shortcut' });
    await waitFor(() => expect(button.textContent).toBe('Not set'));
    expect(screen.queryByRole('button', { name: 'Reset' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Use Ctrl+Shift+C' }));
    await waitFor(() => expect(button.textContent).toBe('Ctrl+Shift+C'));
    expect(callsOf(bridge, 'set_capture_shortcut')).toEqual([{ accelerator: 'CmdOrCtrl+Shift+C' }]);
    // The default in force leaves nothing to reset.
    expect(screen.queryByRole('button', { name: /^(Reset|Use )/ })).toBeNull();
    cleanup();

    settings['shortcut.capture_selection'] = 'Ctrl+Alt+K';
    useSettingsStore.setState({ values: {}, loaded: false });
    render(<SettingsScreen />);
    await openSection('Shortcuts');
    await waitFor(() => expect(screen.getByRole('button', { name: 'Record new shortcut' }).textContent).toBe('Ctrl+Alt+K'));
    expect(screen.getByRole('button', { name: 'Reset' })).toBeTruthy();
  });

  it('records a shortcut, ignoring a lone modifier', async () => {
    render(<SettingsScreen />);
    await openSection('Shortcuts');
    const button = await screen.findByRole('button', { name: 'Record new shortcut' });
    await waitFor(() => expect(button.textContent).toBe('Not set'));
    fireEvent.click(button);
    expect(button.textContent).toBe('Press combo… (Esc to cancel)');
    fireEvent.keyDown(window, { key: 'Shift', code: 'ShiftLeft', shiftKey: true });
    expect(callsOf(bridge, 'set_capture_shortcut')).toEqual([]);
    fireEvent.keyDown(window, { key: 'k', code: 'KeyK', ctrlKey: true, shiftKey: true });
    await waitFor(() => expect(button.textContent).toBe('Ctrl+Shift+K'));
    expect(callsOf(bridge, 'set_capture_shortcut')).toEqual([{ accelerator: 'CmdOrCtrl+Shift+K' }]);
    expect(toastTitles()).toContain('Shortcut updated');
    expect(screen.getByRole('button', { name: 'Reset' })).toBeTruthy();
  });

  it('refuses a key without Ctrl, Alt or Super, sends nothing and goes on recording', async () => {
    render(<SettingsScreen />);
    await openSection('Shortcuts');
    const button = await screen.findByRole('button', { name: 'Record new shortcut' });
    await waitFor(() => expect(button.textContent).toBe('Not set'));
    fireEvent.click(button);
    for (const press of [
      { key: 'x', code: 'KeyX' },
      { key: 'Enter', code: 'Enter' },
      { key: 'X', code: 'KeyX', shiftKey: true },
    ])
      fireEvent.keyDown(window, press);
    expect(callsOf(bridge, 'set_capture_shortcut')).toEqual([]);
    expect(button.textContent).toBe('Press combo… (Esc to cancel)');
    expect(toastTitles().filter((t) => t === 'Invalid shortcut')).toHaveLength(3);
    fireEvent.keyDown(window, { key: 'F9', code: 'F9' });
    await waitFor(() => expect(button.textContent).toBe('F9'));
    expect(callsOf(bridge, 'set_capture_shortcut')).toEqual([{ accelerator: 'F9' }]);
  });

  it('exports projects and every task with its sub-tasks', async () => {
    const task = (id: string, parent: string | null = null) => ({ id, parent_task_id: parent }) as unknown as Task;
    answerCommands(bridge, {
      get_settings: {},
      list_projects: [{ id: 'p1' }],
      list_tasks: [task('a'), task('b')],
      count_children: [['a', 1, 0], ['a1', 1, 1]],
      list_task_children: ({ parentId }) => (parentId === 'a' ? [task('a1', 'a')] : [task('a1x', 'a1')]),
      save_to_downloads: '/home/u/Downloads/x.json',
    });
    render(<SettingsScreen />);
    await openSection('Data');
    fireEvent.click(screen.getAllByRole('button', { name: 'Download' })[0]);
    await waitFor(() => expect(callsOf(bridge, 'save_to_downloads')).toHaveLength(1));
    const { filename, content } = callsOf(bridge, 'save_to_downloads')[0] as { filename: string; content: string };
    expect(filename).toMatch(/^quillo-export-\d{4}-\d{2}-\d{2}\.json$/);
    expect(callsOf(bridge, 'list_tasks')).toEqual([{ filter: { include_archived: true } }]);
    const parsed = JSON.parse(content) as { projects: unknown[]; tasks: { id: string }[] };
    expect(parsed.projects).toEqual([{ id: 'p1' }]);
    expect(parsed.tasks.map((t) => t.id)).toEqual(['a', 'a1', 'a1x', 'b']);
    await waitFor(() => expect(toastTitles()).toContain('Exported JSON'));
  });
});

describe('updates', () => {
  it('shares one check between callers, and checks daily at most once a day', async () => {
    let release: (v: unknown) => void = () => {};
    bridge.invoke.mockImplementation((cmd) =>
      cmd === 'check_for_update' ? new Promise((r) => (release = r)) : Promise.resolve(null),
    );
    const a = checkForUpdate();
    const b = checkForUpdate();
    release({ currentVersion: '1.0.7-beta', version: '1.1.0', date: null, body: 'Fixes', rawJson: {} });
    const [ra, rb] = await Promise.all([a, b]);
    expect(callsOf(bridge, 'check_for_update')).toHaveLength(1);
    expect(ra).toBe(rb);
    expect(ra).toMatchObject({ available: true, version: '1.1.0', notes: 'Fixes' });

    bridge.invoke.mockResolvedValue(null);
    localStorage.setItem(LAST_CHECK_KEY, String(1_000_000));
    expect(await checkForUpdateDaily(() => 1_000_000 + 3_600_000)).toBeUndefined();
    expect(callsOf(bridge, 'check_for_update')).toHaveLength(1);
    expect(await checkForUpdateDaily(() => 1_000_000 + 86_400_000)).toEqual({ available: false });
    expect(localStorage.getItem(LAST_CHECK_KEY)).toBe(String(1_000_000 + 86_400_000));
  });

  it('installs with progress, then relaunches; a failure is a toast', async () => {
    let installs = 0;
    answerCommands(bridge, {
      check_for_update: { currentVersion: '1.0.7-beta', version: '1.1.0', date: null, body: null, rawJson: {} },
      install_update: () => {
        installs += 1;
        if (installs === 1) throw new Error('the update signature does not match');
        bridge.deliver('updater:progress', { event: 'Started', data: { contentLength: null } });
        bridge.deliver('updater:progress', { event: 'Progress', data: { chunkLength: 3072 } });
        bridge.deliver('updater:progress', { event: 'Finished', data: {} });
        return null;
      },
    });
    render(<AppUpdatesSection />);
    fireEvent.click(screen.getByRole('button', { name: 'Check for updates' }));
    await screen.findByText('New version v1.1.0 available');
    fireEvent.click(screen.getByRole('button', { name: 'Install and relaunch' }));
    await waitFor(() => expect(toastTitles()).toContain('Update install failed'));
    expect(callsOf(bridge, 'restart_app')).toHaveLength(0);
    const install = screen.getByRole('button', { name: 'Install and relaunch' }) as HTMLButtonElement;
    await waitFor(() => expect(install.disabled).toBe(false));
    fireEvent.click(install);
    await waitFor(() => expect(callsOf(bridge, 'restart_app')).toHaveLength(1));
    // No length announced: only the running count, without " / ".
    expect(screen.getByText('3 KB')).toBeTruthy();
  });

  it('shows a failed check in red and the latest version otherwise', async () => {
    answerCommands(bridge, { check_for_update: new Error('could not reach the update server') });
    render(<AppUpdatesSection />);
    fireEvent.click(screen.getByRole('button', { name: 'Check for updates' }));
    expect((await screen.findByRole('alert')).textContent).toBe('could not reach the update server');
    answerCommands(bridge, { check_for_update: null });
    fireEvent.click(screen.getByRole('button', { name: 'Check for updates' }));
    await screen.findByText("You're on the latest version.");
    await act(flush);
  });
});
