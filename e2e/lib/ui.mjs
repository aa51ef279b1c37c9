// What a person does in the page, as WebDriver calls: find, click, type, hover, drag; plus
// waiting for the page to reach a state and moving between screens.
import { setTimeout as sleep } from 'node:timers/promises';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const ref = (id) => ({ [ELEMENT]: id, ELEMENT: id });

// A screen fading in or a dialog fading out may leave a target briefly unreachable.
const SETTLING = new Set(['element not interactable', 'element click intercepted', 'stale element reference']);

async function settled(fn, timeoutMs = 5000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    try {
      return await fn();
    } catch (e) {
      if (!SETTLING.has(e.error) || Date.now() > end) throw e;
      await sleep(100);
    }
  }
}

export function ui(app) {
  const s = app.session;

  const self = {
    /** Runs `body` (a function body using `args`) in the page until it answers truthy. */
    async waitUntil(body, args = [], { timeoutMs = 15000, what = body } = {}) {
      const end = Date.now() + timeoutMs;
      for (;;) {
        const value = await s.execute(`const args = arguments; ${body}`, ...args);
        if (value) return value;
        if (Date.now() > end) throw new Error(`timed out waiting for: ${what}`);
        await sleep(80);
      }
    },

    find: (css) => s.waitForElement(css),

    /**
     * Waits until nothing on the page moves: the screen has faded in and every animation or
     * transition that ends has ended (a spinner's never does); then a frame is drawn.
     */
    async still(what = 'the page to be still') {
      await self.waitUntil(
        `const screen = document.querySelector('[data-screen]');
         if (screen && getComputedStyle(screen.parentElement).opacity !== '1') return false;
         return document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getComputedTiming().endTime === Infinity);`,
        [],
        { what },
      );
      await s.executeAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
    },

    /**
     * Waits until the screen shown has drawn every part it draws in stages (no placeholder is left
     * and nothing is marked busy: the rows once read, the charts a render after the figures), then
     * until the page is still.
     */
    async drawn(what = 'the screen drawn') {
      await self.waitUntil(
        `const screen = document.querySelector('[data-screen]');
         return screen !== null && screen.querySelector('[data-skeleton], [aria-busy=true]') === null;`,
        [],
        { what },
      );
      await self.still(what);
    },

    click(css) {
      return settled(async () => {
        const id = await s.waitForElement(css);
        await s.cmd('POST', `/element/${id}/click`, {});
        return id;
      });
    },

    async clickText(css, text) {
      const id = await self.waitUntil(
        `return [...document.querySelectorAll(args[0])].find((e) => e.textContent.trim() === args[1]) ?? null;`,
        [css, text],
        { what: `${css} with text ${text}` },
      );
      await settled(() => s.cmd('POST', `/element/${id[ELEMENT]}/click`, {}));
    },

    type(css, text, { clear = false } = {}) {
      return settled(async () => {
        const id = await s.waitForElement(css);
        if (clear) await s.cmd('POST', `/element/${id}/clear`, {});
        await s.cmd('POST', `/element/${id}/value`, { text });
        return id;
      });
    },

    /** Presses one key (a WebDriver key code such as "\uE007" for Enter) on the focused element. */
    async press(key) {
      await s.cmd('POST', '/actions', {
        actions: [{ type: 'key', id: 'kb', actions: [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }] }],
      });
      await s.cmd('DELETE', '/actions');
    },

    /** Holds the keys down in order and lets them go in reverse, as a shortcut is pressed. */
    async chord(...keys) {
      const down = keys.map((value) => ({ type: 'keyDown', value }));
      const up = [...keys].reverse().map((value) => ({ type: 'keyUp', value }));
      await s.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'kb', actions: [...down, ...up] }] });
      await s.cmd('DELETE', '/actions');
    },

    hover(css) {
      return settled(async () => {
        const id = await s.waitForElement(css);
        await s.cmd('POST', '/actions', {
          actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [{ type: 'pointerMove', duration: 0, origin: ref(id), x: 0, y: 0 }] }],
        });
      });
    },

    /**
     * Presses on `fromCss`, moves in small steps onto `toCss` (offset from its centre), and
     * releases once the page has taken the last move in: with `over` (a text or RegExp), once the
     * drag's spoken words say the held thing is over where it should land, else after the page
     * has drawn the moves. The drag library works out what is under the pointer a render or two
     * after a move: a release that comes before then drops on an older place, or on none.
     */
    async drag(fromCss, toCss, { dy = 0, steps = 12, over } = {}) {
      const from = await s.waitForElement(fromCss);
      const to = await s.waitForElement(toCss);
      const rect = (id) => s.cmd('GET', `/element/${id}/rect`);
      const a = await rect(from);
      const b = await rect(to);
      const ax = Math.round(a.x + a.width / 2);
      const ay = Math.round(a.y + a.height / 2);
      const bx = Math.round(b.x + b.width / 2);
      const by = Math.round(b.y + b.height / 2 + dy);
      const moves = [];
      for (let i = 1; i <= steps; i++) {
        moves.push({ type: 'pointerMove', duration: 30, origin: 'viewport', x: Math.round(ax + ((bx - ax) * i) / steps), y: Math.round(ay + ((by - ay) * i) / steps) });
      }
      const pointer = (actions) =>
        s.cmd('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }] });
      try {
        await pointer([
          { type: 'pointerMove', duration: 0, origin: 'viewport', x: ax, y: ay },
          { type: 'pointerDown', button: 0 },
          { type: 'pointerMove', duration: 50, origin: 'viewport', x: ax, y: ay + 8 },
          ...moves,
        ]);
        if (over !== undefined) {
          const [source, flags] = over instanceof RegExp ? [over.source, over.flags] : [over.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'), ''];
          await self.waitUntil(
            `const want = new RegExp(args[0], args[1]);
             return [...document.querySelectorAll('[id^=DndLiveRegion]')].some((r) => want.test(r.textContent));`,
            [source, flags],
            { what: `the drag to say: ${over}` },
          );
        }
        await s.executeAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
        await pointer([{ type: 'pointerUp', button: 0 }]);
      } finally {
        await s.cmd('DELETE', '/actions');
      }
    },

    /** Asks the main shell for a screen, as the sidebar and footer do. */
    navigate(path) {
      return s.execute(`window.dispatchEvent(new CustomEvent('quillo:nav', { detail: { path: arguments[0] } }));`, path);
    },

    /** The app in this theme ('light' or 'dark'), the page read again so that every window takes it. */
    async inTheme(mode) {
      await self.invokeOk('update_settings', { patch: { 'theme.mode': mode } });
      await s.execute(`localStorage.setItem('theme.mode', arguments[0]);`, mode);
      await s.reload();
      await s.waitForElement('[data-screen]');
    },

    /** Shows a screen (its path when it differs from its kind) and waits until it alone is on screen and faded in. */
    async show(kind, path = kind) {
      await self.navigate(path);
      await self.waitUntil(
        `const s = document.querySelector('[data-screen=' + args[0] + ']');
         return s !== null && document.querySelectorAll('[data-screen]').length === 1 && getComputedStyle(s.parentElement).opacity === '1';`,
        [kind],
        { what: `the ${kind} screen` },
      );
    },

    /**
     * How the text of the first element matching `css` reads, as a person sees it in a picture:
     * the relative luminance (0 black to 1 white) of the ground it stands on (the nearest painted
     * background) and the contrast ratio of its colour against that ground.
     */
    legibility(css) {
      return s.execute(
        `const channels = (c) => {
           const n = (c.match(/[\\d.]+/g) ?? []).map(Number);
           const scale = c.startsWith('color(') ? 1 : 255;
           return { rgb: n.slice(0, 3).map((v) => v / scale), alpha: n.length > 3 ? n[3] : 1 };
         };
         const luminance = ([r, g, b]) => {
           const lin = (v) => (v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
           return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
         };
         const el = document.querySelector(arguments[0]);
         if (!el) return null;
         let ground = null;
         for (let e = el; e && !ground; e = e.parentElement) {
           const c = channels(getComputedStyle(e).backgroundColor);
           if (c.alpha > 0.5) ground = c.rgb;
         }
         ground ??= channels(getComputedStyle(document.documentElement).backgroundColor).rgb;
         const lg = luminance(ground);
         const lt = luminance(channels(getComputedStyle(el).color).rgb);
         return { ground: lg, contrast: (Math.max(lg, lt) + 0.05) / (Math.min(lg, lt) + 0.05) };`,
        css,
      );
    },

    /** Titles of the task rows on screen, in order. */
    rowTitles() {
      return s.execute(`return [...document.querySelectorAll('[data-testid=task-list] > [data-index] > [data-testid=task-row] [data-testid=task-title]')].map((e) => e.textContent);`);
    },

    /** Marks the named screens' tutorials as seen; answers what was stored before, for restoreTutorials. */
    async skipTutorials(...screens) {
      const before = await s.execute(`return localStorage.getItem('tutorial.seen.v1');`);
      await s.execute(
        `const seen = JSON.parse(arguments[0] ?? '{}');
         for (const name of arguments[1]) seen[name] = true;
         localStorage.setItem('tutorial.seen.v1', JSON.stringify(seen));`,
        before,
        screens,
      );
      return before;
    },

    /** Puts back what skipTutorials found. */
    restoreTutorials(before) {
      return s.execute(
        `if (arguments[0] === null) localStorage.removeItem('tutorial.seen.v1');
         else localStorage.setItem('tutorial.seen.v1', arguments[0]);`,
        before,
      );
    },

    async invokeOk(cmd, args) {
      const r = await app.invoke(cmd, args);
      if ('err' in r) throw new Error(`${cmd}: ${JSON.stringify(r.err)}`);
      return r.ok;
    },
  };
  return self;
}

export const KEY = { Backspace: '\uE003', Enter: '\uE007', Escape: '\uE00C', Tab: '\uE004', Space: '\uE00D', Down: '\uE015', Up: '\uE013', Shift: '\uE008', Control: '\uE009' };
