import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { answerCommands, callsOf, commandNames } from '../../test/commands';
import { flush, installFakeBridge, removeBridge, type FakeBridge } from '../../test/fakeBridge';
import { project } from '../../test/fixtures';
import { CAPTURE_LAYOUT as L } from '../captureModel';
import { useHideOnLeave } from './pillWindow';
import { useCaptureChoices } from './useCaptureChoices';
import { useDictation } from './useDictation';
import { usePanelPlacement } from './usePanelPlacement';
import { usePopoverFace } from './usePopoverFace';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => {
  cleanup();
  removeBridge();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('dictation', () => {
  type Heard = { results: Array<Array<{ transcript: string }> & { isFinal: boolean }> };
  const heard = (...parts: Array<[string, boolean]>): Heard => ({ results: parts.map(([transcript, isFinal]) => Object.assign([{ transcript }], { isFinal })) });
  let live: { onresult: ((e: Heard) => void) | null; onend: (() => void) | null; stop: ReturnType<typeof vi.fn> } | null;
  beforeEach(() => {
    live = null;
    vi.stubGlobal(
      'SpeechRecognition',
      class {
        onresult = null;
        onend = null;
        onerror = null;
        stop = vi.fn();
        start() {
          live = this as never;
        }
      },
    );
  });

  it('appends what is heard to the text as it stood, and stops when asked', () => {
    const setText = vi.fn();
    const { result } = renderHook(() => useDictation('  Buy milk ', setText, vi.fn()));
    act(() => result.current.toggle());
    expect(result.current.dictating).toBe(true);
    act(() => live!.onresult!(heard(['and bread', true], ['later', false])));
    expect(setText).toHaveBeenLastCalledWith('Buy milk and bread later');
    const running = live!;
    act(() => result.current.toggle());
    expect(running.stop).toHaveBeenCalled();
    expect(result.current.dictating).toBe(false);
  });

  it('ends with the recognition, and where there is none says so', () => {
    const { result } = renderHook(() => useDictation('', vi.fn(), vi.fn()));
    act(() => result.current.toggle());
    act(() => live!.onend!());
    expect(result.current.dictating).toBe(false);
    vi.stubGlobal('SpeechRecognition', undefined);
    const unavailable = vi.fn();
    const none = renderHook(() => useDictation('', vi.fn(), unavailable));
    act(() => none.result.current.toggle());
    expect(unavailable).toHaveBeenCalled();
    expect(none.result.current.dictating).toBe(false);
  });
});

describe('the panel placement', () => {
  it('grows the window below the pill, and puts it back where it stood once closed', async () => {
    answerCommands(bridge, {
      'plugin:window|current_monitor': { position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 }, scale_factor: 1 },
      'plugin:window|outer_position': { x: 300, y: 200 },
    });
    const { result, rerender } = renderHook(({ open }) => usePanelPlacement(open, 3), { initialProps: { open: false } });
    rerender({ open: true });
    await act(flush);
    expect(result.current.above).toBe(false);
    expect(result.current.height).toBeGreaterThan(0);
    expect(callsOf(bridge, 'plugin:window|set_size').at(-1)).toEqual({ width: L.width, height: L.pillHeight + L.gap + result.current.height + 4 });
    rerender({ open: false });
    expect(result.current.height).toBe(0);
    await act(flush);
    expect(callsOf(bridge, 'plugin:window|set_size').at(-1)).toEqual({ width: L.width, height: L.baseHeight });
    expect(callsOf(bridge, 'plugin:window|set_position').at(-1)).toEqual({ x: 300, y: 200 });
  });

  it('at 200 % the pill\'s window and the panel\'s are twice their layout, read anew each time', async () => {
    answerCommands(bridge, {
      get_settings: { 'page.zoom': '200' },
      'plugin:window|current_monitor': { position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 }, scale_factor: 1 },
      'plugin:window|outer_position': { x: 300, y: 200 },
    });
    const { result, rerender } = renderHook(({ open }) => usePanelPlacement(open, 3), { initialProps: { open: false } });
    await act(flush);
    expect(callsOf(bridge, 'plugin:window|set_size').at(-1)).toEqual({ width: 840, height: 208 });
    rerender({ open: true });
    await act(flush);
    expect(result.current.height).toBe(184);
    expect(callsOf(bridge, 'plugin:window|set_size').at(-1)).toEqual({ width: 840, height: 2 * (L.pillHeight + L.gap + 184 + 4) });
    // The text size changed while the panel was open: it closes to the pill at the new size.
    answerCommands(bridge, { get_settings: { 'page.zoom': '150' } });
    rerender({ open: false });
    await act(flush);
    expect(callsOf(bridge, 'plugin:window|set_size').at(-1)).toEqual({ width: 630, height: 156 });
    expect(callsOf(bridge, 'plugin:window|set_position').at(-1)).toEqual({ x: 300, y: 200 });
  });

  it('told to stay, does not move the window back', async () => {
    const { result, rerender } = renderHook(({ open }) => usePanelPlacement(open, 3), { initialProps: { open: true } });
    await act(flush);
    const moves = callsOf(bridge, 'plugin:window|set_position').length;
    act(() => result.current.stay());
    rerender({ open: false });
    expect(callsOf(bridge, 'plugin:window|set_position')).toHaveLength(moves);
  });
});

describe('the choices of the pill', () => {
  it('picks the default project and shows a failed switch of auto-capture as it was', async () => {
    answerCommands(bridge, {
      get_settings: { 'capture.auto_on_copy': 'true' },
      list_projects: [project('w', 'Work'), project('i', 'Inbox')],
      update_settings: new Error('database is read-only'),
    });
    const { result } = renderHook(() => useCaptureChoices());
    await act(flush);
    expect(result.current.selected?.name).toBe('Inbox');
    act(() => result.current.toggleAutoCapture());
    expect(result.current.autoCapture).toBe(false);
    await act(flush);
    expect(result.current.autoCapture).toBe(true);
  });

  it('reads the skills again when they change', async () => {
    answerCommands(bridge, { get_settings: {}, list_projects: [], list_popover_skills: [] });
    renderHook(() => useCaptureChoices());
    await act(flush);
    act(() => bridge.deliver('skill:changed', null));
    expect(callsOf(bridge, 'list_popover_skills')).toHaveLength(2);
  });
});

describe('leaving the pill', () => {
  it('Escape closes the panel first, then hides', () => {
    const hide = vi.fn();
    const close = vi.fn();
    const { rerender } = renderHook(({ open }) => useHideOnLeave(hide, () => false, { open, close }), { initialProps: { open: true } });
    act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
    expect([close.mock.calls.length, hide.mock.calls.length]).toEqual([1, 0]);
    rerender({ open: false });
    act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
    expect(hide).toHaveBeenCalledTimes(1);
  });

  it('a focus loss hides it, unless an action is under way or a new opening cancels it', () => {
    vi.useFakeTimers();
    const hide = vi.fn();
    let working = true;
    const { result } = renderHook(() => useHideOnLeave(hide, () => working, { open: false, close: vi.fn() }));
    act(() => void window.dispatchEvent(new Event('blur')));
    vi.advanceTimersByTime(1000);
    expect(hide).not.toHaveBeenCalled();
    working = false;
    act(() => void window.dispatchEvent(new Event('blur')));
    result.current();
    vi.advanceTimersByTime(1000);
    expect(hide).not.toHaveBeenCalled();
    act(() => void window.dispatchEvent(new Event('blur')));
    vi.advanceTimersByTime(1000);
    expect(hide).toHaveBeenCalledTimes(1);
  });

  it('a focus loss of a window hidden already, or hidden before the delay is over, hides nothing more', () => {
    vi.useFakeTimers();
    let visibility: DocumentVisibilityState = 'hidden';
    const state = vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => visibility);
    try {
      const hide = vi.fn();
      renderHook(() => useHideOnLeave(hide, () => false, { open: false, close: vi.fn() }));
      act(() => void window.dispatchEvent(new Event('blur')));
      vi.advanceTimersByTime(1000);
      visibility = 'visible';
      act(() => void window.dispatchEvent(new Event('blur')));
      visibility = 'hidden';
      vi.advanceTimersByTime(1000);
      expect(hide).not.toHaveBeenCalled();
      // Shown again, it goes on the next loss as before.
      visibility = 'visible';
      act(() => void window.dispatchEvent(new Event('blur')));
      vi.advanceTimersByTime(1000);
      expect(hide).toHaveBeenCalledTimes(1);
    } finally {
      state.mockRestore();
    }
  });
});

describe("the pill's face", () => {
  it('runs one action at a time and shows its failure for a moment', async () => {
    vi.useFakeTimers();
    const { result } = renderHook(() => usePopoverFace());
    let finish: (o: { kind: 'failed'; message: string }) => void = () => {};
    const starting = vi.fn();
    act(() => void result.current.run((c) => (c.status('Saving…'), new Promise((resolve) => (finish = resolve))), 3000, starting));
    expect(result.current.face).toEqual({ kind: 'working', status: 'Saving…' });
    act(() => void result.current.run(async () => ({ kind: 'done' }), 3000, starting));
    expect(starting).toHaveBeenCalledTimes(1);
    await act(async () => finish({ kind: 'failed', message: 'Save failed: disk full' }));
    expect(result.current.face).toEqual({ kind: 'working', status: 'Save failed: disk full', failed: true });
    act(() => void vi.advanceTimersByTime(3000));
    expect(result.current.face).toEqual({ kind: 'pick' });
    expect(commandNames(bridge)).toEqual([]);
  });
});
