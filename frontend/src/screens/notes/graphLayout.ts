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

/** Node i of n on a circle around the centre, at rest. */
export function circleLayout(nodes: readonly { id: string; title: string }[], width: number, height: number): GraphPoint[] {
  const r = 0.3 * Math.min(width, height);
  const n = Math.max(1, nodes.length);
  return nodes.map((node, i) => ({
    id: node.id,
    title: node.title,
    x: width / 2 + r * Math.cos((2 * Math.PI * i) / n),
    y: height / 2 + r * Math.sin((2 * Math.PI * i) / n),
    vx: 0,
    vy: 0,
  }));
}

/** One step of the force layout: repulsion between all pairs, springs along edges, a pull to the centre, damping. */
export function graphStep(points: readonly GraphPoint[], edges: readonly GraphEdge[], width: number, height: number): GraphPoint[] {
  const next = points.map((p) => ({ ...p }));
  if (next.length === 0) return next;
  for (let i = 0; i < next.length; i++) {
    for (let j = i + 1; j < next.length; j++) {
      const a = next[i];
      const b = next[j];
      const dx = b.x - a.x;
      const dy = b.y - a.y;
      const d2 = Math.max(50, dx * dx + dy * dy);
      const d = Math.sqrt(d2);
      const f = 4000 / d2;
      a.vx -= (f * dx) / d;
      a.vy -= (f * dy) / d;
      b.vx += (f * dx) / d;
      b.vy += (f * dy) / d;
    }
  }
  const byId = new Map(next.map((p) => [p.id, p]));
  for (const e of edges) {
    const s = byId.get(e.source);
    const t = byId.get(e.target);
    if (!s || !t) continue;
    const dx = t.x - s.x;
    const dy = t.y - s.y;
    const d = Math.sqrt(dx * dx + dy * dy) || 1;
    const f = (d - 120) * 0.02;
    s.vx += (f * dx) / d;
    s.vy += (f * dy) / d;
    t.vx -= (f * dx) / d;
    t.vy -= (f * dy) / d;
  }
  for (const p of next) {
    p.vx += (width / 2 - p.x) * 0.005;
    p.vy += (height / 2 - p.y) * 0.005;
    p.vx *= 0.78;
    p.vy *= 0.78;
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

/** The box the node's label takes, centred under the node. */
export function labelBox(p: Pick<GraphPoint, 'x' | 'y' | 'title'>): LabelBox {
  const half = (graphLabel(p.title).length * CHAR_WIDTH) / 2 + 2;
  const top = p.y + LABEL_OFFSET - LABEL_HEIGHT + 3;
  return { left: p.x - half, top, right: p.x + half, bottom: top + LABEL_HEIGHT };
}

const overlap = (a: LabelBox, b: LabelBox) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

/** Moves each node so that it and its label lie inside the pane (a pane too small keeps it centred). */
export function keepInside(points: readonly GraphPoint[], width: number, height: number): GraphPoint[] {
  return points.map((p) => {
    const half = Math.max(NODE_RADIUS, (labelBox(p).right - labelBox(p).left) / 2) + PAD;
    const minX = half;
    const maxX = width - half;
    const minY = NODE_RADIUS + PAD;
    const maxY = height - LABEL_OFFSET - PAD;
    const x = minX > maxX ? width / 2 : Math.min(maxX, Math.max(minX, p.x));
    const y = minY > maxY ? height / 2 : Math.min(maxY, Math.max(minY, p.y));
    return x === p.x && y === p.y ? p : { ...p, x, y, vx: x === p.x ? p.vx : 0, vy: y === p.y ? p.vy : 0 };
  });
}

/** Pushes apart, half each way, the nodes whose labels overlap, along the shorter way out. */
export function separateLabels(points: readonly GraphPoint[]): GraphPoint[] {
  const next = points.map((p) => ({ ...p }));
  for (let i = 0; i < next.length; i++) {
    for (let j = i + 1; j < next.length; j++) {
      const a = labelBox(next[i]);
      const b = labelBox(next[j]);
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
export function paneStep(points: readonly GraphPoint[], edges: readonly GraphEdge[], width: number, height: number): GraphPoint[] {
  return keepInside(separateLabels(graphStep(points, edges, width, height)), width, height);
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
    for (let i = 0; i < STEPS_PER_FRAME && !this.done; i++, this.steps++) this.points = paneStep(this.points, this.edges, this.width, this.height);
    return this.points;
  }
}
