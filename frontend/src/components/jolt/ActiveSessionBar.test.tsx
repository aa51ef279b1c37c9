import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { CurrentSession } from '../../api/types';
import { task } from '../../test/fixtures';
import { ActiveSessionBar } from './ActiveSessionBar';

afterEach(cleanup);

const session = (paused: boolean, mode: CurrentSession['mode'] = 'count_up'): CurrentSession => ({
  task_id: 't',
  session_id: 's',
  mode,
  phase: 'focus',
  displayed_elapsed_seconds: 65,
  elapsed_seconds: 65,
  paused,
  phase_target_secs: 0,
});
const noop = () => {};

describe('the session bar', () => {
  it.each([
    [false, 'count_up', 'Jolt active', 'Pause'],
    [true, 'count_up', 'Jolt paused', 'Resume'],
    [true, 'pomodoro', 'Pomodoro paused', 'Resume'],
  ] as const)('paused %s in %s reads %s', (paused, mode, label, button) => {
    render(<ActiveSessionBar session={session(paused, mode)} tick={null} tasks={[task('t', 'Write')]} onPause={noop} onResume={noop} onStop={noop} />);
    expect(screen.getByText(label)).toBeTruthy();
    expect(screen.getByRole('button', { name: button })).toBeTruthy();
  });
});
