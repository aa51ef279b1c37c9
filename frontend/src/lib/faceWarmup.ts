/**
 * The text faces the screens draw, by size and weight. The first time the engine draws one it
 * looks it up in the system's font configuration: about 5 ms each on a common desktop, which a
 * screen's first visit would otherwise spend before its first frame. Each is drawn once, out of
 * sight, while the page is idle; those the start screen has drawn already cost nothing then.
 */
interface Face {
  px: number;
  weight: number;
  mono?: boolean;
}

const SANS: ReadonlyArray<readonly [number, readonly number[]]> = [
  [9, [400, 600]],
  [10, [400, 600]],
  [11, [400, 500, 600]],
  [12, [400, 500, 600]],
  [14, [400, 500, 600, 700]],
  [16, [400, 500, 600]],
  [18, [600]],
  [20, [600]],
  [24, [600]],
];

export const SCREEN_FACES: readonly Face[] = [
  ...SANS.flatMap(([px, weights]) => weights.map((weight) => ({ px, weight }))),
  ...[11, 12, 14].map((px) => ({ px, weight: 400, mono: true })),
];

/** Draws text in the face once, where no one sees or hears it, and takes it away again. */
export function drawFace(face: Face): void {
  const probe = document.createElement('span');
  probe.setAttribute('aria-hidden', 'true');
  if (face.mono) probe.className = 'font-mono';
  probe.style.cssText = `position:fixed;left:-10000px;top:0;visibility:hidden;white-space:nowrap;font-size:${face.px}px;font-weight:${face.weight}`;
  probe.textContent = 'Aa 09';
  document.body.appendChild(probe);
  void probe.offsetWidth;
  probe.remove();
}

/** One idle step per face. */
export function faceWarmups(): Array<() => Promise<void>> {
  return SCREEN_FACES.map((face) => () => {
    drawFace(face);
    return Promise.resolve();
  });
}
