import { act, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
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
    act(() => pushToast('Saved', 'The task is in'));
    expect(await screen.findByText('Saved')).toBeTruthy();
    act(() => useBurstStore.setState({ visible: true }));
    expect(await screen.findByTestId('completion-burst')).toBeTruthy();
  });
});
