import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useHoveredTaskStore } from '../stores/hoveredTaskStore';
import { useSettingsStore } from '../stores/settingsStore';
import { useTasksStore } from '../stores/tasksStore';
import { useToastStore } from '../stores/toastStore';
import { answerCommands, callsOf } from '../test/commands';
import { screenTest } from '../test/screenTest';
import { task } from '../test/fixtures';
import { enterCompactMode } from '../lib/compactMode';
import { useNavRequests, useShellDialogs, useShellKeys, useShellNav, useWindowMode } from './shellHooks';

const bridge = screenTest(new Date(2026, 4, 20, 9, 0));
const initialSettings = useSettingsStore.getState();
afterEach(() => {
  useSettingsStore.setState(initialSettings, true);
  useHoveredTaskStore.setState({ hoveredTaskId: null });
});

const press = (key: string, mods: KeyboardEventInit = {}) =>
  act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...mods })));

describe('the shown screen', () => {
  it('switches at once to a screen without a list, and the later of two choices wins', async () => {
    answerCommands(bridge(), { list_tasks: [], count_children: [] });
    const { result } = renderHook(() => useShellNav());
    act(() => result.current[1]({ kind: 'settings' }));
    expect(result.current[0]).toEqual({ kind: 'settings' });
    act(() => {
      result.current[1]({ kind: 'today' });
      result.current[1]({ kind: 'settings' });
    });
    expect(result.current[0]).toEqual({ kind: 'settings' });
    await waitFor(() => expect(callsOf(bridge(), 'list_tasks')).toHaveLength(1));
    expect(result.current[0]).toEqual({ kind: 'settings' });
  });
});

describe('the window layout', () => {
  it('follows the shell, and stays full when it cannot be read', async () => {
    answerCommands(bridge(), { get_window_mode: 'compact' });
    const { result } = renderHook(() => useWindowMode());
    await waitFor(() => expect(result.current).toBe('compact'));
    act(() => bridge().deliver('window:mode', 'normal'));
    expect(result.current).toBe('normal');

    answerCommands(bridge(), { get_window_mode: new Error('no window') });
    const again = renderHook(() => useWindowMode());
    await waitFor(() => expect(callsOf(bridge(), 'get_window_mode')).toHaveLength(2));
    expect(again.result.current).toBe('normal');
  });

  it('turns compact as soon as the page asks, before the shell has answered, and follows the shell again after a refusal', async () => {
    let answer: (value: unknown) => void = () => undefined;
    let mode = 'normal';
    answerCommands(bridge(), {
      get_window_mode: () => mode,
      enter_compact_mode: () => new Promise((resolve) => (answer = resolve)),
    });
    const { result } = renderHook(() => useWindowMode());
    await waitFor(() => expect(callsOf(bridge(), 'get_window_mode')).toHaveLength(1));
    let asked: Promise<unknown> = Promise.resolve();
    act(() => void (asked = enterCompactMode()));
    expect(result.current).toBe('compact');
    mode = 'compact';
    await act(async () => {
      answer(null);
      await asked;
    });
    act(() => bridge().deliver('window:mode', 'compact'));
    expect(result.current).toBe('compact');

    // A refusal: the layout is the shell's again, whatever it is.
    act(() => bridge().deliver('window:mode', 'normal'));
    mode = 'normal';
    answerCommands(bridge(), { get_window_mode: () => mode, enter_compact_mode: new Error('refused') });
    await act(async () => {
      await enterCompactMode().catch(() => undefined);
    });
    await waitFor(() => expect(result.current).toBe('normal'));
    expect(callsOf(bridge(), 'get_window_mode')).toHaveLength(2);
  });
});

describe('requests from the page and the shell', () => {
  it('go to the screen, project or note asked for, and open a task that is found', async () => {
    answerCommands(bridge(), { list_tasks: (a: Record<string, unknown>) => ((a.filter as { id: string }).id === 't1' ? [task('t1', 'Call')] : []) });
    const setNav = vi.fn();
    const openTask = vi.fn();
    renderHook(() => useNavRequests(setNav, openTask));
    window.dispatchEvent(new CustomEvent('nav:settings'));
    window.dispatchEvent(new CustomEvent('nav:open-project', { detail: { id: 'p1' } }));
    window.dispatchEvent(new CustomEvent('nav:open-project', { detail: { id: '' } }));
    window.dispatchEvent(new CustomEvent('quillo:nav', { detail: { path: 'today' } }));
    expect(setNav.mock.calls.map(([n]) => n)).toEqual([{ kind: 'settings' }, { kind: 'project', id: 'p1' }, { kind: 'today' }]);
    window.dispatchEvent(new CustomEvent('nav:open-task', { detail: { id: 'gone' } }));
    window.dispatchEvent(new CustomEvent('nav:open-task', { detail: { id: 't1' } }));
    await waitFor(() => expect(openTask).toHaveBeenCalledTimes(1));
    expect(openTask.mock.calls[0][0].id).toBe('t1');
  });

  it('open the quick capture and a seeded capture', () => {
    const { result } = renderHook(() => useShellDialogs());
    act(() => bridge().deliver('quick:capture', null));
    act(() => bridge().deliver('capture:new_task', { title: 'From the clipboard' }));
    act(() => bridge().deliver('capture:new_task', 'not a seed'));
    expect(result.current.quickCaptureOpen).toBe(true);
    expect(result.current.captureSeed).toEqual({ title: 'From the clipboard' });
  });
});

describe("the window's keys", () => {
  const actions = () => ({ openPalette: vi.fn(), openSearch: vi.fn(), askDelete: vi.fn(), asking: vi.fn(() => false) });

  it('open the palette and the search, and ask before deleting the task under the pointer', () => {
    useTasksStore.setState({ tasks: [task('t1', 'Call')] });
    useHoveredTaskStore.setState({ hoveredTaskId: 't1' });
    const keys = actions();
    renderHook(() => useShellKeys(keys));
    press('P', { ctrlKey: true, shiftKey: true });
    press('f', { ctrlKey: true });
    press('Delete');
    expect(keys.openPalette).toHaveBeenCalledTimes(1);
    expect(keys.openSearch).toHaveBeenCalledTimes(1);
    expect(keys.askDelete.mock.calls[0][0]).toMatchObject({ ids: ['t1'] });
    keys.asking.mockReturnValue(true);
    press('Delete');
    expect(keys.askDelete).toHaveBeenCalledTimes(1);
  });

  it('step on from each other while the settings are still being read, and the read keeps the steps', async () => {
    let answerSettings: (v: unknown) => void = () => undefined;
    const read = new Promise((resolve) => (answerSettings = resolve));
    bridge().invoke.mockImplementation(async (cmd: string, args: Record<string, unknown>) => {
      if (cmd === 'get_settings') return read;
      if (cmd === 'set_page_zoom') return args.percent;
      return null;
    });
    useSettingsStore.setState({ loaded: false, values: {} });
    const loading = useSettingsStore.getState().load();
    renderHook(() => useShellKeys(actions()));
    for (let i = 0; i < 3; i++) press('=', { ctrlKey: true });
    // Read before the keys' levels were saved: the stored level is still the old one.
    answerSettings({ 'page.zoom': '100', 'ui.theme': 'dark' });
    await act(() => loading);
    await waitFor(() => expect(callsOf(bridge(), 'set_page_zoom').map((a) => a.percent)).toEqual([110, 125, 150]));
    expect(useSettingsStore.getState().values).toMatchObject({ 'page.zoom': '150', 'ui.theme': 'dark' });
    press('=', { ctrlKey: true });
    await waitFor(() => expect(callsOf(bridge(), 'set_page_zoom').at(-1)?.percent).toBe(175));
  });

  it('refused while the settings are being read leave the level read', async () => {
    let answerSettings: (v: unknown) => void = () => undefined;
    const read = new Promise((resolve) => (answerSettings = resolve));
    bridge().invoke.mockImplementation(async (cmd: string) => {
      if (cmd === 'get_settings') return read;
      if (cmd === 'set_page_zoom') throw { kind: 'bad_input', message: 'read-only settings' };
      return null;
    });
    useSettingsStore.setState({ loaded: false, values: {} });
    const loading = useSettingsStore.getState().load();
    renderHook(() => useShellKeys(actions()));
    press('=', { ctrlKey: true });
    await waitFor(() => expect(useToastStore.getState().toasts.map((t) => t.title)).toEqual(['Zoom failed']));
    answerSettings({ 'page.zoom': '125' });
    await act(() => loading);
    expect(useSettingsStore.getState().values['page.zoom']).toBe('125');
  });

  it('say when the zoom could not be saved', async () => {
    answerCommands(bridge(), { set_page_zoom: new Error('read-only settings') });
    useSettingsStore.setState({ loaded: true, values: {} });
    renderHook(() => useShellKeys(actions()));
    press('=', { ctrlKey: true });
    await waitFor(() => expect(useToastStore.getState().toasts.map((t) => t.title)).toEqual(['Zoom failed']));
  });
});
