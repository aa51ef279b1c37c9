import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Note } from '../../api/types';
import { GRAPH_STEPS, graphLabel, graphStep, keepInside, labelBox, LayoutSteps, paneStep, seedLayout, shownLabels, STEPS_PER_FRAME, type GraphPoint } from './graphLayout';
import { runOnPage, workerRunner } from './graphRun';
import { readSort, SORT_KEY } from './noteMeta';
import { pickerFolders } from './NotePickers';
import {
  attachmentMarkdown,
  buildFolderTree,
  cleanFolderName,
  copyText,
  decorate,
  filterNotes,
  graphCaption,
  noteCounts,
  noteDisplayTitle,
  openCheckboxes,
  outlineOf,
  pathPrefixes,
  resolveAttachmentUrl,
  safeUrl,
  sameGraph,
  NOTE_SORT_KEYS,
  sortNotes,
  sortNotesOnto,
  treeRows,
  wikiTarget,
} from './notesModel';
import { mergeCarryOver, templateOf, weekOfMonth } from './noteTemplates';

const note = (id: string, title: string, extra: Partial<Note> = {}): Note => ({
  id, project_id: null, title, content: '', created_at: '2026-01-01T00:00:00+00:00',
  updated_at: '2026-01-01T00:00:00+00:00', pinned: 0, ...extra,
});

afterEach(() => localStorage.clear());

describe('folder tree', () => {
  const folders: Record<string, string> = { a: 'A/B', b: ' Work / 2024 ', c: '', d: 'A' };
  const notes = [note('a', 'in B'), note('b', 'in 2024'), note('c', 'loose'), note('d', 'in A')];

  it('files notes under their folder paths and counts what each folder holds directly', () => {
    const tree = buildFolderTree(notes, (id) => folders[id]);
    const a = tree.root.children.get('A')!;
    expect(a.path).toBe('A');
    expect(a.children.get('B')!.path).toBe('A/B');
    expect(a.children.get('B')!.notes.map((n) => n.id)).toEqual(['a']);
    expect(tree.root.children.get('Work')!.children.get('2024')!.notes.map((n) => n.id)).toEqual(['b']);
    expect(tree.unfiled.map((n) => n.id)).toEqual(['c']);

    const rows = treeRows(tree, new Set(['A', 'A/B']));
    expect(rows.map((r) => (r.kind === 'folder' ? `${r.node.path}:${r.count}` : `${r.note.id}@${r.depth}`))).toEqual([
      'A:2', // subfolder B and note d
      'A/B:1',
      'a@2',
      'd@1',
      'Work:1',
      'c@0',
    ]);
  });

  it('drops folders with no kept note while searching', () => {
    const kept = filterNotes([...notes.slice(0, 3), note('e', 'x', { content: 'Hello World' })], 'world');
    const tree = buildFolderTree(kept, (id) => folders[id]);
    expect(tree.root.children.size).toBe(0);
    expect(tree.unfiled.map((n) => n.id)).toEqual(['e']);
  });

  it('reads typed folder names as one segment and lists a path with its ancestors', () => {
    expect(cleanFolderName('  Q1/Q2 ')).toBe('Q1 Q2');
    expect(cleanFolderName(' / ')).toBe('');
    expect(pathPrefixes('Work/2024/Archive')).toEqual(['Work', 'Work/2024', 'Work/2024/Archive']);
  });

  it('builds the picker tree from every folder named in the metadata', () => {
    const tree = pickerFolders(['Work/2024', 'A', 'Work', 'Work/2023']);
    expect(tree.map((f) => f.path)).toEqual(['A', 'Work']);
    expect(tree[1].children.map((f) => f.path)).toEqual(['Work/2023', 'Work/2024']);
  });
});

describe('sorting and titles', () => {
  it('keeps pinned notes first in every order', () => {
    const list = [note('1', 'apple'), note('2', 'zebra', { pinned: 1 }), note('3', 'Mango')];
    expect(sortNotes(list, 'name_asc').map((n) => n.title)).toEqual(['zebra', 'apple', 'Mango']);
    expect(sortNotes(list, 'name_desc').map((n) => n.title)).toEqual(['zebra', 'Mango', 'apple']);
  });

  it('orders by the stored times', () => {
    const list = [
      note('old', 'x', { updated_at: '2026-01-01T00:00:00+00:00', created_at: '2026-01-03T00:00:00+00:00' }),
      note('new', 'y', { updated_at: '2026-01-02T00:00:00+00:00', created_at: '2026-01-01T00:00:00+00:00' }),
    ];
    expect(sortNotes(list, 'modified_desc').map((n) => n.id)).toEqual(['new', 'old']);
    expect(sortNotes(list, 'created_desc').map((n) => n.id)).toEqual(['old', 'new']);
  });

  it('sorts a list that grows by slices as a sort of the whole list would, ties in list order', () => {
    // Titles and times repeat, so that ties are many; some notes are pinned.
    const all = Array.from({ length: 60 }, (_, i) =>
      note(`n${i}`, ['beta', 'alpha', 'Gamma', 'alpha'][(i * 7) % 4], {
        updated_at: `2026-01-${String(1 + ((i * 13) % 9)).padStart(2, '0')}T00:00:00+00:00`,
        created_at: `2026-02-${String(1 + ((i * 5) % 7)).padStart(2, '0')}T00:00:00+00:00`,
        pinned: i % 11 === 3 ? 1 : 0,
      }),
    );
    for (const [key] of NOTE_SORT_KEYS) {
      let sorted = null;
      for (const end of [7, 7, 30, 31, 60]) {
        const list = all.slice(0, end);
        sorted = sortNotesOnto(sorted, list, key);
        expect(sorted.sorted.map((n) => n.id), `${key} at ${end}`).toEqual(sortNotes(list, key).map((n) => n.id));
      }
      // A list that is not the last one with more after it is sorted afresh.
      const other = [...all].reverse();
      expect(sortNotesOnto(sorted, other, key).sorted.map((n) => n.id)).toEqual(sortNotes(other, key).map((n) => n.id));
    }
  });

  it('names untitled notes by their first line', () => {
    expect(noteDisplayTitle({ title: '', content: `${'x'.repeat(50)}\nmore` })).toBe('x'.repeat(40));
    expect(noteDisplayTitle({ title: '', content: '' })).toBe('Untitled');
    expect(noteDisplayTitle({ title: 'Set', content: 'body' })).toBe('Set');
  });

  it('reads an unknown stored sort as newest modified first', () => {
    localStorage.setItem(SORT_KEY, '{bad');
    expect(readSort()).toBe('modified_desc');
    localStorage.setItem(SORT_KEY, 'name_desc');
    expect(readSort()).toBe('name_desc');
  });
});

describe('counts and outline', () => {
  it.each([
    ['', 0, 0, 0],
    [Array(199).fill('w').join(' '), 199, 397, 1],
    [Array(300).fill('w').join(' '), 300, 599, 2],
    [Array(500).fill('w').join('\n'), 500, 999, 3], // 2.5 rounds up
  ])('counts %#', (text, words, chars, minutes) => {
    expect(noteCounts(text)).toEqual({ words, chars, minutes });
  });

  it('counts characters as UTF-16 units', () => {
    expect(noteCounts('😀 a').chars).toBe(4);
  });

  it('finds headings with their level and line', () => {
    expect(outlineOf('# One\ntext\n### Three  \n####### seven\n#no')).toEqual([
      { level: 1, text: 'One', line: 0 },
      { level: 3, text: 'Three', line: 2 },
    ]);
  });
});

describe('copy', () => {
  const md = '# Title\n\n**Bold** and *it* with `code` and [link](https://x.org) ![img](a.png)\n> quote\n- item';

  it('strips the marks for plain text', () => {
    expect(copyText(md, 'text')).toBe('Title\n\nBold and it with code and link \nquote\n• item');
    expect(copyText(md, 'markdown')).toBe(md);
  });

  it('makes light HTML and escapes the note text', () => {
    expect(copyText('# T\n\nA **b** <script>x</script>\n\n<i>x</i> see [l](https://a.b/?q="1")', 'html')).toBe(
      '<h1>T</h1>\n<p>A <strong>b</strong> &lt;script&gt;x&lt;/script&gt;</p>\n<p>&lt;i&gt;x&lt;/i&gt; see <a href="https://a.b/?q=&quot;1&quot;">l</a></p>',
    );
  });
});

describe('tags and wiki links', () => {
  it('splits text into tags, wiki links and plain runs', () => {
    expect(decorate('#start then #tag-1 and [[Other note]], not a#b')).toEqual([
      { kind: 'tag', tag: 'start' },
      { kind: 'text', text: ' then ' },
      { kind: 'tag', tag: 'tag-1' },
      { kind: 'text', text: ' and ' },
      { kind: 'wiki', target: 'Other note' },
      { kind: 'text', text: ', not a#b' },
    ]);
    expect(decorate('plain')).toEqual([{ kind: 'text', text: 'plain' }]);
  });

  it('reads "@" links as tasks unless nothing follows', () => {
    expect(wikiTarget('@ Write Report ')).toEqual({ kind: 'task', query: 'write report' });
    expect(wikiTarget('@')).toEqual({ kind: 'note', title: '@' });
    expect(wikiTarget('Meeting')).toEqual({ kind: 'note', title: 'Meeting' });
  });
});

describe('links and attachments', () => {
  it.each([
    ['https://a.org/x', 'https://a.org/x'],
    ['HTTP://A.org', 'HTTP://A.org'],
    ['mailto:me@x.org', 'mailto:me@x.org'],
    ['attachment://abc', 'attachment://abc'],
    ['javascript:alert(1)', ''],
    [' JavaScript:alert(1)', ''],
    ['data:text/html,x', ''],
    ['quillo://localhost/', ''],
    ['../index.html', ''],
  ])('%s', (url, kept) => expect(safeUrl(url)).toBe(kept));

  it('points attachment URLs at the file and leaves unknown ids alone', () => {
    const att = [{ id: 'a1', note_id: 'n', filename: 'p.png', mime_type: 'image/png', size_bytes: 1, file_path: '/d/p.png', created_at: '' }];
    const asset = (p: string) => `asset:${p}`;
    expect(resolveAttachmentUrl('attachment://a1', att, asset)).toBe('asset:/d/p.png');
    expect(resolveAttachmentUrl('attachment://zz', att, asset)).toBe('attachment://zz');
    expect(resolveAttachmentUrl('https://x', att, asset)).toBe('https://x');
  });

  it('links images as images and other files as links', () => {
    expect(attachmentMarkdown({ id: 'i', filename: 'shot.png', mime_type: 'image/png' })).toBe('\n\n![shot.png](attachment://i)\n');
    expect(attachmentMarkdown({ id: 'd', filename: 'a.pdf', mime_type: 'application/pdf' })).toBe('\n\n[a.pdf](attachment://d)\n');
  });

  it('finds open boxes at line starts only', () => {
    expect(openCheckboxes('- [ ] one\n  - [ ] indented\n* [ ] star\n- [x] done\n-  [ ]  spaced\ntext - [ ] mid')).toEqual(['one', 'star', 'spaced']);
  });
});

describe('templates', () => {
  it('numbers the weeks of a month', () => {
    expect([1, 7, 8, 15, 28, 29, 31].map((d) => weekOfMonth(new Date(2026, 0, d)))).toEqual([1, 1, 2, 3, 4, 5, 5]);
    expect(templateOf('weekly_review').build(new Date(2026, 2, 15)).title).toBe('Weekly review · Wk 3');
  });

  it('titles a journal with the local day, just after midnight too', () => {
    const built = templateOf('daily_journal').build(new Date(2026, 4, 2, 0, 1));
    expect(built.title).toBe('Journal · 2026-05-02');
    expect(built.content.startsWith('# ')).toBe(true);
    expect(templateOf('meeting').build(new Date(2026, 4, 2)).content).toContain('**Date:** 2026-05-02\n');
  });

  it('carries open items in below the date heading', () => {
    const content = '# Monday, May 4\n\n## What I\'m doing\n';
    expect(mergeCarryOver(content, ['a', 'b'])).toBe("# Monday, May 4\n\n## Carried over\n- [ ] a\n- [ ] b\n\n## What I'm doing\n");
    expect(mergeCarryOver(content, [])).toBe(content);
    expect(mergeCarryOver('one line', ['a'])).toBe('## Carried over\n- [ ] a\n\none line');
  });
});

describe('graph layout', () => {
  const run = (points: GraphPoint[], edges: { source: string; target: string }[]) => {
    let p = points;
    for (let i = 0; i < GRAPH_STEPS; i++) p = paneStep(p, edges, 800, 600, 1 - i / GRAPH_STEPS);
    return p;
  };

  // The centre of an 800x600 pane's room for notes: a note's height above, a label below.
  it('starts a lone note at the centre of its room and keeps it there', () => {
    const [start] = seedLayout([{ id: 'a', title: 'A' }], 800, 600);
    expect(start).toMatchObject({ x: 400, y: 294, vx: 0, vy: 0 });
    const [end] = run([start], []);
    expect(Math.hypot(end.x - 400, end.y - 294)).toBeLessThan(5);
  });

  it('settles two linked notes apart with room for their labels, about the centre', () => {
    const points = seedLayout([{ id: 'a', title: 'A first note' }, { id: 'b', title: 'A second note' }], 800, 600);
    const [a, b] = run(points, [{ source: 'a', target: 'b' }, { source: 'a', target: 'gone' }]);
    const d = Math.hypot(a.x - b.x, a.y - b.y);
    expect(d).toBeGreaterThan(90);
    expect(d).toBeLessThan(300);
    expect(Math.hypot((a.x + b.x) / 2 - 400, (a.y + b.y) / 2 - 294)).toBeLessThan(20);
  });

  const settleIn = (n: number, width: number, height: number, linked: boolean) => {
    const nodes = Array.from({ length: n }, (_, i) => ({ id: `n${i}`, title: `Meeting notes ${i}` }));
    // A few notes linked to many, as a notebook's most linked are.
    const edges = linked ? nodes.slice(1).flatMap((node, i) => [{ source: 'n0', target: node.id }, { source: `n${i % 7}`, target: node.id }]) : [];
    const steps = new LayoutSteps(seedLayout(nodes, width, height), edges, width, height);
    let p: GraphPoint[] = [];
    while (!steps.done) p = steps.batch();
    return p;
  };

  it.each([
    [12, 800, 600, true],
    [30, 420, 300, true],
    [40, 360, 260, false],
    [150, 900, 560, true],
    [150, 900, 560, false],
    [150, 600, 400, true],
  ])('keeps %i notes and their labels inside a %ix%i pane, spread over it rather than piled at its borders', (n, width, height, linked) => {
    const points = settleIn(n, width, height, linked);
    for (const p of points) {
      const box = labelBox(p);
      expect(p.x - 10).toBeGreaterThanOrEqual(0);
      expect(p.y - 10).toBeGreaterThanOrEqual(0);
      expect(box.left).toBeGreaterThanOrEqual(0);
      expect(box.right).toBeLessThanOrEqual(width);
      expect(box.bottom).toBeLessThanOrEqual(height);
    }
    // The band along the borders (a tenth of the pane each side) holds a third of its area; an
    // even spread puts fewer notes there, a pile at a border more.
    const band = points.filter((p) => p.x < 0.1 * width || p.x > 0.9 * width || p.y < 0.1 * height || p.y > 0.9 * height).length;
    expect(band).toBeLessThanOrEqual(0.25 * n);
    // Each quarter of the pane holds some of them.
    const quarters = [0, 0, 0, 0];
    for (const p of points) quarters[(p.x > width / 2 ? 1 : 0) + (p.y > height / 2 ? 2 : 0)]++;
    for (const q of quarters) expect(q).toBeGreaterThanOrEqual(n >= 12 ? n / 8 : 0);
  });

  it('brings a layout larger than its pane inside whole, keeping its notes apart', () => {
    const far = [
      { id: 'a', title: 'A', x: -500, y: -400, vx: 0, vy: 0 },
      { id: 'b', title: 'B', x: 1500, y: 1200, vx: 0, vy: 0 },
      { id: 'c', title: 'C', x: 500, y: 400, vx: 0, vy: 0 },
    ];
    const [a, b, c] = keepInside(far, 800, 600);
    for (const p of [a, b, c]) {
      expect(labelBox(p).left).toBeGreaterThanOrEqual(0);
      expect(labelBox(p).right).toBeLessThanOrEqual(800);
      expect(p.y - 10).toBeGreaterThanOrEqual(0);
      expect(labelBox(p).bottom).toBeLessThanOrEqual(600);
    }
    // Shrunk about its middle: the middle note stays between the others.
    expect(c.x).toBeCloseTo((a.x + b.x) / 2);
    expect(c.y).toBeCloseTo((a.y + b.y) / 2);
    // One already inside is left as it is.
    expect(keepInside([c], 800, 600)[0]).toBe(c);
  });

  it('draws no two labels over each other and always the current note\'s', () => {
    const points = settleIn(40, 360, 260, false);
    const shown = shownLabels(points, 'n7');
    expect(shown.has('n7')).toBe(true);
    const boxes = points.filter((p) => shown.has(p.id)).map(labelBox);
    for (let i = 0; i < boxes.length; i++) {
      for (let j = i + 1; j < boxes.length; j++) {
        const [a, b] = [boxes[i], boxes[j]];
        expect(a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom, `labels ${i} and ${j}`).toBe(false);
      }
    }
    // With room to spare every label is drawn.
    expect(shownLabels(settleIn(8, 800, 600, true)).size).toBe(8);
  });

  it('does nothing without nodes', () => {
    expect(graphStep([], [{ source: 'a', target: 'b' }], 800, 600)).toEqual([]);
  });

  it('cuts long labels', () => {
    expect(graphLabel('x'.repeat(24))).toBe('x'.repeat(24));
    expect(graphLabel('x'.repeat(25))).toBe(`${'x'.repeat(22)}...`);
  });
});

describe('graph settling and what it leaves out', () => {
  const nodes = Array.from({ length: 12 }, (_, i) => ({ id: `n${i}`, title: `Note ${i}` }));
  const edges = nodes.slice(1).map((n) => ({ source: 'n0', target: n.id }));

  it('settles in batches of a frame to the same layout as the steps one by one', () => {
    const start = seedLayout(nodes, 800, 600);
    let byStep = start;
    for (let i = 0; i < GRAPH_STEPS; i++) byStep = paneStep(byStep, edges, 800, 600, 1 - i / GRAPH_STEPS);
    const steps = new LayoutSteps(start, edges, 800, 600);
    let batches = 0;
    let last = start;
    while (!steps.done) {
      last = steps.batch();
      batches++;
    }
    expect(batches).toBe(GRAPH_STEPS / STEPS_PER_FRAME);
    expect(last).toEqual(byStep);
    expect(new LayoutSteps([], edges, 800, 600).done).toBe(true);
  });

  it('settles on the page where no worker can start', async () => {
    const seen: boolean[] = [];
    const { run, close } = workerRunner();
    await new Promise<void>((resolve) =>
      run(seedLayout(nodes, 800, 600), edges, 800, 600, (_, done) => {
        seen.push(done);
        if (done) resolve();
      }),
    );
    close();
    expect(seen).toHaveLength(GRAPH_STEPS / STEPS_PER_FRAME);
    // A stopped run says nothing more.
    let heard = 0;
    const stop = runOnPage(seedLayout(nodes, 800, 600), edges, 800, 600, () => heard++);
    stop();
    // A run started after it has had a frame: the stopped run's would have come by then.
    let control = 0;
    const stopControl = runOnPage(seedLayout(nodes, 800, 600), edges, 800, 600, () => control++);
    await vi.waitFor(() => expect(control).toBeGreaterThan(0), { timeout: 10000 });
    stopControl();
    expect(heard).toBe(0);
  });

  it.each([
    ['the whole notebook, all shown', { total: 2 }, 2, null, null],
    ['an older answer without a total', {}, 2, null, null],
    ['the most linked', { total: 50000 }, 150, null, 'The 150 most linked of 50,000 notes; 49,850 left out.'],
    ["a note's links", { total: 1200 }, 3, 'n0', 'This note and 2 linked notes; 1,197 of 1,200 notes left out.'],
    ['a note without links', { total: 9 }, 1, 'n0', 'This note and 0 linked notes; 8 of 9 notes left out.'],
  ])('captions %s', (_, extra, shown, center, caption) => {
    const g = { nodes: Array.from({ length: shown }, (_, i) => ({ id: `n${i}`, title: '', project_id: null })), edges: [], ...extra };
    expect(graphCaption(g, center)).toBe(caption);
  });

  it('tells an answer that changed from the same one again', () => {
    const g = { nodes: [{ id: 'a', title: 'A', project_id: null }], edges: [{ source: 'a', target: 'a' }], total: 3 };
    expect(sameGraph(g, structuredClone(g))).toBe(true);
    expect(sameGraph(g, { ...g, total: 4 })).toBe(false);
    expect(sameGraph(g, { ...g, nodes: [{ id: 'a', title: 'B', project_id: null }] })).toBe(false);
    expect(sameGraph(g, { ...g, edges: [] })).toBe(false);
  });
});
