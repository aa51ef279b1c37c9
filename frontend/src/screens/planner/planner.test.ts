import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { task } from '../../test/fixtures';
import {
  pruneStoredTimeBlocks,
  readTimeBlocks,
  setTimeBlock,
  timeBlockKey,
  TIME_BLOCKS_EVENT,
  TIME_BLOCKS_KEY,
} from '../../stores/timeBlocksStore';
import { HOURS, placementPatch, plannerSlots, unblockedTasks } from './plannerModel';

// Wednesday 11 March 2026; its week starts on Monday the 9th.
const NOW = new Date(2026, 2, 11, 10, 0);

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe('slot keys', () => {
  test.each<[Date, number, string]>([
    [new Date(2026, 2, 9), 7, '2026-03-09_07'],
    [new Date(2026, 2, 9, 23, 59), 21, '2026-03-09_21'],
    [new Date(2026, 11, 31), 0, '2026-12-31_00'],
  ])('%s at %i', (date, hour, key) => {
    expect(timeBlockKey(date, hour)).toBe(key);
  });

  test('the grid shows hours 7 to 21', () => {
    expect(HOURS[0]).toBe(7);
    expect(HOURS[HOURS.length - 1]).toBe(21);
    expect(HOURS).toHaveLength(15);
  });
});

describe('the time-block store', () => {
  test('a task sits in one slot and a slot holds one task', () => {
    const changed = vi.fn();
    window.addEventListener(TIME_BLOCKS_EVENT, changed);
    setTimeBlock('2026-03-09_09', 'a', NOW);
    setTimeBlock('2026-03-10_14', 'a', NOW);
    expect(readTimeBlocks()).toEqual({ '2026-03-10_14': 'a' });
    setTimeBlock('2026-03-10_14', 'b', NOW);
    expect(readTimeBlocks()).toEqual({ '2026-03-10_14': 'b' });
    setTimeBlock('2026-03-10_14', null, NOW);
    expect(readTimeBlocks()).toEqual({});
    expect(changed).toHaveBeenCalledTimes(4);
    window.removeEventListener(TIME_BLOCKS_EVENT, changed);
  });

  test('unreadable storage reads as empty and is overwritten by the next placement', () => {
    localStorage.setItem(TIME_BLOCKS_KEY, '{not json');
    expect(readTimeBlocks()).toEqual({});
    localStorage.setItem(TIME_BLOCKS_KEY, '["a"]');
    expect(readTimeBlocks()).toEqual({});
    setTimeBlock('2026-03-09_08', 'a', NOW);
    expect(JSON.parse(localStorage.getItem(TIME_BLOCKS_KEY)!)).toEqual({ '2026-03-09_08': 'a' });
  });

  test('blocks older than eight weeks go; newer ones, odd keys and hours outside the grid stay', () => {
    localStorage.setItem(
      TIME_BLOCKS_KEY,
      JSON.stringify({ '2026-01-11_09': 'old', '2026-01-12_09': 'kept', '2026-03-12_23': 'night', other: 'x' }),
    );
    pruneStoredTimeBlocks(NOW);
    expect(readTimeBlocks()).toEqual({ '2026-01-12_09': 'kept', '2026-03-12_23': 'night', other: 'x' });
  });

  test('nothing is written when nothing is old', () => {
    setTimeBlock('2026-03-09_08', 'a', NOW);
    const write = vi.spyOn(Storage.prototype, 'setItem');
    pruneStoredTimeBlocks(NOW);
    expect(write).not.toHaveBeenCalled();
  });

  test('a failing write is ignored', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('full');
    });
    expect(() => setTimeBlock('2026-03-09_08', 'a', NOW)).not.toThrow();
  });
});

describe('placing a task', () => {
  test.each<[string, Parameters<typeof task>[2] | null, object]>([
    ['on another day with an estimate', { scheduled_for_date: '2026-03-12', estimated_minutes: 25 }, { scheduled_for_date: '2026-03-10' }],
    ['already that day without an estimate', { scheduled_for_date: '2026-03-10', estimated_minutes: null }, { estimated_minutes: 60 }],
    ['with an estimate of 0', { scheduled_for_date: '2026-03-10', estimated_minutes: 0 }, { estimated_minutes: 60 }],
    ['already in place', { scheduled_for_date: '2026-03-10', estimated_minutes: 30 }, {}],
    ['not among the open tasks', null, { scheduled_for_date: '2026-03-10', estimated_minutes: 60 }],
  ])('%s', (_name, extra, patch) => {
    expect(placementPatch(extra ? task('t', 't', extra) : undefined, '2026-03-10_09')).toEqual(patch);
  });

  test('blocked tasks leave the side list; a block of a task no longer open draws nothing', () => {
    const open = [task('a'), task('b'), task('c')];
    const blocks = { '2026-03-09_09': 'b', '2026-03-10_10': 'done-task' };
    expect(unblockedTasks(open, blocks).map((t) => t.id)).toEqual(['a', 'c']);
    const slots = plannerSlots(new Date(2026, 2, 9), blocks, new Map(open.map((t) => [t.id, t])));
    expect(slots[2][0]).toMatchObject({ key: '2026-03-09_09', task: { id: 'b' } });
    expect(slots[3][1]).toMatchObject({ key: '2026-03-10_10', task: undefined });
  });
});
