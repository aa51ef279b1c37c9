import { waitFor } from '@testing-library/react';
import { act } from 'react';
import { createRoot, type Root as ReactRoot } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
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
