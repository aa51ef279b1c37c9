import { readdirSync, readFileSync, statSync } from 'node:fs';
import { describe, expect, it } from 'vitest';

// Vitest runs in the page's folder (frontend/).
const node = (globalThis as { process?: { cwd(): string } }).process!;
const SRC = `${node.cwd()}/src`;

/** The areas of layers.txt, each with its line's number (lowest first). */
function readLayers(text: string): Map<string, number> {
  const rank = new Map<string, number>();
  let line = 0;
  for (const raw of text.split('\n')) {
    const entry = raw.replace(/#.*$/, '').trim();
    if (entry === '') continue;
    for (const area of entry.split(/\s+/)) rank.set(area, line);
    line += 1;
  }
  return rank;
}

const outside = (path: string) => /\.test\.tsx?$/.test(path) || path.startsWith('test/') || path.endsWith('.d.ts');

/** The area of a path below src/: the longest listed prefix. */
function areaOf(path: string, rank: Map<string, number>): string | null {
  let best: string | null = null;
  for (const area of rank.keys()) if ((path === area || path.startsWith(`${area}/`)) && (best === null || area.length > best.length)) best = area;
  return best;
}

const IMPORTS = /(?:import|export)\s[^'"]*?from\s*['"](\.[^'"]+)['"]|import\s*\(\s*['"](\.[^'"]+)['"]\s*\)|import\s+['"](\.[^'"]+)['"]/g;

/** A relative import from `from` (both below src/), as a path below src/. */
function joined(from: string, spec: string): string {
  const parts = from.split('/').slice(0, -1);
  for (const piece of spec.split('/')) {
    if (piece === '..') parts.pop();
    else if (piece !== '.') parts.push(piece);
  }
  return parts.join('/');
}

/**
 * What breaks the order: an import into a higher area or a neighbour on the same line, a module
 * in no listed area. `files` maps each path below src/ to its text.
 */
function layerBreaks(files: ReadonlyMap<string, string>, rank: Map<string, number>): string[] {
  const breaks: string[] = [];
  for (const [path, text] of files) {
    if (outside(path)) continue;
    const own = areaOf(path, rank);
    if (own === null) {
      breaks.push(`${path}: in no area of layers.txt`);
      continue;
    }
    for (const m of text.matchAll(IMPORTS)) {
      const target = joined(path, m[1] ?? m[2] ?? m[3]);
      const theirs = areaOf(target, rank);
      if (theirs === null || theirs === own) continue;
      if (rank.get(theirs)! >= rank.get(own)!) breaks.push(`${path} (${own}) imports ${target} (${theirs})`);
    }
  }
  return breaks;
}

function sources(dir: string, below = ''): Map<string, string> {
  const out = new Map<string, string>();
  for (const name of readdirSync(dir)) {
    const path = `${dir}/${name}`;
    const rel = below === '' ? name : `${below}/${name}`;
    if (statSync(path).isDirectory()) for (const [p, t] of sources(path, rel)) out.set(p, t);
    else if (/\.tsx?$/.test(name)) out.set(rel, readFileSync(path, 'utf8'));
  }
  return out;
}

describe('the page layers', () => {
  const rank = readLayers(readFileSync(`${node.cwd()}/layers.txt`, 'utf8'));

  it('no module imports a higher area or a neighbour on its line', () => {
    const files = sources(SRC);
    // The reading finds what it is meant to find.
    expect(files.has('main.tsx') && files.has('stores/tasksStore.ts')).toBe(true);
    expect(layerBreaks(files, rank)).toEqual([]);
  });

  it.each([
    ['an import upward breaks the order', 'lib/dates.ts', "import { useTasksStore } from '../stores/tasksStore';", ['lib/dates.ts (lib) imports stores/tasksStore (stores)']],
    ['a dynamic import upward breaks it', 'components/ui/Button.tsx', "const s = import('../../screens/today/routes');", ['components/ui/Button.tsx (components) imports screens/today/routes (screens)']],
    ['an import of a neighbour on the same line breaks it', 'api/client.ts', "export { applyTheme } from '../styles/theme';", ['api/client.ts (api) imports styles/theme (styles)']],
    ['a module in no area breaks it', 'extra/thing.ts', "import { api } from '../api/client';", ['extra/thing.ts: in no area of layers.txt']],
    ['imports downward are fine', 'screens/x/X.tsx', "import { Button } from '../../components/ui/Button';\nimport type { Task } from '../../api/types';", []],
    ['a test may import anything', 'lib/dates.test.ts', "import { MainApp } from '../app/MainApp';", []],
  ])('%s', (_, path, text, expected) => {
    expect(layerBreaks(new Map([[path, text]]), rank)).toEqual(expected);
  });
});
