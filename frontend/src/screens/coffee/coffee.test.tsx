import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { CoffeeStatus } from '../../api/types';
import { useToastStore } from '../../stores/toastStore';
import { answerCommands, callsOf } from '../../test/commands';
import { installFakeBridge, removeBridge, type FakeBridge } from '../../test/fakeBridge';
import { countdown, customMinutes, durationText, intervalLabel, isExpired, startedText, timeLeft } from './coffeeModel';
import { CoffeeScreen } from './CoffeeScreen';

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const OFF: CoffeeStatus = { awake_active: false, awake_expires_at: null, jiggle_active: false, jiggle_interval_secs: 60 };

describe('coffee model', () => {
  it.each([
    [5400, '1h 30m'],
    [3600, '1h'],
    [2700, '45m'],
    [59, '0m'],
    [3661, '1h 1m'],
  ])('%d seconds name %s', (secs, text) => expect(durationText(secs)).toBe(text));

  it('names the duration in the start toast', () => {
    expect(startedText(5400)).toBe('System will stay awake for 1h 30m.');
    expect(startedText(null)).toBe('System will stay awake indefinitely.');
  });

  it.each([
    [3725, '1:02:05'],
    [65, '1:05'],
    [0, '0:00'],
    [36000, '10:00:00'],
  ])('%d seconds count down as %s', (secs, text) => expect(countdown(secs)).toBe(text));

  it.each([
    [30, '30s'],
    [60, '1m'],
    [120, '2m'],
    [300, '5m'],
  ])('interval %d reads %s', (secs, text) => expect(intervalLabel(secs)).toBe(text));

  it.each([
    ['90', 90],
    ['0', 1],
    ['', 1],
    ['-4', 1],
    ['abc', 1],
    ['2.7', 2],
    ['5000', 1440],
  ])('custom field %j starts %d minutes', (text, minutes) => expect(customMinutes(text)).toBe(minutes));

  it('counts what is left and sees the expiry', () => {
    const now = Date.parse('2026-03-01T10:00:00Z');
    const on = { ...OFF, awake_active: true, awake_expires_at: '2026-03-01T11:02:05Z' };
    expect(timeLeft(on, now)).toBe(3725);
    expect(isExpired(on, now)).toBe(false);
    expect(timeLeft(on, now + 4000 * 1000)).toBe(0);
    expect(isExpired(on, Date.parse('2026-03-01T11:02:05Z'))).toBe(true);
    expect(timeLeft({ ...on, awake_expires_at: null }, now)).toBeNull();
    expect(isExpired({ ...on, awake_expires_at: null }, now)).toBe(false);
  });
});

describe('coffee screen', () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = installFakeBridge();
    useToastStore.setState({ toasts: [] });
  });
  afterEach(() => {
    cleanup();
    removeBridge();
  });

  it('starts a custom keep-awake and names it in the toast', async () => {
    const expires = new Date(Date.now() + 5400 * 1000).toISOString();
    answerCommands(bridge, {
      coffee_status: OFF,
      coffee_start_awake: { ...OFF, awake_active: true, awake_expires_at: expires },
    });
    render(<CoffeeScreen />);
    fireEvent.change(await screen.findByLabelText('Custom minutes'), { target: { value: '90' } });
    await userEvent.click(screen.getByRole('button', { name: 'Start' }));
    await waitFor(() => expect(screen.getByText('Active')).toBeTruthy());
    expect(callsOf(bridge, 'coffee_start_awake')).toEqual([{ durationSecs: 5400 }]);
    expect(useToastStore.getState().toasts.map((t) => [t.title, t.description])).toEqual([
      ['Coffee started', 'System will stay awake for 1h 30m.'],
    ]);
    expect(screen.getByTestId('coffee-countdown').textContent).toMatch(/^1:(30:00|29:5\d)$/);
  });

  it('shows the failure of a start and keeps the presets', async () => {
    answerCommands(bridge, { coffee_status: OFF, coffee_start_awake: () => new Error('keep-awake request failed') });
    render(<CoffeeScreen />);
    await userEvent.click(await screen.findByRole('button', { name: /Indefinite/ }));
    await waitFor(() => expect(useToastStore.getState().toasts).toHaveLength(1));
    expect(useToastStore.getState().toasts[0]).toMatchObject({ title: 'Coffee failed', description: 'keep-awake request failed' });
    expect(callsOf(bridge, 'coffee_start_awake')).toEqual([{ durationSecs: null }]);
    expect(screen.getByRole('button', { name: /1 hour/ })).toBeTruthy();
  });

  it('picks an interval while off without a call, then starts the jiggler with it', async () => {
    answerCommands(bridge, {
      coffee_status: OFF,
      coffee_start_jiggle: (a) => ({ ...OFF, jiggle_active: true, jiggle_interval_secs: a.intervalSecs as number }),
    });
    render(<CoffeeScreen />);
    await userEvent.click(await screen.findByRole('button', { name: '2m' }));
    expect(callsOf(bridge, 'coffee_start_jiggle')).toEqual([]);
    expect(screen.getByText('120s')).toBeTruthy();
    await userEvent.click(screen.getByRole('switch', { name: 'Toggle mouse jiggler' }));
    await waitFor(() => expect(screen.getByText('Active')).toBeTruthy());
    expect(callsOf(bridge, 'coffee_start_jiggle')).toEqual([{ intervalSecs: 120 }]);
    // While it runs, another interval restarts it at once.
    await userEvent.click(screen.getByRole('button', { name: '30s' }));
    expect(callsOf(bridge, 'coffee_start_jiggle')).toEqual([{ intervalSecs: 120 }, { intervalSecs: 30 }]);
  });

  it('asks again once the expiry has passed until keep-awake is off', async () => {
    const past = new Date(Date.now() - 1000).toISOString();
    let asks = 0;
    answerCommands(bridge, {
      coffee_status: () => (++asks < 3 ? { ...OFF, awake_active: true, awake_expires_at: past } : OFF),
    });
    render(<CoffeeScreen />);
    expect(await screen.findByText('Stopping…')).toBeTruthy();
    await waitFor(() => expect(screen.getByRole('button', { name: /1 hour/ })).toBeTruthy());
    expect(asks).toBe(3);
  });
});
