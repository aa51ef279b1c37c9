import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { callsOf } from '../test/commands';
import { flush, installFakeBridge, removeBridge, type FakeBridge } from '../test/fakeBridge';
import { ignored, ignoreFailure } from './ignored';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => removeBridge());

describe('ignored failures', () => {
  it('each leaves one warning in the log naming its scope, why it is let go and the failure', async () => {
    await Promise.reject(new Error('gone')).catch(ignored('notes', 'the list stays as it was'));
    ignoreFailure('habits', 'the grid stays as it was', { kind: 'io', message: 'disk' });
    await flush();
    const logged = callsOf(bridge, 'log_frontend');
    expect(logged.map(({ scope, level, message }) => [scope, level, message])).toEqual([
      ['notes', 'warn', 'ignored: the list stays as it was'],
      ['habits', 'warn', 'ignored: the grid stays as it was'],
    ]);
    expect(JSON.parse(logged[0].data as string)).toMatchObject({ name: 'Error', message: 'gone' });
    expect(JSON.parse(logged[1].data as string)).toEqual({ kind: 'io', message: 'disk' });
  });

  it('a failure to send the log line itself stays quiet', async () => {
    bridge.invoke.mockImplementation(() => Promise.reject(new Error('no back end')));
    ignoreFailure('notes', 'nothing', new Error('x'));
    await flush();
    expect(callsOf(bridge, 'log_frontend')).toHaveLength(1);
  });
});
