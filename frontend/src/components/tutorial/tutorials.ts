import { ignoreFailure } from '../../api/ignored';
export interface TutorialStep {
  title: string;
  body: string;
}

export interface Tutorial {
  key: string;
  label: string;
  steps: TutorialStep[];
}

const tutorial = (key: string, label: string, steps: Array<[string, string]>): Tutorial => ({
  key,
  label,
  steps: steps.map(([title, body]) => ({ title, body })),
});

/** The short guided tours of the screens, by key. */
export const TUTORIALS: Record<string, Tutorial> = {
  today: tutorial('today', 'Today', [
    [
      'Today, at a glance',
      'Today shows every task scheduled for today across all projects. It is the place you start your day from - pin the ones that matter, snooze the rest.',
    ],
    [
      'Start a Jolt',
      'Click the lightning button to start a focus session on the first task. Set an estimate on the task first - Jolt counts down from that estimate and completes the task when it hits zero.',
    ],
    [
      'AI helpers',
      'Use "What\'s next?" to get a recommendation for which task to do now. "Prioritize" reorders today\'s list across projects based on priority and deadlines.',
    ],
    [
      'Lock the plan',
      'Once you have decided on your day, click "Lock plan". New tasks land tomorrow instead of cluttering today - keeping you focused on what you committed to.',
    ],
    ['Quick keys', 'Hover any task and press T to jolt, S to snooze, D to duplicate, P to pin, Backspace to delete. Try it.'],
  ]),
  notes: tutorial('notes', 'Notes', [
    [
      'Free-form notes',
      'Notes are markdown documents. Auto-saved as you type. Use them for meeting notes, journals, references, or anywhere a task feels too rigid.',
    ],
    [
      'Folders & icons',
      'Add an icon to any note for quick visual recognition. Group notes into folders from the editor header - folders are listed in the sidebar so you can filter.',
    ],
    ['Tags & search', 'Use #tag syntax inside the note to tag it. Filter the sidebar by tag, or use the search input to match titles and content.'],
    [
      'Linked thinking',
      'Wrap text in [[double brackets]] to link to another note. Click the graph icon to see how your notes connect; backlinks appear below the editor.',
    ],
    [
      'Templates & AI',
      'Click "New note ▾" for templates (journal, meeting, weekly review). Use the sparkle button to extract checklist items into tasks.',
    ],
  ]),
  recurring: tutorial('recurring', 'Recurring rules', [
    ['What recurring does', 'A recurring rule spawns a new task automatically on a schedule - every day, certain weekdays, or specific monthly days.'],
    [
      'Template title',
      'The title you type here is the title every spawned task will get. Keep it generic ("Daily standup", "Pay invoices") since the same title repeats.',
    ],
    [
      'Pick the cadence',
      "Daily fires every day. Weekly lets you pick specific days. Monthly fires on a specific day-of-month. Optional time of day is metadata only - it doesn't schedule notifications.",
    ],
    [
      'Pause & resume',
      'Tap the power icon to disable a rule without losing it. Already-spawned tasks stay; future spawns are paused until you re-enable.',
    ],
  ]),
  reports: tutorial('reports', 'Reports', [
    [
      'Three sub-views',
      'Stats shows aggregate numbers. Daily review is for the end of today. Weekly review is for end-of-week reflection. Pick the tab that matches your moment.',
    ],
    [
      'AI digest',
      'Inside the Weekly tab, click "Generate digest" - the AI summarizes your week into three paragraphs: a win, a pattern, a suggestion. Uses whichever AI provider you configured.',
    ],
    [
      'Carryovers',
      "Carryovers are tasks scheduled for yesterday that weren't done. Hover any of them to reschedule to today with one click - cleaner than the bulk Today list.",
    ],
  ]),
  planner: tutorial('planner', 'Week planner', [
    [
      'Block your week',
      'The grid is your week split into hourly slots. Drag any task from the sidebar onto an hour to time-block it - the task becomes a colored card sitting at that time.',
    ],
    ['Click a slot, pick a task', "Don't want to drag? Click an empty slot and pick from the task list. Hover a blocked card to remove or Jolt it."],
    [
      'Stored locally',
      "Time blocks are saved on this device only - they're a plan, not a hard schedule. Stop the timer manually when you're done.",
    ],
  ]),
  habits: tutorial('habits', 'Habits', [
    [
      'Habits vs tasks',
      'Tasks are one-off things you want to finish. Habits are repeating behaviors you want to track over time - drink water, journal, walk. Check them off daily.',
    ],
    ['Streaks', "Each daily check builds a streak. Missing a day breaks the streak - that's the point. The friction is the feature."],
  ]),
  settings: tutorial('settings', 'Settings', [
    [
      'Pick a category',
      'The left sidebar groups settings into categories. Each pane shows just the controls relevant to that area - less scrolling, easier to find things.',
    ],
    ['Theme & shortcuts', 'Appearance lets you pick palette presets and a custom accent. Shortcuts lets you rebind the capture hotkey.'],
  ]),
};

export const TUTORIAL_SEEN_KEY = 'tutorial.seen.v1';

function readSeen(): Record<string, unknown> {
  try {
    const parsed: unknown = JSON.parse(window.localStorage.getItem(TUTORIAL_SEEN_KEY) ?? '{}');
    return parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

export function isTutorialSeen(key: string): boolean {
  return readSeen()[key] === true;
}

export function markTutorialSeen(key: string): void {
  try {
    window.localStorage.setItem(TUTORIAL_SEEN_KEY, JSON.stringify({ ...readSeen(), [key]: true }));
    window.dispatchEvent(new CustomEvent(TUTORIAL_SEEN_KEY));
  } catch (e) {
    ignoreFailure('tutorial', 'a refused write only means the tour shows again next time', e);
  }
}
