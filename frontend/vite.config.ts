import { defineConfig } from 'vitest/config';
import { availableParallelism } from 'node:os';

// Date tests run in a zone with daylight-saving changes (QUILLO_TEST_TZ names another, to check
// that tests hold in any zone); the workers inherit it.
process.env.TZ = process.env.QUILLO_TEST_TZ || 'Europe/Berlin';
import tailwindcss from 'tailwindcss';
import tailwindConfig from './tailwind.config.js';
import { elementBoxModel, registeredDefaults } from './src/styles/registeredDefaults';

// The back end embeds exactly what lands in dist/: the page, its script modules (the entry and
// one per window root and per screen, fetched on first use), one style sheet and the icons.
// Nothing may be inlined (no preload polyfill, no data URLs): the page runs under a policy
// without inline code. Preload links are fine: the page names the shared libraries beside the
// entry, and a chunk fetched later asks for its own imports at once, not one after another.
const SHARED_LIBRARIES =
  /\/node_modules\/(react|react-dom|scheduler|zustand|framer-motion|motion-dom|motion-utils|@radix-ui|@floating-ui|lucide-react|@dnd-kit|@tanstack|date-fns|clsx|tailwind-merge|react-remove-scroll[^/]*|use-callback-ref|use-sidecar|aria-hidden|tslib|get-nonce|react-style-singleton|detect-node-es)\//;

// Groups of the shared libraries, each a module of its own, so that a window parses only the
// groups its first screen imports: the start screen has no use for the animation library, which
// only the popover, the compact view, the reports and the layers above the screens draw with.
const LIBRARY_GROUPS: ReadonlyArray<readonly [string, RegExp]> = [
  ['motion', /\/node_modules\/(framer-motion|motion-dom|motion-utils)\//],
  ['dnd', /\/node_modules\/@dnd-kit\//],
  ['date-fns', /\/node_modules\/date-fns\//],
  ['virtual', /\/node_modules\/@tanstack\//],
  ['radix', /\/node_modules\/(@radix-ui|@floating-ui|react-remove-scroll[^/]*|use-callback-ref|use-sidecar|aria-hidden|tslib|get-nonce|react-style-singleton|detect-node-es)\//],
];

// What the main window asks for its first screen's data, while the screen's code is still read.
const START_DATA_ROOTS = ['/src/app/startData.ts'];
// The main window's first screen: its root and the start screen.
const START_ROOTS = ['/src/app/MainApp.tsx', '/src/screens/dashboard/routes.tsx'];
// The screen most often opened next, whose code is fetched right after the first frame.
const NEXT_ROOTS = ['/src/screens/today/routes.tsx'];
// The other windows' roots, whose code must not carry the main window's.
const OTHER_ROOTS = ['/src/windows/CapturePopover.tsx', '/src/windows/ResultWindow.tsx'];

interface ModuleGraph {
  getModuleIds: () => IterableIterator<string>;
  getModuleInfo: (id: string) => { importedIds: readonly string[]; isEntry: boolean } | null;
}

const windowName = (root: string) => root.replace(/^.*\/(\w+)\.tsx$/, '$1');

/** Every module `roots` import statically, themselves included. */
function staticClosure(roots: readonly string[], graph: ModuleGraph): Set<string> {
  const seen = new Set<string>();
  const walk = (id: string) => {
    if (seen.has(id)) return;
    seen.add(id);
    for (const next of graph.getModuleInfo(id)?.importedIds ?? []) walk(next);
  };
  roots.forEach(walk);
  return seen;
}

/**
 * The page's own modules that the main window's first screen needs, as two modules (the code
 * that asks for its data, and the rest), and those the other windows need as well, as others
 * ('shared…'): the engine pays for each module it fetches, links and runs, and the start screen
 * alone read about forty. The day plan, opened next most often, reads one more. What the entry
 * itself imports stays in the entry; the other screens keep chunks of their own.
 */
function startGroups(graph: ModuleGraph): Map<string, string> {
  const ids = [...graph.getModuleIds()];
  const find = (roots: readonly string[]) => ids.filter((m) => roots.some((r) => m.endsWith(r)));
  const own = (m: string) => !m.includes('/node_modules/');
  const others = OTHER_ROOTS.map((root) => staticClosure(find([root]), graph));
  const groups = new Map<string, string>();
  // Named, the entry's modules stay together: a group takes in whatever it imports that belongs
  // to no group.
  for (const m of staticClosure(ids.filter((m) => graph.getModuleInfo(m)?.isEntry), graph)) if (own(m)) groups.set(m, 'index');
  const place = (roots: readonly string[], name: string) => {
    for (const m of staticClosure(find(roots), graph)) {
      if (!own(m) || groups.has(m)) continue;
      const alsoIn = OTHER_ROOTS.filter((_, i) => others[i].has(m));
      groups.set(m, alsoIn.length === 0 ? name : alsoIn.length === OTHER_ROOTS.length ? 'shared' : `shared-${windowName(alsoIn[0])}`);
    }
  };
  // The data's code first, and smaller: its requests go out before the screen's code is run.
  place(START_DATA_ROOTS, 'start-data');
  place(START_ROOTS, 'start');
  place(NEXT_ROOTS, 'today');
  return groups;
}

// Worked out once per build: the graph is the same for every module of it.
const startGroupsOf = new WeakMap<ModuleGraph, Map<string, string>>();
function startGroupOf(id: string, graph: ModuleGraph): string | undefined {
  let groups = startGroupsOf.get(graph);
  if (!groups) startGroupsOf.set(graph, (groups = startGroups(graph)));
  return groups.get(id);
}

/** Where the build lists the main window's first modules, for the back end to hint with its page. */
const MAIN_PRELOADS_FILE = 'main-preloads.txt';

interface OutputChunkLike {
  type: 'chunk' | 'asset';
  name?: string;
  fileName: string;
  imports?: readonly string[];
}

/**
 * Lists the modules the main window's first screen imports (the start groups and what they import
 * in turn, the entry's own preloads left out), one "/assets/..." path a line. The page is the same
 * for every window, so the list cannot stand in it: the back end sends it as Link headers with the
 * main window's page alone, and the engine fetches those modules beside the page's own instead of
 * only once the entry has run and asked for them.
 */
function mainPreloads() {
  return {
    name: 'main-preloads',
    generateBundle(_options: unknown, bundle: Record<string, OutputChunkLike>) {
      const chunks = Object.values(bundle).filter((c) => c.type === 'chunk');
      const byFile = new Map(chunks.map((c) => [c.fileName, c]));
      const entry = chunks.find((c) => c.name === 'index');
      const known = new Set([entry?.fileName, ...(entry?.imports ?? [])]);
      const listed: string[] = [];
      const add = (file: string) => {
        if (known.has(file)) return;
        known.add(file);
        listed.push(file);
        for (const next of byFile.get(file)?.imports ?? []) add(next);
      };
      for (const name of ['start-data', 'start']) {
        const chunk = chunks.find((c) => c.name === name);
        if (chunk) add(chunk.fileName);
      }
      (this as unknown as { emitFile: (f: object) => void }).emitFile({
        type: 'asset',
        fileName: MAIN_PRELOADS_FILE,
        source: listed.map((f) => `/${f}\n`).join(''),
      });
    },
  };
}

export default defineConfig({
  plugins: [mainPreloads()],
  base: '/',
  esbuild: {
    jsx: 'automatic',
  },
  css: {
    postcss: {
      plugins: [tailwindcss(tailwindConfig), registeredDefaults(), elementBoxModel()],
    },
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    sourcemap: false,
    chunkSizeWarningLimit: 2048,
    rollupOptions: {
      // Library "use client" markers mean nothing to a single-page bundle.
      onwarn(warning, warn) {
        if (warning.code !== 'MODULE_LEVEL_DIRECTIVE') warn(warning);
      },
      output: {
        // The shared libraries travel as a few modules rather than dozens of small ones fetched
        // one after another; the editor's and the markdown renderer's stay with the screens that
        // use them.
        manualChunks: (id, graph) =>
          SHARED_LIBRARIES.test(id) ? (LIBRARY_GROUPS.find(([, re]) => re.test(id))?.[0] ?? 'vendor') : startGroupOf(id, graph),
        // One sheet without code splitting is called "style.css"; keep the page's names alike.
        assetFileNames: (asset) =>
          asset.names.some((n) => n.endsWith('.css')) ? 'assets/index-[hash][extname]' : 'assets/[name]-[hash][extname]',
      },
    },
  },
  server: {
    port: 1420,
    strictPort: true,
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    restoreMocks: true,
    setupFiles: ['src/test/setup.ts'],
    // Each file runs in a process of its own (vitest's default), and a runaway one ends at a bound
    // far above what any file needs (about 300 MB): it fails there, named, instead of taking the
    // machine's memory with it.
    pool: 'forks',
    // As many workers as cores (vitest's own default leaves one to its main process, which only
    // hands out files: on two cores that halved the suite's speed).
    poolOptions: {
      forks: { isolate: true, maxForks: Math.max(2, availableParallelism()), execArgv: ['--max-old-space-size=1536'] },
    },
    // Generous limits for slow CI machines; a real fault still fails.
    testTimeout: 30000,
    hookTimeout: 30000,
  },
});
