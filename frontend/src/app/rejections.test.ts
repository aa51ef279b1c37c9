import { describe, expect, it } from 'vitest';
import { installRejectionFilter, isStaleListenerRejection } from './rejections';

describe('stale listener rejections', () => {
  it.each([
    [new TypeError("undefined is not an object (evaluating 'listeners[eventId].handlerId')"), true],
    ["can't access listeners[eventId].handlerId", true],
    [{ message: 'x listeners[eventId].handlerId y' }, true],
    [new Error('network down'), false],
    [{ kind: 'db', message: 'database error: locked' }, false],
    [null, false],
    [undefined, false],
  ])('%o → %s', (reason, stale) => {
    expect(isStaleListenerRejection(reason)).toBe(stale);
  });

  it('cancels only the stale-listener report', () => {
    const target = new EventTarget() as unknown as Window;
    installRejectionFilter(target);
    const fire = (reason: unknown) => {
      const event = new Event('unhandledrejection', { cancelable: true });
      Object.assign(event, { reason });
      target.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(fire(new Error('listeners[eventId].handlerId'))).toBe(true);
    expect(fire(new Error('boom'))).toBe(false);
  });
});
