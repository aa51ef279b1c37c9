import { afterAll, afterEach, expect } from 'vitest';
import { configure } from '@testing-library/react';
import { resetCompletionChimeForTests } from '../stores/chime';
import { resetNotificationPermissionForTests } from '../api/notify';
import { resetNewRowForTests } from '../components/ui/newRow';
import { resetIdleQueueForTests } from '../lib/idleQueue';
import { resetPageCalmForTests } from '../lib/pageCalm';
import { resetReleaseMemoryForTests } from '../lib/releaseMemory';
import { resetStartCountsForTests } from '../screens/dashboard/startCounts';
import { resetChatBookkeeping } from '../stores/chatStore';
import { resetHabitsStoreForTests } from '../stores/habitsStore';
import { resetNotesStoreForTests } from '../stores/notesStore';
import { resetProjectsStoreForTests } from '../stores/projectsStore';
import { resetSystemStatsForTests } from '../stores/systemStatsStore';
import { resetTasksStoreForTests } from '../stores/tasksStore';
import { resetTimerTracking } from '../stores/timerStore';
import { resetHintTooltipForTests } from '../windows/HintTooltip';
import { markRunning } from './runningFiles';

// The file this worker runs, kept outside it until the file is done (see runningFiles.ts).
afterAll(markRunning(expect.getState().testPath ?? 'a test file'));

// A loaded two-core machine can take well over a second to type into a screen; the default
// wait of one second would fail for time, not for a fault.
configure({ asyncUtilTimeout: 10000 });

// What the page's modules keep outside the stores outlives a test (times of the last input,
// scroll or navigation, pending timers, reads ahead, freshness records): every case starts
// without them, in whatever order the cases run. The files' own hooks (unmounting, real timers)
// run before this one.
afterEach(() => {
  resetTasksStoreForTests();
  resetNotesStoreForTests();
  resetProjectsStoreForTests();
  resetHabitsStoreForTests();
  resetChatBookkeeping();
  resetTimerTracking();
  resetSystemStatsForTests();
  resetNotificationPermissionForTests();
  resetCompletionChimeForTests();
  resetIdleQueueForTests();
  resetPageCalmForTests();
  resetReleaseMemoryForTests();
  resetStartCountsForTests();
  resetHintTooltipForTests();
  resetNewRowForTests();
});
