import { describe, expect, it, vi } from 'vitest';
import { project } from '../test/fixtures';
import {
  defaultProject,
  desiredPanelHeight,
  dictationText,
  noteTitle,
  pillWindowSize,
  placePanel,
  previewLine,
  projectInitials,
  resultToNote,
  resultToTask,
  runPopoverSkill,
  saveAsNote,
  saveAsTask,
  type PopoverCalls,
  type ResultCalls,
} from './captureModel';

const text60 = 'a'.repeat(60);
const text61 = 'b'.repeat(61);

describe('text shapes', () => {
  it.each([
    ['hello', 'hello'],
    ['\n  \nsecond line\nthird', 'second line'],
    ['x'.repeat(100), `${'x'.repeat(48)}…`],
    ['x'.repeat(48), 'x'.repeat(48)],
    ['😀'.repeat(50), `${'😀'.repeat(48)}…`],
    // An override the cut left open ends before the "…", which stays at the text's end.
    [`Invoice_\u202E${'x'.repeat(60)}`, `Invoice_\u202E${'x'.repeat(39)}\u202C…`],
    ['', ''],
  ])('preview of %j is %j', (text, preview) => expect(previewLine(text)).toBe(preview));

  it.each([
    ['Work stuff here', 'WS'],
    ['  inbox ', 'I'],
    ['ärger  über alles', 'ÄÜ'],
    [null, '·'],
  ])('initials of %j are %j', (name, initials) => expect(projectInitials(name)).toBe(initials));

  it.each([
    [[project('a', 'Work'), project('b', 'Inbox')], 'b'],
    [[project('a', 'Work'), project('b', 'inbox')], 'a'],
    [[], undefined],
  ])('default project', (projects, id) => expect(defaultProject(projects)?.id).toBe(id));

  it.each([
    ['# Heading\n\n  body line  \nmore', 'x', 'L', 'body line'],
    ['# A\n## B', '# A\n## B', 'L', '# A\n## B'],
    [`${'c'.repeat(70)}`, 'x', 'L', 'c'.repeat(60)],
    ['# only', '   ', 'Captured note', 'Captured note'],
  ])('note title of %j', (content, fallback, last, title) => expect(noteTitle(content, fallback, last)).toBe(title));

  it.each([
    ['', 'hello', '', 'hello'],
    ['before', 'hello', 'wor', 'before hello wor'],
    ['before', '', '', 'before'],
    ['', '', 'maybe', 'maybe'],
  ])('dictation over %j', (base, finals, interims, out) => expect(dictationText(base, finals, interims)).toBe(out));
});

describe('project panel', () => {
  const monitor = (height: number, scale = 1) => ({ position: { x: 0, y: 0 }, size: { width: 1920 * scale, height }, scale_factor: scale });

  it.each([
    [0, 160],
    [1, 160],
    [3, 184],
    [10, 492],
    [20, 520],
  ])('%i projects ask for %i px', (n, h) => expect(desiredPanelHeight(n)).toBe(h));

  it('opens above when only the top has room, keeping the pill in place', () => {
    // 900 px above the pill's top, 300 px under its bottom edge.
    const p = placePanel(10, { outer: { x: 40, y: 900 }, monitor: monitor(900 + 56 + 300) });
    expect(p).toEqual({ above: true, height: 492, windowHeight: 560, from: { x: 40, y: 900 }, to: { x: 40, y: 396 } });
    expect(p.to.y + p.windowHeight - 56).toBe(900);
  });

  it('opens below when it fits there', () => {
    expect(placePanel(1, { outer: { x: 10, y: 100 }, monitor: monitor(1000) })).toEqual({
      above: false, height: 160, windowHeight: 228, from: { x: 10, y: 100 }, to: { x: 10, y: 100 },
    });
  });

  it('squeezes onto the roomier side when neither fits', () => {
    // 300 px monitor: 92 above, 144 below.
    const p = placePanel(10, { outer: { x: 0, y: 100 }, monitor: monitor(300) });
    expect(p.above).toBe(false);
    expect(p.height).toBe(160);
    expect(p.to.y).toBe(Math.min(100, 300 - p.windowHeight - 8));
  });

  it('at 200 % lays the pill and the panel out in the page\'s pixels, two logical ones each', () => {
    expect(pillWindowSize(2)).toEqual({ width: 840, height: 208 });
    expect(pillWindowSize(1)).toEqual({ width: 420, height: 104 });
    expect([0, -1, Number.NaN].map(pillWindowSize)).toEqual([0, 0, 0].map(() => ({ width: 420, height: 104 })));
    // Above, as at 100 %, with twice the room: the pill stays where it was.
    const p = placePanel(10, { outer: { x: 40, y: 1100 }, monitor: monitor(1100 + 112 + 300) }, 2);
    expect(p).toEqual({ above: true, height: 492, windowHeight: 1120, from: { x: 40, y: 1100 }, to: { x: 40, y: 92 } });
    expect(p.to.y + p.windowHeight - 2 * 56).toBe(1100);
    // Room below for the panel at 100 % is not room for it at 200 %: it is squeezed, the window inside the monitor.
    expect(placePanel(10, { outer: { x: 0, y: 100 }, monitor: monitor(800) }).height).toBe(492);
    const squeezed = placePanel(10, { outer: { x: 0, y: 100 }, monitor: monitor(800) }, 2);
    expect(squeezed).toMatchObject({ above: false, height: 278, windowHeight: 692, to: { x: 0, y: 92 } });
    expect(squeezed.to.y + squeezed.windowHeight).toBeLessThanOrEqual(800);
  });

  it('reads physical pixels through the scale, and guesses without a screen', () => {
    const scaled = placePanel(1, { outer: { x: 200, y: 400 }, monitor: monitor(2000, 2) });
    expect(scaled.from).toEqual({ x: 100, y: 200 });
    expect(placePanel(1, { outer: null, monitor: null }).from).toEqual({ x: 100, y: 100 });
  });
});

function popoverCalls(over: Partial<PopoverCalls> = {}) {
  const defaults = {
    shortTitle: vi.fn(async () => '  Model title  '),
    formatNote: vi.fn(async (t: string) => `# Head\n\n${t}`),
    createNote: vi.fn(async (input) => ({ id: 'n1', project_id: input.project_id ?? null }) as never),
    runSkill: vi.fn(async () => 'the answer'),
    showResult: vi.fn(async () => null),
    surfaceMain: vi.fn(async () => null),
    emitNewTask: vi.fn(async () => undefined),
    emitNewNote: vi.fn(async () => undefined),
    hide: vi.fn(async () => null),
    status: vi.fn(),
  } satisfies PopoverCalls;
  // The overrides are mocks too; typed as the defaults so tests can read their calls.
  return { ...defaults, ...over } as typeof defaults;
}
const refused = (message: string) => vi.fn(async () => Promise.reject({ kind: 'database', message }));

describe('save as task', () => {
  it.each([
    [text60, false, { title: text60, notes: null, project_id: 'p' }],
    [text61, true, { title: 'Model title', notes: text61, project_id: 'p' }],
  ])('hands the seed to the main window', async (text, asked, seed) => {
    const c = popoverCalls();
    expect(await saveAsTask(text, 'p', c)).toEqual({ kind: 'done' });
    expect(c.shortTitle).toHaveBeenCalledTimes(asked ? 1 : 0);
    expect(c.emitNewTask).toHaveBeenCalledWith(seed);
    expect(c.status).toHaveBeenCalledWith('Preparing task…');
    expect(c.surfaceMain.mock.invocationCallOrder[0]).toBeLessThan(c.emitNewTask.mock.invocationCallOrder[0]);
    expect(c.hide).toHaveBeenCalledOnce();
  });

  it.each([
    ['the model fails', refused('no key'), text61.slice(0, 60)],
    ['the model answers blank', vi.fn(async () => '   '), text61.slice(0, 60)],
  ])('falls back to the text when %s', async (_, shortTitle, title) => {
    const c = popoverCalls({ shortTitle });
    await saveAsTask(text61, null, c);
    expect(c.emitNewTask).toHaveBeenCalledWith({ title, notes: text61, project_id: null });
  });

  it('a failed hand-over keeps the popover open with the reason', async () => {
    const c = popoverCalls({ emitNewTask: refused('bus gone') });
    expect(await saveAsTask('buy milk', 'p', c)).toEqual({ kind: 'failed', message: 'Save failed: bus gone' });
    expect(c.hide).not.toHaveBeenCalled();
  });

  it('empty text only dismisses', async () => {
    const c = popoverCalls();
    expect(await saveAsTask('  ', 'p', c)).toEqual({ kind: 'done' });
    expect(c.hide).toHaveBeenCalledOnce();
    expect(c.emitNewTask).not.toHaveBeenCalled();
  });
});

describe('save as note', () => {
  it('saves the formatted text titled by its first plain line', async () => {
    const c = popoverCalls();
    expect(await saveAsNote('first line\nsecond', 'p', c)).toEqual({ kind: 'done' });
    expect(c.createNote).toHaveBeenCalledWith({ project_id: 'p', title: 'first line', content: '# Head\n\nfirst line\nsecond' });
    expect(c.emitNewNote).toHaveBeenCalledWith({ id: 'n1', project_id: 'p' });
    expect(c.hide).toHaveBeenCalledOnce();
  });

  it('saves the raw text when the model fails', async () => {
    const c = popoverCalls({ formatNote: refused('offline') });
    await saveAsNote('raw words', null, c);
    expect(c.createNote).toHaveBeenCalledWith({ project_id: null, title: 'raw words', content: 'raw words' });
  });

  it('a failed save keeps the popover open with the reason', async () => {
    const c = popoverCalls({ createNote: refused('disk full') });
    expect(await saveAsNote('raw words', 'p', c)).toEqual({ kind: 'failed', message: 'Save failed: disk full' });
    expect(c.hide).not.toHaveBeenCalled();
    expect(c.emitNewNote).not.toHaveBeenCalled();
  });
});

describe('popover skill', () => {
  const skill = { id: 's1', name: 'Summarize' };

  it('shows the answer in the result window, then hides', async () => {
    const c = popoverCalls();
    expect(await runPopoverSkill('some text', skill, c)).toEqual({ kind: 'done' });
    expect(c.status).toHaveBeenCalledWith('Running \u2068Summarize\u2069…');
    expect(c.showResult).toHaveBeenCalledWith({ source: 'some text', result: 'the answer', label: 'Summarize' });
    expect(c.hide).toHaveBeenCalledOnce();
  });

  it.each([
    ['runSkill', { runSkill: refused('x'.repeat(100)) }, `Skill failed: ${'x'.repeat(80)}`],
    ['showResult', { showResult: vi.fn(async () => Promise.reject('window gone')) }, 'Skill failed: window gone'],
  ])('a failure of %s stays open', async (_, over, message) => {
    const c = popoverCalls(over);
    expect(await runPopoverSkill('some text', skill, c)).toEqual({ kind: 'failed', message });
    expect(c.hide).not.toHaveBeenCalled();
  });

  it('does nothing without text', async () => {
    const c = popoverCalls();
    expect(await runPopoverSkill('', skill, c)).toEqual({ kind: 'skipped' });
    expect(c.runSkill).not.toHaveBeenCalled();
  });
});

function resultCalls(over: Partial<ResultCalls> = {}) {
  const defaults = {
    shortTitle: vi.fn(async () => 'Short'),
    createTask: vi.fn(async () => null),
    createNote: vi.fn(async () => null),
    hide: vi.fn(async () => null),
  } satisfies ResultCalls;
  return { ...defaults, ...over } as typeof defaults;
}

describe('result window saves', () => {
  it.each([
    [text60, { project_id: 'p', title: text60, notes: null, scheduled_for_date: '2026-03-04' }],
    [text61, { project_id: 'p', title: 'Short', notes: text61, scheduled_for_date: '2026-03-04' }],
  ])('a task for today', async (result, input) => {
    const c = resultCalls();
    expect(await resultToTask(result, 'p', '2026-03-04', c)).toEqual({ kind: 'done' });
    expect(c.createTask).toHaveBeenCalledWith(input);
    expect(c.hide).toHaveBeenCalledOnce();
  });

  it.each([
    ['blank result', '  \n', 'p'],
    ['no project', 'answer', null],
  ])('no task for a %s', async (_, result, projectId) => {
    const c = resultCalls();
    expect(await resultToTask(result, projectId, '2026-03-04', c)).toEqual({ kind: 'skipped' });
    expect(c.createTask).not.toHaveBeenCalled();
  });

  it.each([
    ['## A\n# B', 'Skill', '## A\n# B'],
    ['# A\nplain', 'Skill', 'plain'],
    ['#', '', '#'],
  ])('note of %j is titled %j', async (result, label, title) => {
    const c = resultCalls();
    await resultToNote(result, label, null, c);
    expect(c.createNote).toHaveBeenCalledWith({ project_id: null, title, content: result });
  });

  it.each([
    ['task', (c: ResultCalls) => resultToTask('answer', 'p', '2026-03-04', c), { createTask: refused('locked') }],
    ['note', (c: ResultCalls) => resultToNote('answer', 'L', 'p', c), { createNote: refused('locked') }],
  ])('a failed %s keeps the window open with the reason', async (_, save, over) => {
    const c = resultCalls(over);
    expect(await save(c)).toEqual({ kind: 'failed', message: 'Save failed: locked' });
    expect(c.hide).not.toHaveBeenCalled();
  });
});
