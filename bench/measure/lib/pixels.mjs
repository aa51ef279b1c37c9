// The screen seen from outside: build/measure/pixels (tools/measure_pixels.cpp) clicks through
// XTEST and watches the root window's pixels.
import { spawn } from 'node:child_process';

import { shownCentre } from './page.mjs';
import { pixelsBin } from './setup.mjs';

/**
 * The pixel watcher (tools/measure_pixels.cpp): XTEST input and the root window's pixels. Each
 * command answers the lines up to its last ("ok", "changes" or "end").
 */
export function startPixels() {
  const child = spawn(pixelsBin, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = [];
  let wake = null;
  let buffer = '';
  child.stdout.on('data', (chunk) => {
    buffer += chunk;
    for (let i; (i = buffer.indexOf('\n')) >= 0; ) {
      lines.push(buffer.slice(0, i));
      buffer = buffer.slice(i + 1);
    }
    wake?.();
  });
  child.on('exit', () => wake?.());
  const nextLine = async () => {
    while (lines.length === 0) {
      if (child.exitCode !== null) throw new Error('the pixel watcher ended');
      await new Promise((r) => (wake = r));
    }
    return lines.shift();
  };
  let queue = Promise.resolve();
  return {
    ask(command) {
      const answer = queue.then(async () => {
        child.stdin.write(`${command}\n`);
        const out = [];
        for (;;) {
          const line = await nextLine();
          out.push(line);
          if (/^(ok|changes|end|error)\b/.test(line)) return out;
        }
      });
      queue = answer.catch(() => undefined);
      return answer;
    },
    stop() {
      child.stdin.end('quit\n');
    },
  };
}

/** Where the page's point (0, 0) is on the screen: the pointer is moved there and the page says where it saw it. */
export async function pageOffset(session, px) {
  await session.execute(
    `window.__pointerAt = null;
     window.__pointerSeen = (e) => (window.__pointerAt = [e.clientX, e.clientY]);
     window.addEventListener('pointermove', window.__pointerSeen, true);`,
  );
  await px.ask('move 590 390');
  await px.ask('move 600 400');
  const at = await session.executeAsync(
    `const done = arguments[0];
     const end = performance.now() + 3000;
     const look = () => {
       if (window.__pointerAt || performance.now() > end) {
         window.removeEventListener('pointermove', window.__pointerSeen, true);
         return done(window.__pointerAt);
       }
       setTimeout(look, 10);
     };
     look();`,
  );
  return at ? { x: 600 - at[0], y: 400 - at[1] } : null;
}

/**
 * Clicks through XTEST the element `css` (and `text`) names and answers, from the screen's own
 * pixels, the first and the last change of 200 pixels or more after the click before 2 s without
 * one (6 s at most), in ms after the click.
 */
export async function clickSeen(session, px, offset, css, text = null) {
  const c = await shownCentre(session, css, text);
  if (!c) return null;
  const [line] = await px.ask(`click ${c.x + offset.x} ${c.y + offset.y} 2000 6000`);
  const [, , first, last, count] = line.split(' ').map(Number);
  return { first: first < 0 ? null : first, last: last < 0 ? null : last, count };
}

