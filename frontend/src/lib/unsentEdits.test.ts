import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { answerCommands, callsOf } from '../test/commands';
import { installFakeBridge, removeBridge, type FakeBridge } from '../test/fakeBridge';
import { keepUnsent, sendUnsent, unsentQuickAdd } from './unsentEdits';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => {
  removeBridge();
  localStorage.clear();
});

const kept = () => Object.keys(JSON.parse(localStorage.getItem('unsent.edits') ?? '{}'));

describe('edits a page left unsent', () => {
  it.each([
    ['saved', null, []],
    ['refused (the note is gone)', { kind: 'not_found', message: 'not found' }, []],
    ['not sent (the back end is busy)', { kind: 'db', message: 'database is locked' }, ['note:n']],
  ])('are sent at the next start and forgotten once %s', async (_, failure, left) => {
    answerCommands(bridge, { update_note: failure ? () => Promise.reject(failure) : { id: 'n' }, update_task: { id: 't' } });
    keepUnsent({ kind: 'note', id: 'n', title: 'T', content: 'typed' });
    keepUnsent({ kind: 'task', id: 't', patch: { title: 'Renamed' } });
    keepUnsent({ kind: 'quick_add', text: 'Call Bob' });
    await sendUnsent();
    expect(callsOf(bridge, 'update_note')).toEqual([{ id: 'n', patch: { title: 'T', content: 'typed' } }]);
    expect(callsOf(bridge, 'update_task')).toEqual([{ id: 't', patch: { title: 'Renamed' } }]);
    // The quick capture line waits for its dialog.
    expect(kept()).toEqual([...left, 'quick_add']);
    expect(unsentQuickAdd()).toBe('Call Bob');
  });

  it('reads a damaged record as nothing kept', async () => {
    localStorage.setItem('unsent.edits', '{not json');
    await sendUnsent();
    expect(bridge.invoke).not.toHaveBeenCalled();
    expect(unsentQuickAdd()).toBe('');
  });
});
