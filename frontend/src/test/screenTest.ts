import { cleanup } from '@testing-library/react';
import { afterEach, beforeEach, vi } from 'vitest';
import { useProjectsStore } from '../stores/projectsStore';
import { useTasksStore } from '../stores/tasksStore';
import { useToastStore } from '../stores/toastStore';
import { installFakeBridge, removeBridge, type FakeBridge } from './fakeBridge';

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}

/**
 * A screen test's surroundings, set up before each test and taken down after: a fake bridge, the
 * clock fixed at `now` (only Date: timers stay real), and the shared stores and local storage as
 * they were. Answers a getter for the test's bridge.
 */
export function screenTest(now: Date): () => FakeBridge {
  globalThis.IS_REACT_ACT_ENVIRONMENT = true;
  const initial = [useProjectsStore.getState(), useTasksStore.getState()] as const;
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = installFakeBridge();
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(now);
  });
  afterEach(() => {
    cleanup();
    removeBridge();
    localStorage.clear();
    vi.useRealTimers();
    useProjectsStore.setState(initial[0], true);
    useTasksStore.setState(initial[1], true);
    useToastStore.setState({ toasts: [] });
  });
  return () => bridge;
}
