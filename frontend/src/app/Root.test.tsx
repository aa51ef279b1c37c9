import { waitFor } from '@testing-library/react';
import { act } from 'react';
import { createRoot, type Root as ReactRoot } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Root } from './Root';
import { installFakeBridge, removeBridge, type FakeBridge } from '../test/fakeBridge';
import { answerCommands } from '../test/commands';

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

let bridge: FakeBridge;
let container: HTMLDivElement;
let reactRoot: ReactRoot;

beforeEach(() => {
  bridge = installFakeBridge();
  answerCommands(bridge, { get_settings: {}, list_projects: [], list_saved_views: [], list_tasks: [], get_window_mode: 'normal' });
  container = document.createElement('div');
  document.body.append(container);
  reactRoot = createRoot(container);
});

afterEach(() => {
  act(() => reactRoot.unmount());
  container.remove();
  removeBridge();
  localStorage.clear();
  document.documentElement.removeAttribute('style');
});

const appRoot = () => container.querySelector('[data-testid="app-root"]');

describe('Root', () => {
  it.each(['main', 'capture', 'result'] as const)('mounts the %s window under app-root', async (role) => {
    await act(async () => reactRoot.render(<Root role={role} />));
    await waitFor(() => expect(appRoot()?.getAttribute('data-window-role')).toBe(role));
  });

  it('the result window waits, then shows each opening with the stored theme', async () => {
    await act(async () => reactRoot.render(<Root role="result" />));
    await waitFor(() => expect(container.textContent).toContain('Waiting…'));
    // The window listens once its subscription is made, a moment after it is drawn.
    await waitFor(() => expect(bridge.handlers('result:open')).toHaveLength(1));

    localStorage.setItem('theme.mode', 'light');
    localStorage.setItem('theme.preset', 'sand');
    act(() => bridge.deliver('result:open', { source: 'copied', result: 'answer', label: 'Summarize' }));
    expect(container.textContent).toContain('Summarize');
    expect(container.textContent).toContain('answer');
    expect(document.documentElement.style.getPropertyValue('--bg')).toBe('#FBF7EE');
  });

  it('unmounting ends the window’s subscriptions', async () => {
    await act(async () => reactRoot.render(<Root role="capture" />));
    await waitFor(() => expect(bridge.handlers('capture:open')).toHaveLength(1));
    await act(async () => reactRoot.unmount());
    expect(bridge.handlers('capture:open')).toHaveLength(0);
    reactRoot = createRoot(container);
  });
});

describe('the main window’s first draw', () => {
  // Fresh modules: the window's code is fetched once per page, as the stores are made once.
  const freshModules = async () => {
    vi.resetModules();
    const [{ preloadRoot }, { useTasksStore }, { DASHBOARD_FILTER }] = await Promise.all([
      import('./Root'),
      import('../stores/tasksStore'),
      import('../screens/dashboard/dashboardModel'),
    ]);
    return { preloadRoot, tasks: useTasksStore, dashboardKey: JSON.stringify(DASHBOARD_FILTER) };
  };

  it('waits for the start screen’s list when it comes soon after the code', async () => {
    let answerList: (rows: unknown[]) => void = () => {};
    answerCommands(bridge, {
      get_settings: {},
      list_projects: [],
      count_children: [],
      list_tasks: () => new Promise((resolve) => (answerList = resolve)),
    });
    const { preloadRoot, tasks, dashboardKey } = await freshModules();
    let drawn = false;
    const ready = preloadRoot('main').then(() => (drawn = true));
    // The code is in; the list is not. Only promise turns pass here: no timer can fire meanwhile.
    await Promise.all([import('./MainApp'), import('../screens/dashboard/routes')]);
    for (let i = 0; i < 20; i++) await Promise.resolve();
    expect(drawn).toBe(false);
    answerList([]);
    await ready;
    expect(tasks.getState().loadedFor).toBe(dashboardKey);
  });

  it('does not wait long for a list that does not come', async () => {
    answerCommands(bridge, { get_settings: {}, list_projects: [], count_children: [], list_tasks: () => new Promise(() => {}) });
    const { preloadRoot, tasks } = await freshModules();
    await preloadRoot('main');
    expect(tasks.getState().loadedFor).toBeNull();
  });
});
