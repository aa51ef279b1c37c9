import { describe, expect, it } from 'vitest';
import { ListFreshness } from './listFreshness';

/** A freshness record on a clock the test moves. */
function setup() {
  const clock = { at: 1_000_000, day: '2026-03-02' };
  const fresh = new ListFreshness<string>({ now: () => clock.at, today: () => clock.day });
  return { clock, fresh };
}

describe('list freshness', () => {
  it('an answer asked for before the one shown is dropped; a patch drops every answer on its way', () => {
    const { fresh } = setup();
    const older = fresh.askList();
    const newer = fresh.askList();
    expect(fresh.newestList(newer)).toBe(true);
    expect(fresh.newestList(older)).toBe(false);
    const during = fresh.askList();
    // Three reads asked, two answered: the third is on its way when a row is patched.
    fresh.listAnswered();
    fresh.listAnswered();
    expect(fresh.patched()).toBe(true);
    expect(fresh.newestList(during)).toBe(false);
    fresh.listAnswered();
    expect(fresh.patched()).toBe(false);
  });

  it.each([
    ['taken at once', () => undefined, ['a']],
    ['a change since it was asked for', (f: ListFreshness<string>) => f.changed(), null],
    ['a change of the page’s own since', (f: ListFreshness<string>) => void f.ownChangeSent(), null],
    ['a row patched since', (f: ListFreshness<string>) => void f.patched(), null],
  ])('a list read ahead serves its screen when %s', (_name, meanwhile, expected) => {
    const { fresh } = setup();
    const asked = fresh.askedNow();
    meanwhile(fresh);
    fresh.keepAhead('k', ['a'], asked);
    expect(fresh.takeAhead('other')).toBeNull();
    expect(fresh.takeAhead('k')).toEqual(expected);
  });

  it('a list read ahead on another day, or kept past its time, serves no screen', () => {
    const { clock, fresh } = setup();
    fresh.keepAhead('k', ['a'], fresh.askedNow());
    clock.day = '2026-03-03';
    expect(fresh.takeAhead('k')).toBeNull();
    fresh.keepAhead('k', ['a'], fresh.askedNow());
    clock.at += 30_000;
    expect(fresh.takeAhead('k')).toBeNull();
  });

  it('a list just loaded is fresh for its own key for two seconds', () => {
    const { clock, fresh } = setup();
    fresh.loaded('k');
    expect(fresh.justLoaded('k')).toBe(true);
    expect(fresh.justLoaded('other')).toBe(false);
    clock.at += 1999;
    expect(fresh.justLoaded('k')).toBe(true);
    clock.at += 1;
    expect(fresh.justLoaded('k')).toBe(false);
  });

  it('an own change is matched by its event once, unless it was refused or its event came too late', () => {
    const { clock, fresh } = setup();
    fresh.ownChangeSent();
    expect(fresh.ownChangeEvent()).toBe(true);
    expect(fresh.ownChangeEvent()).toBe(false);
    fresh.ownChangeRefused(fresh.ownChangeSent());
    expect(fresh.ownChangeEvent()).toBe(false);
    fresh.ownChangeSent();
    clock.at += 5001;
    expect(fresh.ownChangeEvent()).toBe(false);
  });

  it('counts take tickets of their own, and a reset forgets every record', () => {
    const { fresh } = setup();
    const list = fresh.askList();
    const older = fresh.askCounts();
    const newer = fresh.askCounts();
    expect(fresh.newestCounts(newer)).toBe(true);
    expect(fresh.newestCounts(older)).toBe(false);
    fresh.changed();
    fresh.loaded('k');
    fresh.keepAhead('k', ['a'], fresh.askedNow());
    fresh.filterLoading = { key: 'k', done: Promise.resolve() };
    fresh.reset();
    expect(fresh).toMatchObject({ changes: 0, listsRunning: 0, filterLoading: null, lastLoad: null });
    expect(fresh.takeAhead('k')).toBeNull();
    expect(fresh.newestList(list)).toBe(true);
    expect(fresh.askList()).toBe(1);
  });
});
