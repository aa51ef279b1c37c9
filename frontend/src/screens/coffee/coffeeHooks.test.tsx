import { act, renderHook, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { CoffeeStatus } from '../../api/types';
import { useToastStore } from '../../stores/toastStore';
import { bridgeTest } from '../../test/bridgeTest';
import { answerCommands, callsOf } from '../../test/commands';
import { useJiggler, useKeepAwake } from './coffeeHooks';

const bridge = bridgeTest();
const OFF: CoffeeStatus = { awake_active: false, awake_expires_at: null, jiggle_active: false, jiggle_interval_secs: 60 };
const toasts = () => useToastStore.getState().toasts.map((t) => [t.title, t.description]);

const useCoffee = () => {
  const keep = useKeepAwake();
  return { keep, jiggler: useJiggler(keep.status, keep.setStatus) };
};

describe('keep-awake', () => {
  it('shows the status read, starts and stops, and names the start in a toast', async () => {
    useToastStore.setState({ toasts: [] });
    answerCommands(bridge(), { coffee_status: OFF, coffee_start_awake: { ...OFF, awake_active: true }, coffee_stop_awake: OFF });
    const { result } = renderHook(() => useKeepAwake());
    await waitFor(() => expect(result.current.status).toEqual(OFF));
    await act(() => result.current.startAwake(null));
    expect(result.current.status?.awake_active).toBe(true);
    expect(toasts()).toEqual([['Coffee started', 'System will stay awake indefinitely.']]);
    await act(() => result.current.stopAwake());
    expect(result.current.status?.awake_active).toBe(false);
    expect(result.current.busy).toBe(false);
  });

  it('says why a start failed and keeps the status it had', async () => {
    useToastStore.setState({ toasts: [] });
    answerCommands(bridge(), { coffee_status: OFF, coffee_start_awake: new Error('keep-awake request failed') });
    const { result } = renderHook(() => useKeepAwake());
    await waitFor(() => expect(result.current.status).toEqual(OFF));
    await act(() => result.current.startAwake(600));
    expect(toasts()).toEqual([['Coffee failed', 'keep-awake request failed']]);
    expect(result.current.status).toEqual(OFF);
    expect(result.current.busy).toBe(false);
  });
});

describe('the jiggler', () => {
  it('keeps an interval picked while off for its start, and says why a start failed', async () => {
    useToastStore.setState({ toasts: [] });
    let refuse = true;
    answerCommands(bridge(), {
      coffee_status: OFF,
      coffee_start_jiggle: (a: Record<string, unknown>) => (refuse ? new Error('no pointer device') : { ...OFF, jiggle_active: true, jiggle_interval_secs: a.intervalSecs as number }),
    });
    const { result } = renderHook(() => useCoffee());
    await waitFor(() => expect(result.current.keep.status).toEqual(OFF));
    await act(() => result.current.jiggler.pickInterval(120));
    expect(callsOf(bridge(), 'coffee_start_jiggle')).toEqual([]);
    expect(result.current.jiggler.interval).toBe(120);
    await act(() => result.current.jiggler.toggleJiggle(true));
    expect(toasts()).toEqual([['Jiggler failed', 'no pointer device']]);
    expect(result.current.jiggler.jiggling).toBe(false);
    refuse = false;
    await act(() => result.current.jiggler.toggleJiggle(true));
    expect(callsOf(bridge(), 'coffee_start_jiggle')).toEqual([{ intervalSecs: 120 }, { intervalSecs: 120 }]);
    expect(result.current.jiggler.jiggling).toBe(true);
  });
});
