import { useEffect, useState } from 'react';

/** The week planner's hour slots on this device: slot key -> task id. */
export const TIME_BLOCKS_KEY = 'time_blocks.v1';
export const TIME_BLOCKS_EVENT = 'time-blocks-changed';

/** "{yyyy-MM-dd}_{HH}". */
export const timeBlockKey = (date: string, hour: number) => `${date}_${String(hour).padStart(2, '0')}`;

export function readTimeBlocks(): Record<string, string> {
  try {
    const v = JSON.parse(localStorage.getItem(TIME_BLOCKS_KEY) ?? '{}') as unknown;
    return v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, string>) : {};
  } catch {
    return {};
  }
}

/** Puts the task into the slot (out of any other slot first), or empties the slot with null. */
export function setTimeBlock(slot: string, taskId: string | null): void {
  const blocks = readTimeBlocks();
  if (taskId === null) {
    delete blocks[slot];
  } else {
    for (const [k, v] of Object.entries(blocks)) if (v === taskId) delete blocks[k];
    blocks[slot] = taskId;
  }
  try {
    localStorage.setItem(TIME_BLOCKS_KEY, JSON.stringify(blocks));
  } catch {
    // The plan stays as it was.
  }
  window.dispatchEvent(new Event(TIME_BLOCKS_EVENT));
}

export function useTimeBlocks(): Record<string, string> {
  const [blocks, setBlocks] = useState(readTimeBlocks);
  useEffect(() => {
    const reread = () => setBlocks(readTimeBlocks());
    window.addEventListener(TIME_BLOCKS_EVENT, reread);
    return () => window.removeEventListener(TIME_BLOCKS_EVENT, reread);
  }, []);
  return blocks;
}
