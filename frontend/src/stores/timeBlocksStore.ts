import { addDays, format, startOfWeek } from 'date-fns';
import { useEffect, useState } from 'react';
import { parseDay } from '../lib/dates';
import { ignoreFailure } from '../api/ignored';

// Time blocks: which task is planned for which hour, kept on this device only (local storage),
// as slot key → task id. A slot holds one task and a task sits in one slot. Every write tells
// every open planner (and the triage queue) through a window event.

export const TIME_BLOCKS_KEY = 'time_blocks.v1';
export const TIME_BLOCKS_EVENT = 'time-blocks-changed';
/** Blocks of weeks this far back are dropped, so the stored map does not grow forever. */
export const KEPT_WEEKS = 8;

export type TimeBlocks = Record<string, string>;

const two = (n: number) => String(n).padStart(2, '0');

/** "2026-03-09_07" for 07:00 on 9 March 2026. */
export function timeBlockKey(date: Date, hour: number): string {
  return `${format(date, 'yyyy-MM-dd')}_${two(hour)}`;
}

/** The day part of a slot key. */
export const slotDate = (key: string) => key.split('_')[0];

/** The stored map; anything unreadable reads as empty. */
export function readTimeBlocks(): TimeBlocks {
  let text: string | null = null;
  try {
    text = window.localStorage.getItem(TIME_BLOCKS_KEY);
  } catch {
    return {};
  }
  if (!text) return {};
  try {
    const parsed: unknown = JSON.parse(text);
    if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) return {};
    const out: TimeBlocks = {};
    for (const [k, v] of Object.entries(parsed as Record<string, unknown>)) if (typeof v === 'string') out[k] = v;
    return out;
  } catch {
    return {};
  }
}

function write(blocks: TimeBlocks): void {
  try {
    window.localStorage.setItem(TIME_BLOCKS_KEY, JSON.stringify(blocks));
  } catch (e) {
    ignoreFailure('planner', 'a full or refused storage keeps what it had', e);
  }
  window.dispatchEvent(new Event(TIME_BLOCKS_EVENT));
}

/** The map without blocks older than the kept weeks (counted from this week's Monday). */
export function pruneTimeBlocks(blocks: TimeBlocks, now: Date = new Date()): TimeBlocks {
  const cutoff = addDays(startOfWeek(now, { weekStartsOn: 1 }), -7 * KEPT_WEEKS);
  let pruned = false;
  const out: TimeBlocks = {};
  for (const [k, v] of Object.entries(blocks)) {
    const day = parseDay(slotDate(k));
    if (day && day < cutoff) pruned = true;
    else out[k] = v;
  }
  return pruned ? out : blocks;
}

/** The map with `taskId` in the slot (moved out of any other), or the slot emptied for null. */
export function withTimeBlock(blocks: TimeBlocks, key: string, taskId: string | null): TimeBlocks {
  const out: TimeBlocks = {};
  for (const [k, v] of Object.entries(blocks)) {
    if (k === key || (taskId !== null && v === taskId)) continue;
    out[k] = v;
  }
  if (taskId !== null) out[key] = taskId;
  return out;
}

export function setTimeBlock(key: string, taskId: string | null, now: Date = new Date()): void {
  write(pruneTimeBlocks(withTimeBlock(readTimeBlocks(), key, taskId), now));
}

/** Drops old weeks from storage, writing only when something went. */
export function pruneStoredTimeBlocks(now: Date = new Date()): void {
  const blocks = readTimeBlocks();
  const pruned = pruneTimeBlocks(blocks, now);
  if (pruned !== blocks) write(pruned);
}

/** The current map, read again whenever any part of the page changes it. */
export function useTimeBlocks(): TimeBlocks {
  const [blocks, setBlocks] = useState<TimeBlocks>(readTimeBlocks);
  useEffect(() => {
    const reread = () => setBlocks(readTimeBlocks());
    window.addEventListener(TIME_BLOCKS_EVENT, reread);
    return () => window.removeEventListener(TIME_BLOCKS_EVENT, reread);
  }, []);
  return blocks;
}
