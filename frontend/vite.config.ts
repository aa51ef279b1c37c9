import { defineConfig } from 'vitest/config';

// Date tests run in a zone with daylight-saving changes; the workers inherit it.
process.env.TZ = 'Europe/Berlin';
import tailwindcss from 'tailwindcss';
import tailwindConfig from './tailwind.config.js';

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

export default defineConfig({
  base: '/',
  esbuild: {
    jsx: 'automatic',
  },
  css: {
    postcss: {
      plugins: [tailwindcss(tailwindConfig)],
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
        manualChunks: (id) => (SHARED_LIBRARIES.test(id) ? (LIBRARY_GROUPS.find(([, re]) => re.test(id))?.[0] ?? 'vendor') : undefined),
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
    // Generous limits for slow CI machines; a real fault still fails.
    testTimeout: 30000,
    hookTimeout: 30000,
  },
});
