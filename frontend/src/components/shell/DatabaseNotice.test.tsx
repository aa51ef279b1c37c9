import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { onQuitFlush } from '../../lib/quitFlush';
import { answerCommands, callsOf, commandNames } from '../../test/commands';
import { DAMAGE_FOUND_TEXT, DatabaseNotice } from './DatabaseNotice';
import { bridgeTest } from '../../test/bridgeTest';

const bridge = bridgeTest();

describe('the data file notice', () => {
  it('covers every screen while a repair runs, whether the window asked or heard of it', async () => {
    answerCommands(bridge(), { get_database_state: { repairing: true, damaged: false } });
    render(<DatabaseNotice />);
    expect(await screen.findByTestId('database-repairing')).toBeTruthy();
    expect(screen.getByRole('heading').textContent).toBe('Quillo is repairing its data file');
    cleanup();

    answerCommands(bridge(), { get_database_state: { repairing: false, damaged: false } });
    render(<DatabaseNotice />);
    await waitFor(() => expect(callsOf(bridge(), 'get_database_state')).toHaveLength(2));
    expect(screen.queryByTestId('database-repairing')).toBeNull();
    act(() => bridge().deliver('database:repairing', null));
    expect(screen.getByTestId('database-repairing')).toBeTruthy();
  });

  it('tells of damage found while running once, and Restart saves what was typed first', async () => {
    answerCommands(bridge(), { get_database_state: { repairing: false, damaged: false } });
    const order: string[] = [];
    const stop = onQuitFlush(async () => {
      order.push('flushed');
    });
    bridge().invoke.mockImplementation(async (cmd) => {
      order.push(cmd);
      return cmd === 'get_database_state' ? { repairing: false, damaged: false } : null;
    });
    render(<DatabaseNotice />);
    await waitFor(() => expect(commandNames(bridge())).toContain('get_database_state'));
    expect(screen.queryByTestId('database-damaged')).toBeNull();
    act(() => bridge().deliver('database:damaged', null));
    const dialog = await screen.findByTestId('database-damaged');
    expect(dialog.textContent).toContain(`${DAMAGE_FOUND_TEXT}.`);
    fireEvent.click(screen.getByRole('button', { name: 'Restart' }));
    await waitFor(() => expect(order).toContain('restart_app'));
    expect(order.indexOf('flushed')).toBeLessThan(order.indexOf('restart_app'));
    stop();
  });

  it("says in the back end's words what changes the disk failed to save risk, and OK closes it", async () => {
    answerCommands(bridge(), { get_database_state: { repairing: false, damaged: false } });
    render(<DatabaseNotice />);
    await waitFor(() => expect(commandNames(bridge())).toContain('get_database_state'));
    expect(screen.queryByTestId('database-flush-failed')).toBeNull();
    const words = 'Quillo made your change, but the disk reported a failure while saving it.';
    act(() => bridge().deliver('database:flush_failed', words));
    const dialog = await screen.findByTestId('database-flush-failed');
    expect(screen.getByRole('alertdialog', { name: 'The disk reported a failure' })).toBe(dialog);
    expect(dialog.textContent).toContain(words);
    fireEvent.click(screen.getByRole('button', { name: 'OK' }));
    await waitFor(() => expect(screen.queryByTestId('database-flush-failed')).toBeNull());
    expect(screen.queryByTestId('database-damaged')).toBeNull();
  });

  it('Later closes the notice', async () => {
    answerCommands(bridge(), { get_database_state: { repairing: false, damaged: true } });
    render(<DatabaseNotice />);
    await screen.findByTestId('database-damaged');
    fireEvent.click(screen.getByRole('button', { name: 'Later' }));
    await waitFor(() => expect(screen.queryByTestId('database-damaged')).toBeNull());
    expect(callsOf(bridge(), 'restart_app')).toHaveLength(0);
  });
});
