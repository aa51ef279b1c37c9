// Text the user wrote takes its direction from itself, wherever the window shows it: every screen
// of the window (found from the list of screen kinds, not by hand) is drawn on data whose every
// text is Hebrew, and every piece of Hebrew on the page must sit in an element that takes its own
// direction (dir="auto", or a <bdi>) and isolates it from the app's words around it; an element
// that cuts the text with an ellipsis must be that element or inside it, so the cut falls at the
// text's own end. The app's own words are English: any Hebrew on the page is the user's.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { act, cleanup, render, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Habit, NoteSummary, Project, Task } from '../api/types';
import { requestNav, requestOpenProject, SCREEN_KINDS, type ScreenKind } from '../lib/nav';
import { useChatStore } from '../stores/chatStore';
import { useHabitsStore } from '../stores/habitsStore';
import { useNotesStore } from '../stores/notesStore';
import { useProjectsStore } from '../stores/projectsStore';
import { useSettingsStore } from '../stores/settingsStore';
import { useTasksStore } from '../stores/tasksStore';
import { useToastStore } from '../stores/toastStore';
import { answerCommands } from '../test/commands';
import { flush, installFakeBridge, removeBridge, type FakeBridge } from '../test/fakeBridge';
import { project, task } from '../test/fixtures';
import { stubLayout } from '../test/layout';
import { TUTORIAL_SEEN_KEY } from '../components/tutorial/tutorials';
import { lineDirection, MarkdownEditor } from '../components/markdown/MarkdownEditor';
import { NoteMarkdown } from '../components/markdown/NoteMarkdown';
import { MainApp } from './MainApp';

globalThis.IS_REACT_ACT_ENVIRONMENT = true;
stubLayout();

const HEBREW = /[\u0590-\u05FF]/;
const STRONG = /[A-Za-z\u00C0-\u024F\u0590-\u05FF\u0600-\u06FF]/;

let n = 0;
/** A user text: Hebrew, numbered, ending in digits and Latin letters as a real title may ("2L"). */
const he = (what: string) => `${what} ${++n} 2L`;

const TODAY = '2026-03-11';

function data() {
  n = 0;
  const projects: Project[] = [
    project('p', he('פרויקט'), { client_name: he('לקוח'), description: he('תיאור') }),
    // An override character in a name stays inside it (an isolate, like every user text).
    project('q', `\u202E${he('עבודה')}`),
  ];
  const tasks: Task[] = [
    task('a', he('משימה'), { project_id: 'p', scheduled_for_date: TODAY, notes: he('הערות'), estimated_minutes: 30 }),
    task('b', he('משימה'), { project_id: 'q', scheduled_for_date: TODAY, status: 'in_progress' }),
    task('c', he('משימה'), { project_id: 'p', scheduled_for_date: '2026-03-12' }),
  ];
  const habits: Habit[] = [
    { id: 'h', name: he('הרגל'), color: '#7C5CFF', frequency: 'daily', weekdays: null, active: 1, position: 0, created_at: '2026-01-01T00:00:00+00:00' },
  ];
  const notes: NoteSummary[] = [
    { id: 'n', project_id: 'p', title: he('פתק'), preview: '', created_at: '2026-03-01T00:00:00+00:00', updated_at: '2026-03-10T00:00:00+00:00', pinned: 0 },
  ];
  return {
    get_settings: { 'ai.provider': 'gemini' },
    get_window_mode: 'normal',
    list_projects: projects,
    list_tasks: tasks,
    list_tasks_page: tasks,
    count_children: [],
    count_tasks_by_project: [
      { project_id: 'p', count: 2 },
      { project_id: 'q', count: 1 },
    ],
    list_saved_views: [{ id: 'v', name: he('תצוגה'), filter_json: '{}', position: 0, created_at: '2026-01-01T00:00:00+00:00' }],
    habit_grid: habits.map((habit) => ({ habit, checkin_dates: [TODAY] })),
    list_habits: habits,
    list_note_summaries: notes,
    list_all_tags: [],
    list_recurring_rules: [
      {
        id: 'r', project_id: 'p', title_template: he('חוזר'), estimated_minutes: null, priority: 3, freq: 'daily',
        weekdays: null, day_of_month: null, time_of_day: null, next_spawn_date: TODAY, active: 1, created_at: '2026-01-01T00:00:00+00:00',
      },
    ],
    list_skills: [{ id: 's', name: he('מיומנות'), icon: 'Sparkles', system_prompt: he('הנחיה'), in_popover: 1, position: 0, created_at: '2026-01-01T00:00:00+00:00' }],
    list_chat_threads: [{ id: 't', title: he('שיחה'), created_at: '2026-03-10T00:00:00+00:00', updated_at: '2026-03-10T00:00:00+00:00' }],
    get_chat_thread: [],
    list_system_notifications: {
      supported: true,
      permission_granted: true,
      permission_hint: null,
      notifications: [
        { source_app_id: 'x', source_app_name: he('יישום'), title: he('כותרת'), subtitle: he('משנה'), body: he('גוף'), delivered_at: '2026-03-11T09:00:00+00:00' },
      ],
    },
    get_note: { ...notes[0], content: `# ${he('כותרת')}\n\n${he('פסקה')}\n\n## ${he('סעיף')}\n` },
    list_backlinks: [{ ...notes[0], id: 'm', title: he('קישור') }],
    list_attachments: [],
    list_triage_queue: [],
    list_stale_tasks: [],
    vault_status: { pin_set: true, unlocked: true, pin_length: 4 },
    vault_list_entries: [
      {
        id: 'e', platform: he('בנק'), label: he('חשבון'), url: 'https://bank.example', username: he('משתמש'), email: `${he('דוד')}@example.org`,
        has_password: true, has_notes: false, created_at: '2026-01-01T00:00:00+00:00', updated_at: '2026-01-01T00:00:00+00:00',
      },
    ],
  } as const;
}

interface Finding {
  text: string;
  why: string;
}

/** The pieces of user text on the page that do not take their own direction. */
function misdirected(root: ParentNode): Finding[] {
  const out: Finding[] = [];
  const walker = document.createTreeWalker(root as Node, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const text = node.textContent ?? '';
    if (!HEBREW.test(text)) continue;
    const el = node.parentElement;
    if (!el || el.closest('[aria-hidden="true"], [hidden], svg')) continue;
    const own = el.closest('[dir], bdi');
    // The editor sets each line's direction from its words itself.
    const line = el.closest('.cm-line');
    if (line && line.getAttribute('dir') === lineDirection(line.textContent ?? '')) continue;
    if (!own || (own.tagName !== 'BDI' && own.getAttribute('dir') !== 'auto')) {
      out.push({ text, why: `shown in <${el.tagName.toLowerCase()} class="${el.className}"> without dir="auto"` });
      continue;
    }
    // The direction comes from the element's first strong letter: app words before the user's
    // text would give it theirs.
    const first = (own.textContent ?? '').match(STRONG)?.[0] ?? '';
    if (!HEBREW.test(first)) out.push({ text, why: `its element starts with the app's words: "${own.textContent}"` });
    // A line of the app's words ending in the user's is cut at the line's end; a line that is
    // the user's text alone is cut at that text's end.
    const cut = el.closest('.truncate, [class*="line-clamp"], .text-ellipsis');
    if (cut && !own.contains(cut) && cut.textContent?.trim() === own.textContent?.trim()) out.push({ text, why: `cut by <${cut.tagName.toLowerCase()} class="${cut.className}"> outside its own direction` });
  }
  for (const field of root.querySelectorAll<HTMLInputElement | HTMLTextAreaElement>('input, textarea')) {
    if (HEBREW.test(field.value) && field.getAttribute('dir') !== 'auto')
      out.push({ text: field.value, why: `typed into <${field.tagName.toLowerCase()} name="${field.name}"> without dir="auto"` });
  }
  // A tooltip mixing the app's words with the user's keeps the user's text isolated (U+2068 … U+2069).
  for (const el of root.querySelectorAll('[title]')) {
    const title = el.getAttribute('title') ?? '';
    const outside = title.replace(/\u2068[^\u2069]*\u2069/g, '');
    if (HEBREW.test(outside) && /[A-Za-z]/.test(outside.replace(/[\u0590-\u05FF\d\s]+[A-Z]?/g, '')))
      out.push({ text: title, why: 'a tooltip whose user text is not isolated' });
  }
  return out;
}

let bridge: FakeBridge;
const initial = [
  useSettingsStore.getState(), useProjectsStore.getState(), useTasksStore.getState(), useChatStore.getState(),
  useHabitsStore.getState(), useNotesStore.getState(),
] as const;

beforeEach(() => {
  bridge = installFakeBridge();
  localStorage.setItem(TUTORIAL_SEEN_KEY, JSON.stringify(Object.fromEntries(SCREEN_KINDS.map((k) => [k, true]))));
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(2026, 2, 11, 10, 0));
});
afterEach(() => {
  cleanup();
  removeBridge();
  localStorage.clear();
  vi.useRealTimers();
  const stores = [useSettingsStore, useProjectsStore, useTasksStore, useChatStore, useHabitsStore, useNotesStore] as const;
  stores.forEach((s, i) => (s as { setState: (v: unknown, r: true) => void }).setState(initial[i], true));
  useToastStore.setState({ toasts: [] });
});

const shown = () => document.querySelector('[data-screen]')?.getAttribute('data-screen');

/** Opens a screen of the main window on the Hebrew data and waits for its user text. */
async function open(kind: ScreenKind, answers: ReturnType<typeof data>) {
  answerCommands(bridge, answers as unknown as Parameters<typeof answerCommands>[1]);
  render(<MainApp />);
  await act(flush);
  await act(async () => {
    if (kind === 'project') requestOpenProject('p');
    else if (kind === 'saved_view') window.dispatchEvent(new CustomEvent('quillo:open-saved-view', { detail: { id: 'v' } }));
    else requestNav(kind);
    await flush();
  });
  await waitFor(() => expect(document.querySelector('[data-screen]')).toBeTruthy(), { timeout: 3000 });
  // Lists draw after their reads: a few turns of the loop.
  for (let i = 0; i < 5; i++) await act(flush);
}

// Screens with no user text of their own still show the shell's (the sidebar's project names).
const KINDS = SCREEN_KINDS.filter((k) => k !== 'saved_view');

/** What each screen shows of the data, so the check is known to have seen it. */
const SHOWS: Partial<Record<ScreenKind, string[]>> = {
  dashboard: ['פרויקט', 'משימה'],
  today: ['משימה'],
  upcoming: ['משימה'],
  project: ['פרויקט', 'משימה'],
  board: ['משימה'],
  notes: ['פתק'],
  habits: ['הרגל'],
  skills: ['מיומנות'],
  inbox: ['כותרת', 'גוף'],
  recurring: ['חוזר'],
  planner: ['משימה'],
  keychain: ['בנק', 'חשבון', 'משתמש', 'דוד'],
};

describe('user text takes its own direction on every screen', () => {
  it.each(KINDS)('%s', async (kind) => {
    await open(kind, data());
    expect(shown()).toBeTruthy();
    await waitFor(() => {
      for (const word of SHOWS[kind] ?? []) expect(document.body.textContent, word).toContain(word);
    });
    const found = misdirected(document.body);
    expect(found.map((f) => `${f.text}: ${f.why}`)).toEqual([]);
    // The data reached the page: the check looked at user text.
    expect(HEBREW.test(document.body.textContent ?? '')).toBe(true);
  });

  it('a note open in the notes screen: its title, editor, outline and backlinks', async () => {
    await open('notes', data());
    await act(async () => {
      window.dispatchEvent(new CustomEvent('nav:open-note', { detail: { id: 'n', project_id: null } }));
      await flush();
    });
    await waitFor(() => expect(document.querySelector('[data-testid=outline]')?.textContent ?? '').toContain('סעיף'));
    const backlinks = [...document.querySelectorAll('button')].find((b) => b.textContent?.startsWith('Backlinks ('));
    if (backlinks && !document.querySelector('[data-testid=backlinks]')) await act(async () => backlinks.click());
    await waitFor(() => expect(document.querySelector('[data-testid=backlinks]')?.textContent ?? '').toContain('קישור'));
    expect(misdirected(document.body).map((f) => `${f.text}: ${f.why}`)).toEqual([]);
  });

  it('the compact view', async () => {
    answerCommands(bridge, { ...data(), get_window_mode: 'compact' } as unknown as Parameters<typeof answerCommands>[1]);
    render(<MainApp />);
    for (let i = 0; i < 6; i++) await act(flush);
    await waitFor(() => expect(document.querySelector('[data-window-mode="compact"]')).toBeTruthy());
    expect(misdirected(document.body).map((f) => `${f.text}: ${f.why}`)).toEqual([]);
  });
});

// A note's own text: every line of the editor and every block of the preview takes its direction.
const NOTE = ['# כותרת 2L', '', 'פסקה ראשונה, with English 2L', '', '- [ ] לקנות חלב 2L', '- [x] done in English', '', '1. ראשון', '', '> ציטוט', '', '| עמודה | col |', '| --- | --- |', '| תא | cell |'].join('\n');

describe('a note takes its direction line by line', () => {
  it('in the editor', async () => {
    render(<MarkdownEditor value={NOTE} onChange={() => {}} />);
    await act(flush);
    expect(misdirected(document.body).map((f) => `${f.text}: ${f.why}`)).toEqual([]);
    const lines = [...document.querySelectorAll('.cm-line')];
    expect(lines.length).toBeGreaterThan(5);
    // Each line's direction is its words', the Markdown marks before them left out: "- [x] done"
    // reads left to right for "done", not for the "x" of its box.
    const dirs = Object.fromEntries(lines.map((l) => [l.textContent ?? '', l.getAttribute('dir')]));
    expect(dirs).toMatchObject({
      '# כותרת 2L': 'rtl',
      'פסקה ראשונה, with English 2L': 'rtl',
      '- [ ] לקנות חלב 2L': 'rtl',
      '- [x] done in English': 'ltr',
      '1. ראשון': 'rtl',
      '> ציטוט': 'rtl',
      '| עמודה | col |': 'rtl',
      '| --- | --- |': 'auto',
      '': 'auto',
    });
    expect(lines.every((l) => ['auto', 'rtl', 'ltr'].includes(l.getAttribute('dir') ?? ''))).toBe(true);
  });

  it('in the preview, a checklist among them', () => {
    render(<NoteMarkdown text={NOTE} />);
    expect(misdirected(document.body).map((f) => `${f.text}: ${f.why}`)).toEqual([]);
    const item = document.querySelector('li.task-list-item');
    expect(item?.getAttribute('dir')).toBe('auto');
    expect(item?.closest('ul')?.getAttribute('dir')).toBe('auto');
  });
});

// Fields are found in the sources: a field the screens above do not draw is still one a user types into.
const node = (globalThis as { process?: { cwd(): string } }).process!;
const NOT_TEXT = new Set(['checkbox', 'range', 'color', 'file', 'number', 'hidden', 'time', 'date', 'radio']);

function sources(dir: string, out: Map<string, string> = new Map()): Map<string, string> {
  for (const name of readdirSync(dir)) {
    const path = `${dir}/${name}`;
    if (statSync(path).isDirectory()) sources(path, out);
    else if (name.endsWith('.tsx') && !name.includes('.test.')) out.set(path, readFileSync(path, 'utf8'));
  }
  return out;
}

/** Each <input> and <textarea> of a source, as written (its attributes up to the tag's end). */
function fieldTags(text: string): string[] {
  const out: string[] = [];
  for (const m of text.matchAll(/<(input|textarea)\b/g)) {
    let depth = 0;
    let end = m.index + m[0].length;
    for (; end < text.length; end++) {
      const c = text[end];
      if (c === '{') depth++;
      else if (c === '}') depth--;
      else if (c === '>' && depth === 0) break;
    }
    out.push(text.slice(m.index, end + 1));
  }
  return out;
}

it('every text field of the page takes the direction of what is typed', () => {
  const missing: string[] = [];
  for (const [path, text] of sources(`${node.cwd()}/src`)) {
    for (const tag of fieldTags(text)) {
      const type = /\btype="([^"]+)"/.exec(tag)?.[1];
      if (type && NOT_TEXT.has(type)) continue;
      if (!/\bdir="auto"/.test(tag)) missing.push(`${path.replace(`${node.cwd()}/`, '')}: ${tag.replace(/\s+/g, ' ').slice(0, 80)}`);
    }
  }
  expect(missing).toEqual([]);
});

describe('the check itself', () => {
  it.each([
    ['no direction of its own', '<span>שלום</span>', 1],
    ['app words first', '<span dir="auto">Top: שלום</span>', 1],
    ['cut outside its direction', '<div class="truncate"><span dir="auto">שלום</span></div>', 1],
    ['its own direction', '<div class="truncate" dir="auto">שלום 2L</div>', 0],
    ['isolated beside app words', '<p>Delete <bdi>שלום</bdi>?</p>', 0],
    ['a typed field', '<input value="שלום">', 1],
    ['a tooltip with the app words', '<span title="Delete שלום">x</span>', 1],
    ['an isolated tooltip', '<span title="Delete \u2068שלום\u2069">x</span>', 0],
  ])('%s', (_name, html, count) => {
    const box = document.createElement('div');
    box.innerHTML = html;
    document.body.append(box);
    expect(misdirected(box)).toHaveLength(count);
    box.remove();
  });
});
