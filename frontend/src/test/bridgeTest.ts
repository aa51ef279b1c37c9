import { cleanup } from '@testing-library/react';
import { afterEach, beforeEach } from 'vitest';
import { installFakeBridge, removeBridge, type FakeBridge } from './fakeBridge';

/** A fake bridge installed before each test and taken down, with what was drawn, after it. Answers a getter for it. */
export function bridgeTest(): () => FakeBridge {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = installFakeBridge();
  });
  afterEach(() => {
    cleanup();
    removeBridge();
  });
  return () => bridge;
}
