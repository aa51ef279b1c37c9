import { localDay } from '../../lib/dates';
import { longDay } from '../../lib/localDates';

export type TemplateKey = 'blank' | 'daily_journal' | 'meeting' | 'project_brief' | 'weekly_review';

export interface NoteTemplate {
  key: TemplateKey;
  label: string;
  build: (now: Date) => { title: string; content: string };
}

const longDate = (now: Date) => longDay(now);

/** Days 1-7 are week 1, 8-14 week 2, ..., 29-31 week 5. */
export const weekOfMonth = (now: Date) => Math.ceil(now.getDate() / 7);

export const JOURNAL_TITLE_PREFIX = 'Journal · ';

export const NOTE_TEMPLATES: readonly NoteTemplate[] = [
  { key: 'blank', label: 'Blank', build: () => ({ title: '', content: '' }) },
  {
    key: 'daily_journal',
    label: 'Daily journal',
    build: (now) => ({
      title: `${JOURNAL_TITLE_PREFIX}${localDay(now)}`,
      content: `# ${longDate(now)}\n\n## What I'm doing\n\n## What went well\n\n## What's stuck\n\n## Notes\n\n`,
    }),
  },
  {
    key: 'meeting',
    label: 'Meeting notes',
    build: (now) => ({
      title: 'Meeting notes',
      content: `# Meeting\n\n**Date:** ${localDay(now)}\n**Attendees:** \n\n## Agenda\n- \n\n## Discussion\n\n\n## Action items\n- [ ] \n`,
    }),
  },
  {
    key: 'project_brief',
    label: 'Project brief',
    build: () => ({
      title: 'Project brief',
      content:
        '# Project Brief\n\n## Problem\n\n## Goal\n\n## Stakeholders\n\n## Constraints\n\n## Milestones\n- [ ] \n\n## Open questions\n- \n',
    }),
  },
  {
    key: 'weekly_review',
    label: 'Weekly review',
    build: (now) => ({
      title: `Weekly review · Wk ${weekOfMonth(now)}`,
      content: "# Weekly review\n\n## Wins\n\n## Misses\n\n## Lessons\n\n## Next week's priorities\n- [ ] \n- [ ] \n- [ ] \n",
    }),
  },
];

export function templateOf(key: TemplateKey): NoteTemplate {
  return NOTE_TEMPLATES.find((t) => t.key === key) ?? NOTE_TEMPLATES[0];
}

/**
 * Puts the previous journal's open items into a new journal: a "Carried over" block right after
 * the first blank line (below the date heading), or first when there is none.
 */
export function mergeCarryOver(content: string, items: readonly string[]): string {
  if (items.length === 0) return content;
  const block = `## Carried over\n${items.map((i) => `- [ ] ${i}`).join('\n')}\n\n`;
  const at = content.indexOf('\n\n', 1);
  if (at < 0) return block + content;
  return content.slice(0, at + 2) + block + content.slice(at + 2);
}
