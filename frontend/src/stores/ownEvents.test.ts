import { describe, expect, it } from 'vitest';
import { OwnEvents } from './ownEvents';

describe('own events', () => {
  it('each event sent is matched once; a refused one and a late one are not', () => {
    let now = 1000;
    const own = new OwnEvents(100, () => now);
    own.sent();
    const refused = own.sent();
    own.refused(refused);
    expect(own.heard()).toBe(true);
    expect(own.heard()).toBe(false);
    own.sent();
    now += 101;
    expect(own.heard()).toBe(false);
    own.sent();
    own.reset();
    expect(own.heard()).toBe(false);
  });
});
