import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import { Suspense } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { preloadable } from './preloadable';

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;
afterEach(cleanup);

const Hello = ({ name }: { name: string }) => <p>hello {name}</p>;

function drawn(Component: React.ComponentType<{ name: string }>) {
  return render(
    <Suspense fallback={<p>waiting</p>}>
      <Component name="you" />
    </Suspense>,
  );
}

describe('preloadable', () => {
  it('draws a preloaded component at once, without a fallback, and fetches its code once', async () => {
    const load = vi.fn(async () => Hello);
    const { Component, preload } = preloadable(load);
    await preload();
    await preload();
    act(() => void drawn(Component));
    expect(screen.getByText('hello you')).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('fetches on the first draw when not preloaded', async () => {
    const { Component } = preloadable(async () => Hello);
    act(() => void drawn(Component));
    expect(screen.getByText('waiting')).toBeTruthy();
    await waitFor(() => expect(screen.getByText('hello you')).toBeTruthy());
  });

  it('a failed preload leaves the draw to fetch again', async () => {
    const load = vi.fn<() => Promise<typeof Hello>>().mockRejectedValueOnce(new Error('gone')).mockResolvedValue(Hello);
    const { Component, preload } = preloadable(load);
    await expect(preload()).rejects.toThrow('gone');
    act(() => void drawn(Component));
    await waitFor(() => expect(screen.getByText('hello you')).toBeTruthy());
    expect(load).toHaveBeenCalledTimes(2);
  });
});
