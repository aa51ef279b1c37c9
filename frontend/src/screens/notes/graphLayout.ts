import type { GraphEdge } from '../../api/types';

export interface GraphPoint {
  id: string;
  title: string;
  x: number;
  y: number;
  vx: number;
  vy: number;
}

export const GRAPH_STEPS = 240;

const GOLDEN_ANGLE = Math.PI * (3 - Math.sqrt(5));

/**
 * The notes at rest before settling: spread evenly over the room they are laid out in (a
 * sunflower's seeds, the first at the centre), so that many notes start apart rather than on a ring.
 */
export function seedLayout(nodes: readonly { id: string; title: string }[], width: number, height: number): GraphPoint[] {
  const f = layoutFrame(nodes, width, height);
  const cx = (f.left + f.right) / 2;
  const cy = (f.top + f.bottom) / 2;
  const rx = (0.8 * (f.right - f.left)) / 2;
  const ry = (0.8 * (f.bottom - f.top)) / 2;
  const n = Math.max(1, nodes.length);
  return nodes.map((node, i) => {
    const r = Math.sqrt(i / n);
    return { id: node.id, title: node.title, x: cx + rx * r * Math.cos(i * GOLDEN_ANGLE), y: cy + ry * r * Math.sin(i * GOLDEN_ANGLE), vx: 0, vy: 0 };
  });
}

/**
 * The spacing the notes settle at: each gets an equal share of the room, within bounds (a few
 * notes stay near each other, many get as much room as there is).
 */
function spacing(n: number, f: LabelBox): number {
  const room = Math.max(1, f.right - f.left) * Math.max(1, f.bottom - f.top);
  return Math.min(160, Math.max(12, 0.9 * Math.sqrt(room / Math.max(1, n))));
}

/**
 * One step of the force layout, sized to its room: every pair pushes apart and every link pulls
 * together about the spacing that shares the room out, a light pull keeps the notes about the
 * centre, and no note moves more than `heat` (1 at the start, cooling towards 0) lets it.
 */
export function graphStep(points: readonly GraphPoint[], edges: readonly GraphEdge[], width: number, height: number, heat = 1): GraphPoint[] {
  const next = points.map((p) => ({ ...p }));
  const n = next.length;
  if (n === 0) return next;
  const f = layoutFrame(next, width, height);
  const k = spacing(n, f);
  const cx = (f.left + f.right) / 2;
  const cy = (f.top + f.bottom) / 2;
  const dx = new Float64Array(n);
  const dy = new Float64Array(n);
  for (let i = 0; i < n; i++) {
    for (let j = i + 1; j < n; j++) {
      let x = next[i].x - next[j].x;
      let y = next[i].y - next[j].y;
      let d = Math.hypot(x, y);
      if (d < 0.01) {
        // Notes on one spot part along a fixed direction.
        x = 0.01 * Math.cos(i + j);
        y = 0.01 * Math.sin(i + j);
        d = 0.01;
      }
      const push = (k * k) / d;
      dx[i] += (x / d) * push;
      dy[i] += (y / d) * push;
      dx[j] -= (x / d) * push;
      dy[j] -= (y / d) * push;
    }
  }
  const index = new Map(next.map((p, i) => [p.id, i]));
  for (const e of edges) {
    const s = index.get(e.source);
    const t = index.get(e.target);
    if (s === undefined || t === undefined || s === t) continue;
    const x = next[s].x - next[t].x;
    const y = next[s].y - next[t].y;
    const d = Math.hypot(x, y) || 0.01;
    const pull = (d * d) / k;
    dx[s] -= (x / d) * pull;
    dy[s] -= (y / d) * pull;
    dx[t] += (x / d) * pull;
    dy[t] += (y / d) * pull;
  }
  const limit = Math.max(1, heat * 0.1 * Math.max(f.right - f.left, f.bottom - f.top));
  for (let i = 0; i < n; i++) {
    const p = next[i];
    // The pull to the centre grows with the distance, enough to hold unlinked notes in the room.
    dx[i] += ((cx - p.x) * k) / 50;
    dy[i] += ((cy - p.y) * k) / 50;
    const d = Math.hypot(dx[i], dy[i]);
    const move = d > limit ? limit / d : 1;
    p.vx = dx[i] * move;
    p.vy = dy[i] * move;
    p.x += p.vx;
    p.y += p.vy;
  }
  return next;
}

export function graphLabel(title: string): string {
  return title.length > 24 ? `${title.slice(0, 22)}...` : title;
}

// ---- fitting the drawing to its pane ----

/** Steps run per display frame: the layout's 240 steps settle in about a second. */
export const STEPS_PER_FRAME = 4;

export const NODE_RADIUS = 10;
const LABEL_OFFSET = 22;
const LABEL_HEIGHT = 14;
// 11-px type averages a little over 6 px a character.
const CHAR_WIDTH = 6.2;
const PAD = 6;

export interface LabelBox {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** Half the width of a note's label. */
const labelHalfWidth = (title: string) => (graphLabel(title).length * CHAR_WIDTH) / 2 + 2;

/** The box the node's label takes, centred under the node. */
export function labelBox(p: Pick<GraphPoint, 'x' | 'y' | 'title'>): LabelBox {
  const half = labelHalfWidth(p.title);
  const top = p.y + LABEL_OFFSET - LABEL_HEIGHT + 3;
  return { left: p.x - half, top, right: p.x + half, bottom: top + LABEL_HEIGHT };
}

const overlap = (a: LabelBox, b: LabelBox) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

/**
 * The box the notes' centres stand in: room at the sides for half the widest label, above for a
 * note, below for its label. A pane too small for that gives its centre line.
 */
export function layoutFrame(points: readonly Pick<GraphPoint, 'title'>[], width: number, height: number): LabelBox {
  let half = NODE_RADIUS;
  for (const p of points) half = Math.max(half, labelHalfWidth(p.title));
  half += PAD;
  const top = NODE_RADIUS + PAD;
  const bottom = height - LABEL_OFFSET - PAD;
  return {
    left: half <= width - half ? half : width / 2,
    right: half <= width - half ? width - half : width / 2,
    top: top <= bottom ? top : height / 2,
    bottom: top <= bottom ? bottom : height / 2,
  };
}

/**
 * Brings the whole layout inside the pane, notes and labels: a layout wider or taller than its
 * room is shrunk to it about its middle, one that stands out of it is moved in. Unlike pushing
 * each note in at the border, this keeps the notes apart as they were.
 */
export function keepInside(points: readonly GraphPoint[], width: number, height: number): GraphPoint[] {
  if (points.length === 0) return [...points];
  const f = layoutFrame(points, width, height);
  let [minX, maxX, minY, maxY] = [Infinity, -Infinity, Infinity, -Infinity];
  for (const p of points) {
    minX = Math.min(minX, p.x);
    maxX = Math.max(maxX, p.x);
    minY = Math.min(minY, p.y);
    maxY = Math.max(maxY, p.y);
  }
  const axis = (lo: number, hi: number, from: number, to: number) => {
    const scale = hi - lo > to - from ? (to - from) / (hi - lo) : 1;
    const mid = (lo + hi) / 2;
    const half = ((hi - lo) * scale) / 2;
    const at = Math.min(to - half, Math.max(from + half, mid));
    return (v: number) => at + (v - mid) * scale;
  };
  const fx = axis(minX, maxX, f.left, f.right);
  const fy = axis(minY, maxY, f.top, f.bottom);
  return points.map((p) => {
    const x = fx(p.x);
    const y = fy(p.y);
    return x === p.x && y === p.y ? p : { ...p, x, y };
  });
}

/** Pushes apart, half each way, the nodes whose labels overlap, along the shorter way out. */
export function separateLabels(points: readonly GraphPoint[]): GraphPoint[] {
  const next = points.map((p) => ({ ...p }));
  // A label's size is its title's: worked out once, not for every pair.
  const half = next.map((p) => labelHalfWidth(p.title));
  const box = (i: number): LabelBox => {
    const top = next[i].y + LABEL_OFFSET - LABEL_HEIGHT + 3;
    return { left: next[i].x - half[i], top, right: next[i].x + half[i], bottom: top + LABEL_HEIGHT };
  };
  for (let i = 0; i < next.length; i++) {
    for (let j = i + 1; j < next.length; j++) {
      // Labels are one line high: those far apart in height never meet.
      if (Math.abs(next[i].y - next[j].y) >= LABEL_HEIGHT) continue;
      const a = box(i);
      const b = box(j);
      if (!overlap(a, b)) continue;
      const dx = Math.min(a.right, b.right) - Math.max(a.left, b.left);
      const dy = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
      const sign = (d: number) => (d >= 0 ? 1 : -1);
      if (dy <= dx) {
        const s = sign(next[j].y - next[i].y) * (dy / 2 + 0.5);
        next[i].y -= s;
        next[j].y += s;
      } else {
        const s = sign(next[j].x - next[i].x) * (dx / 2 + 0.5);
        next[i].x -= s;
        next[j].x += s;
      }
    }
  }
  return next;
}

/** One step of the layout as drawn: the forces, then labels apart, then everything inside the pane. */
export function paneStep(points: readonly GraphPoint[], edges: readonly GraphEdge[], width: number, height: number, heat = 1): GraphPoint[] {
  return keepInside(separateLabels(graphStep(points, edges, width, height, heat)), width, height);
}

/**
 * The nodes whose labels are drawn: the current note's first, then each in order unless it
 * would overlap one already drawn (its title still shows on hover).
 */
export function shownLabels(points: readonly GraphPoint[], currentId?: string | null): Set<string> {
  const order = [...points].sort((a, b) => Number(b.id === currentId) - Number(a.id === currentId));
  const placed: LabelBox[] = [];
  const shown = new Set<string>();
  for (const p of order) {
    const box = labelBox(p);
    if (placed.some((q) => overlap(q, box))) continue;
    placed.push(box);
    shown.add(p.id);
  }
  return shown;
}

// ---- settling, a batch of steps per frame (on the page or in the worker) ----

/** What the layout's worker is asked: a new layout to settle, or its next steps. */
export type LayoutAsk =
  | { type: 'start'; run: number; points: GraphPoint[]; edges: readonly GraphEdge[]; width: number; height: number }
  | { type: 'next'; run: number };

/** What it answers after each batch of steps. */
export interface LayoutAnswer {
  run: number;
  points: GraphPoint[];
  done: boolean;
}

/** One layout being settled: its steps so far, a batch at a time. */
export class LayoutSteps {
  private steps = 0;
  constructor(
    private points: GraphPoint[],
    private readonly edges: readonly GraphEdge[],
    private readonly width: number,
    private readonly height: number,
  ) {}

  get done(): boolean {
    return this.steps >= GRAPH_STEPS || this.points.length === 0;
  }

  /** One display frame's worth of steps. */
  batch(): GraphPoint[] {
    for (let i = 0; i < STEPS_PER_FRAME && !this.done; i++, this.steps++)
      this.points = paneStep(this.points, this.edges, this.width, this.height, 1 - this.steps / GRAPH_STEPS);
    return this.points;
  }
}
