import { act, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useBurstStore } from '../../stores/burstStore';
import { pushToast, useToastStore } from '../../stores/toastStore';
import { Overlays } from './Overlays';

afterEach(() => {
  useToastStore.setState({ toasts: [] });
  useBurstStore.setState({ visible: false });
});

describe('the layers above the screens', () => {
  it('show a toast and the completion check pushed before their code was warmed', async () => {
    render(<Overlays />);
    expect(screen.queryByTestId('toast')).toBeNull();
    // The toast's lifetime is held: on a busy machine the layer's code can take longer to load
    // than a toast lives, and the toast would be gone before it could be seen.
    vi.useFakeTimers();
    try {
      act(() => pushToast('Saved', 'The task is in'));
    } finally {
      vi.useRealTimers();
    }
    expect(await screen.findByText('Saved')).toBeTruthy();
    act(() => useBurstStore.setState({ visible: true }));
    expect(await screen.findByTestId('completion-burst')).toBeTruthy();
  });
});
