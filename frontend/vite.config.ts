import { defineConfig } from 'vitest/config';

// Date tests run in a zone with daylight-saving changes; the workers inherit it.
process.env.TZ = 'Europe/Berlin';
import tailwindcss from 'tailwindcss';
import tailwindConfig from './tailwind.config.js';

// The back end embeds exactly what lands in dist/: the page, one script module, one style
// sheet and the icons. Nothing may be split off, preloaded through an inline helper or
// inlined as a data URL, because the page runs under a policy without inline code.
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
    modulePreload: false,
    assetsInlineLimit: 0,
    sourcemap: false,
    // One module by design: the back end embeds it whole.
    chunkSizeWarningLimit: 2048,
    rollupOptions: {
      // Library "use client" markers mean nothing to a single-page bundle.
      onwarn(warning, warn) {
        if (warning.code !== 'MODULE_LEVEL_DIRECTIVE') warn(warning);
      },
      output: {
        inlineDynamicImports: true,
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
