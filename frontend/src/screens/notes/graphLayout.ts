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
