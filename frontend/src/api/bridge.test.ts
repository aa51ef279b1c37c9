import { afterEach, describe, expect, it } from 'vitest';
import { BRIDGE_MISSING, errorMessage, invokeRaw, normalizeIpcError } from './bridge';
import { installFakeBridge, removeBridge } from '../test/fakeBridge';

afterEach(removeBridge);

describe('normalizeIpcError', () => {
  it.each([
    ['a refusal text stays text', 'Command nope not found', 'Command nope not found'],
    ['an error record keeps kind and message', { kind: 'not_found', message: 'not found', extra: 1 }, { kind: 'not_found', message: 'not found' }],
    ['a script error becomes its message', new TypeError('postMessage failed'), 'postMessage failed'],
    ['an object with only a message becomes the message', { message: 'boom' }, 'boom'],
    ['a record with a non-text kind is not a record', { kind: 3, message: 'x' }, 'x'],
    ['another object becomes its JSON', { code: 7 }, '{"code":7}'],
    ['nothing at all gets a generic text', undefined, 'IPC call failed'],
    ['a number becomes text', 42, '42'],
  ])('%s', (_name, reason, expected) => {
    expect(normalizeIpcError(reason)).toEqual(expected);
  });

  it.each([
    ['the kind is not shown', { kind: 'keychain', message: 'keychain: Incorrect PIN' }, 'Incorrect PIN'],
    ['a reason is shown alone', { kind: 'bad_input', message: 'bad input: end before start' }, 'end before start'],
    ['a text without a cause stays whole', { kind: 'not_found', message: 'not found' }, 'not found'],
    ["another kind's prefix stays", { kind: 'db', message: 'network: refused' }, 'network: refused'],
    ['a prefix and nothing after it stays', { kind: 'io', message: 'io: ' }, 'io: '],
    ['a refusal text is shown as it is', 'Command list_tasks not allowed by ACL', 'Command list_tasks not allowed by ACL'],
  ])('errorMessage: %s', (_name, reason, expected) => {
    expect(errorMessage(reason)).toBe(expected);
  });
});

describe('invokeRaw', () => {
  it('sends an empty object when no arguments are given and resolves with the value unchanged', async () => {
    const bridge = installFakeBridge();
    const value = [{ id: 'a' }];
    bridge.invoke.mockResolvedValue(value);
    await expect(invokeRaw('list_saved_views')).resolves.toBe(value);
    expect(bridge.invoke).toHaveBeenCalledWith('list_saved_views', {});
  });

  it.each([
    ['a record', { kind: 'db', message: 'database error: locked' }, { kind: 'db', message: 'database error: locked' }],
    ['a text', 'invalid args `id` for command `delete_task`: missing', 'invalid args `id` for command `delete_task`: missing'],
    ['an Error', new Error('handler vanished'), 'handler vanished'],
  ])('rejects with %s in its normal form', async (_name, reason, expected) => {
    const bridge = installFakeBridge();
    bridge.invoke.mockRejectedValue(reason);
    await expect(invokeRaw('delete_task', { id: 'x' })).rejects.toEqual(expected);
  });

  it('turns a throwing bridge into a rejection', async () => {
    const bridge = installFakeBridge();
    bridge.invoke.mockImplementation(() => {
      throw new Error('not ready');
    });
    await expect(invokeRaw('get_settings')).rejects.toBe('not ready');
  });

  it('rejects with a text when the page runs without the bridge', async () => {
    await expect(invokeRaw('get_settings')).rejects.toBe(BRIDGE_MISSING);
  });
});
