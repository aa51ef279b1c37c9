import { afterEach } from 'vitest';
import { taskListFreshness } from '../stores/tasksStore';
import { configure } from '@testing-library/react';

// A loaded two-core machine can take well over a second to type into a screen; the default
// wait of one second would fail for time, not for a fault.
configure({ asyncUtilTimeout: 10000 });

// The task lists' freshness records outlive a test's store state: every case starts without them.
afterEach(() => taskListFreshness.reset());
