import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeBridge, flush, type FakeBridge } from '../test/fakeBridge';
import { answerCommands, callsOf } from '../test/commands';
import { project } from '../test/fixtures';
import { useSettingsStore } from '../stores/settingsStore';
import { useProjectsStore } from '../stores/projectsStore';
import { useChatStore } from '../stores/chatStore';
import { useTasksStore } from '../stores/tasksStore';
import { MainApp } from './MainApp';
import { LIST_WAIT_MS } from './shellHooks';
import { requestNav, requestOpenNote, requestOpenProject } from '../lib/nav';

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

let bridge: FakeBridge;
const initialSettings = useSettingsStore.getState();
const initialProjects = useProjectsStore.getState();
const initialChat = useChatStore.getState();
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => {
  cleanup();
  removeBridge();
  localStorage.clear();
  useSettingsStore.setState(initialSettings, true);
  useProjectsStore.setState(initialProjects, true);
  useChatStore.setState(initialChat, true);
  document.documentElement.removeAttribute('style');
});

async function mount(settings: Record<string, string>, more: Parameters<typeof answerCommands>[1] = {}) {
  answerCommands(bridge, {
    ...more,
    get_settings: settings,
    has_gemini_api_key: false,
    list_projects: [project('i', 'Inbox')],
    list_saved_views: [],
    list_tasks: [],
    list_tasks_page: [],
    count_children: [],
    get_window_mode: 'normal',
  });
  render(<MainApp />);
  await act(flush);
}

/**
 * Watches the page's timers of `ms` set from now on: `fired` settles once each has run, the sign
 * that what waited on them had its chance to happen.
 */
function timersOf(ms: number) {
  const real = window.setTimeout.bind(window);
  const runs: Promise<void>[] = [];
  vi.spyOn(window, 'setTimeout').mockImplementation(((cb: TimerHandler, delay?: number, ...rest: unknown[]) => {
    if (delay !== ms || typeof cb !== 'function') return real(cb, delay, ...rest);
    let ran = () => {};
    runs.push(new Promise<void>((resolve) => (ran = resolve)));
    return real(() => {
      try {
        cb(...rest);
      } finally {
        ran();
      }
    }, delay);
  }) as typeof window.setTimeout);
  return { count: () => runs.length, fired: () => Promise.all(runs) };
}

const shownScreen = () => document.querySelector('[data-screen]')?.getAttribute('data-screen');

describe('main window', () => {
  it('applies the theme settings and mirrors them with the quiet hours for the other windows', async () => {
    await mount({ 'theme.mode': 'light', 'theme.preset': 'forest', 'quiet.start': '22:00', 'quiet.end': '07:00' });
    expect(document.documentElement.getAttribute('data-theme')).toBe('light');
    expect(document.documentElement.style.getPropertyValue('--bg')).toBe('#F6FAF7');
    expect(localStorage.getItem('theme.mode')).toBe('light');
    expect(localStorage.getItem('theme.preset')).toBe('forest');
    expect(localStorage.getItem('theme.accent')).toBe('');
    expect(localStorage.getItem('quiet.start')).toBe('22:00');
    expect(localStorage.getItem('quiet.end')).toBe('07:00');
  });

  it('sweeps done tasks at start only when automatic archiving is on', async () => {
    await mount({ 'auto_archive.days': '7' });
    // After the first frame: the start screen is drawn first.
    await waitFor(() => expect(callsOf(bridge, 'list_tasks')).toContainEqual({ filter: { status: 'done' } }));
    cleanup();
    bridge.invoke.mockClear();
    // A new window starts with settings not yet read.
    useSettingsStore.setState(initialSettings, true);
    await mount({ 'auto_archive.days': '' });
    // The machine figures are asked for by the same late start as the sweep, once the settings
    // are in: by then the sweep would have asked.
    await waitFor(() => expect(callsOf(bridge, 'read_system_stats').length).toBeGreaterThan(0));
    await waitFor(() => expect(useSettingsStore.getState().loaded).toBe(true));
    await act(flush);
    expect(callsOf(bridge, 'list_tasks')).not.toContainEqual({ filter: { status: 'done' } });
  });

  it('reads the machine figures from the start, on any screen, and stops with the window', async () => {
    await mount({}, { read_system_stats: { os: 'Linux' } });
    expect(shownScreen()).not.toBe('system');
    await waitFor(() => expect(callsOf(bridge, 'read_system_stats')).toHaveLength(1));
    cleanup();
    bridge.invoke.mockClear();
    // Released with the window: a later start reads again once its first frame is drawn.
    await mount({}, { read_system_stats: { os: 'Linux' } });
    await waitFor(() => expect(callsOf(bridge, 'read_system_stats')).toHaveLength(1));
  });

  it('starts on the projects, follows page navigation and opens quick capture', async () => {
    await mount({});
    await waitFor(() => expect(shownScreen()).toBe('dashboard'));
    await waitFor(() => expect(screen.getByText('Inbox')).toBeTruthy());
    act(() => requestNav('/today/'));
    await waitFor(() => expect(shownScreen()).toBe('today'));
    await act(async () => {
      requestNav('nowhere');
      await flush();
    });
    expect(shownScreen()).toBe('today');
    act(() => requestOpenProject('i'));
    await waitFor(() => expect(shownScreen()).toBe('project'));
    expect(screen.getAllByText('Inbox').length).toBeGreaterThan(0); // the context chip
    await act(async () => {
      bridge.deliver('quick:capture', null);
      await flush();
    });
    // The dialog's code is fetched on its first opening.
    expect(await screen.findByPlaceholderText('Type a task and press Enter…')).toBeTruthy();
  });

  it('switches to a day list once its list is in, waits for a slow one only briefly, and a later choice wins', async () => {
    await mount({});
    await waitFor(() => expect(shownScreen()).toBe('dashboard'));
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    const never = new Promise<never>(() => {});
    answerCommands(bridge, {
      get_settings: {},
      list_projects: [project('i', 'Inbox')],
      list_saved_views: [],
      get_window_mode: 'normal',
      count_children: [],
      list_tasks: (args) => {
        const date = (args.filter as { date?: string | null } | undefined)?.date;
        return date === 'today' ? held.then(() => []) : date === null ? never : [];
      },
      list_tasks_page: () => never,
    });
    // The store holds another list, as it does on the start screen.
    const elsewhere = () => useTasksStore.setState({ filter: { project_id: 'i' } });
    elsewhere();
    // A task changed since the day's list was read ahead: that list is not shown.
    await waitFor(() => expect(callsOf(bridge, 'list_tasks')).toContainEqual({ filter: { date: 'today' } }));
    act(() => bridge.deliver('task:deleted', 'gone'));
    act(() => requestNav('today'));
    await act(flush);
    expect(shownScreen()).toBe('dashboard');
    await act(async () => {
      release();
      await flush();
    });
    await waitFor(() => expect(shownScreen()).toBe('today'));

    // Upcoming's list never comes: the switch is made after a short wait all the same.
    elsewhere();
    act(() => requestNav('upcoming'));
    await waitFor(() => expect(shownScreen()).toBe('upcoming'));

    // A choice made while a switch waits is the one that stands.
    elsewhere();
    const waits = timersOf(LIST_WAIT_MS);
    act(() => requestNav('today'));
    act(() => requestNav('dashboard'));
    await waitFor(() => expect(shownScreen()).toBe('dashboard'));
    // The day list's switch has had its wait out: had it stood, it would have been made by now.
    expect(waits.count()).toBe(1);
    await act(async () => {
      await waits.fired();
      await flush();
    });
    expect(shownScreen()).toBe('dashboard');
  });

  it('shows the day list read ahead after start at once, and reads it again once drawn', async () => {
    await mount({}, { count_children: [] });
    await waitFor(() => expect(callsOf(bridge, 'list_tasks')).toContainEqual({ filter: { date: 'today' } }));
    const asked = callsOf(bridge, 'list_tasks').length;
    answerCommands(bridge, {
      get_settings: {},
      list_projects: [project('i', 'Inbox')],
      list_saved_views: [],
      get_window_mode: 'normal',
      count_children: [],
      list_tasks: () => new Promise(() => {}),
    });
    act(() => requestNav('today'));
    await waitFor(() => expect(shownScreen()).toBe('today'));
    expect(screen.getByTestId('today-empty')).toBeTruthy();
    await waitFor(() => expect(callsOf(bridge, 'list_tasks').length).toBeGreaterThan(asked));
  });

  it('opens the palette on Ctrl+Shift+P and the search on Ctrl+F, also while typing in a field', async () => {
    await mount({});
    act(() => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'P', ctrlKey: true, shiftKey: true, cancelable: true }));
    });
    expect(await screen.findByRole('dialog', { name: 'Command palette' })).toBeTruthy();
    cleanup();
    await mount({});
    await act(async () => {
      bridge.deliver('quick:capture', null);
      await flush();
    });
    const field = await screen.findByPlaceholderText('Type a task and press Enter…');
    const press = new KeyboardEvent('keydown', { key: 'f', ctrlKey: true, bubbles: true, cancelable: true });
    act(() => {
      field.dispatchEvent(press);
    });
    expect(press.defaultPrevented).toBe(true);
    expect(await screen.findByRole('dialog', { name: 'Search' })).toBeTruthy();
  });

  it('opens a note without a project in the notes screen with that note selected', async () => {
    const notes = ['a', 'b'].map((id) => ({
      id, project_id: null, title: `Note ${id}`, content: '', created_at: '2026-01-01T00:00:00+00:00',
      updated_at: '2026-01-01T00:00:00+00:00', pinned: 0,
    }));
    const summaries = notes.map(({ content: _content, ...n }) => ({ ...n, preview: '' }));
    await mount({}, {
      list_notes: notes, list_note_summaries: summaries, get_note: notes[1],
      list_all_tags: [], list_note_thumbnails: [], list_attachments: [], list_backlinks: [],
    });
    act(() => requestOpenNote({ id: 'b', project_id: null }));
    await waitFor(() => expect(shownScreen()).toBe('notes'));
    await waitFor(() => expect((screen.getByLabelText('Note title') as HTMLInputElement).value).toBe('Note b'));
  });

  it('opens the co-pilot with Ctrl+K or Ask AI, and has no Ask AI on its own screen', async () => {
    await mount({}, { list_chat_threads: [] });
    const askAi = () => screen.queryByRole('button', { name: 'Open AI chat' });
    expect(askAi()).toBeTruthy();
    act(() => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'K', ctrlKey: true }));
    });
    expect(useChatStore.getState().open).toBe(true);
    // The drawer's code is fetched on first use: the first import of its modules in a worker, on
    // a busy two-core machine, took longer than the usual wait.
    expect(await screen.findByTestId('copilot-drawer', {}, { timeout: 25000 })).toBeTruthy();
    expect(askAi()).toBeNull();
    await act(async () => screen.getByRole('button', { name: 'Close' }).click());
    await waitFor(() => expect(useChatStore.getState().open).toBe(false));
    await act(async () => askAi()?.click());
    expect(useChatStore.getState().open).toBe(true);
    act(() => useChatStore.getState().setOpen(false));
    act(() => requestNav('copilot'));
    await waitFor(() => expect(shownScreen()).toBe('copilot'));
    expect(askAi()).toBeNull();
  });

  it('lights one navigation item, the one of the screen shown, and no hover look under a pointer that rests', async () => {
    await mount({}, { list_archived_projects: [], list_projects_page: [] });
    const lit = () => [...document.querySelectorAll('[aria-current=page]')].map((e) => e.textContent);
    const looksHovered = (label: string) => screen.getByRole('button', { name: label }).className.includes('hover:bg-bg-card');
    await waitFor(() => expect(shownScreen()).toBe('dashboard'));
    expect(lit()).toEqual(['Projects']);
    // The sidebar's "Archived projects": its screen, not also the footer's "Home".
    await act(async () => screen.getByRole('button', { name: 'Archived projects' }).click());
    await waitFor(() => expect(lit()).toEqual(['Archived projects']));
    // A screen chosen from the palette while the pointer rests on the sidebar.
    act(() => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'P', ctrlKey: true, shiftKey: true, cancelable: true }));
    });
    const palette = await screen.findByRole('dialog', { name: 'Command palette' });
    await act(async () => (palette.querySelector('[data-item="nav.upcoming"]') as HTMLElement).click());
    await waitFor(() => expect(shownScreen()).toBe('upcoming'));
    expect(lit()).toEqual([]);
    expect(looksHovered('Archived projects')).toBe(false);
    const sidebar = screen.getByRole('navigation', { name: 'Sidebar' });
    act(() => {
      sidebar.dispatchEvent(new Event('pointermove', { bubbles: true }));
    });
    expect(looksHovered('Archived projects')).toBe(true);
    // The footer's own screens light there alone.
    await act(async () => screen.getByRole('button', { name: 'Today' }).click());
    await waitFor(() => expect(lit()).toEqual(['Today']));
    await act(async () => screen.getByRole('button', { name: 'Home' }).click());
    await waitFor(() => expect(lit()).toEqual(['Projects']));
  });

  it('turns compact on "window:mode"', async () => {
    await mount({});
    await act(async () => {
      bridge.deliver('window:mode', 'compact');
      await flush();
    });
    expect(document.querySelector('[data-window-mode]')?.getAttribute('data-window-mode')).toBe('compact');
  });
});
