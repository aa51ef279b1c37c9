import { useEffect, useState } from 'react';
import { api } from '../api/client';
import { createLogger } from '../api/logger';
import { localDay } from '../lib/dates';
import { ignoreFailure } from '../api/ignored';

// Device-local links from habits to task-title patterns: completing a matching task checks
// the habit in for today.

export const HABIT_LINKS_KEY = 'habit.task_patterns.v1';
export const HABIT_LINKS_EVENT = 'habit-links-changed';

const log = createLogger('habit-task-link');

type Links = Record<string, string[]>;

function readLinks(): Links {
  try {
    const raw = window.localStorage.getItem(HABIT_LINKS_KEY);
    if (!raw) return {};
    const parsed: unknown = JSON.parse(raw);
    if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) return {};
    const links: Links = {};
    for (const [habitId, patterns] of Object.entries(parsed)) {
      if (Array.isArray(patterns)) links[habitId] = patterns.filter((p): p is string => typeof p === 'string');
    }
    return links;
  } catch {
    return {};
  }
}

export function getHabitPatterns(habitId: string): string[] {
  return readLinks()[habitId] ?? [];
}

export function setHabitPatterns(habitId: string, patterns: string[]): void {
  const links = readLinks();
  if (patterns.length === 0) delete links[habitId];
  else links[habitId] = patterns;
  try {
    window.localStorage.setItem(HABIT_LINKS_KEY, JSON.stringify(links));
  } catch (e) {
    ignoreFailure('habit-task-link', 'a failed write is ignored; readers still hear the change', e);
  }
  window.dispatchEvent(new Event(HABIT_LINKS_EVENT));
}

export function useHabitPatterns(habitId: string): string[] {
  const [patterns, setPatterns] = useState(() => getHabitPatterns(habitId));
  useEffect(() => {
    const reread = () => setPatterns(getHabitPatterns(habitId));
    reread();
    window.addEventListener(HABIT_LINKS_EVENT, reread);
    return () => window.removeEventListener(HABIT_LINKS_EVENT, reread);
  }, [habitId]);
  return patterns;
}

/** Checks in, for today, every habit one of whose patterns the task title contains. */
export async function autoCheckinHabits(taskTitle: string): Promise<void> {
  const title = taskTitle.toLowerCase();
  const today = localDay();
  for (const [habitId, patterns] of Object.entries(readLinks())) {
    if (!patterns.some((p) => p !== '' && title.includes(p.toLowerCase()))) continue;
    try {
      await api.checkinHabit(habitId, today);
      log.info('auto-checkin', { habitId, taskTitle });
    } catch (e) {
      log.warn('auto-checkin failed', { habitId, e });
    }
  }
}
