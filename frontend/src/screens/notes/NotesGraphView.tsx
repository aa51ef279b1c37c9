import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { GraphEdge } from '../../api/types';
import {
  circleLayout,
  GRAPH_STEPS,
  graphLabel,
  keepInside,
  NODE_RADIUS,
  paneStep,
  shownLabels,
  STEPS_PER_FRAME,
  type GraphPoint,
} from './graphLayout';

export interface NotesGraphViewProps {
  nodes: readonly { id: string; title: string }[];
  edges: readonly GraphEdge[];
  onNodeClick: (id: string) => void;
  /** The note open now, marked in the drawing. */
  currentId?: string | null;
  /** A fixed size; without one the drawing fills its pane. */
  width?: number;
  height?: number;
}

// White on the dark page, black on the light one.
const EDGE_COLOUR = 'rgb(var(--rgb-ring) / 0.2)';
const FALLBACK = { width: 800, height: 600 };
const MIN = { width: 240, height: 200 };

/** The pane's size, followed as it changes. */
function usePaneSize(fixed: { width?: number; height?: number }) {
  const ref = useRef<HTMLDivElement | null>(null);
  const [size, setSize] = useState(FALLBACK);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el || (fixed.width && fixed.height)) return;
    const read = () => {
      const r = el.getBoundingClientRect();
      if (r.width > 0 && r.height > 0) {
        const next = { width: Math.max(MIN.width, Math.floor(r.width)), height: Math.max(MIN.height, Math.floor(r.height)) };
        setSize((s) => (s.width === next.width && s.height === next.height ? s : next));
      }
    };
    read();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(read);
    observer.observe(el);
    return () => observer.disconnect();
  }, [fixed.width, fixed.height]);
  return { ref, width: fixed.width ?? size.width, height: fixed.height ?? size.height };
}

/** Notes as dots and their wiki links as lines, settling by a short force simulation. */
export function NotesGraphView({ nodes, edges, onNodeClick, currentId, width: fixedWidth, height: fixedHeight }: NotesGraphViewProps) {
  const { ref, width, height } = usePaneSize({ width: fixedWidth, height: fixedHeight });
  const [points, setPoints] = useState<GraphPoint[]>([]);
  const current = useRef<GraphPoint[]>([]);
  const idsKey = nodes.map((n) => n.id).join(',');
  const nodesRef = useRef(nodes);
  nodesRef.current = nodes;

  // A new set of notes starts again on the circle; a new pane size stretches the layout to it.
  const placed = useRef({ key: '', width, height });
  useEffect(() => {
    const was = placed.current;
    const next =
      was.key === idsKey
        ? keepInside(
            current.current.map((p) => ({ ...p, x: (p.x * width) / was.width, y: (p.y * height) / was.height })),
            width,
            height,
          )
        : circleLayout(nodesRef.current, width, height);
    placed.current = { key: idsKey, width, height };
    current.current = next;
    setPoints(next);
  }, [idsKey, width, height]);

  // Titles may change without the set of notes changing.
  useEffect(() => {
    const titles = new Map(nodes.map((n) => [n.id, n.title]));
    current.current = current.current.map((p) => ({ ...p, title: titles.get(p.id) ?? p.title }));
  }, [nodes]);

  useEffect(() => {
    let steps = 0;
    let handle = 0;
    const tick = () => {
      for (let i = 0; i < STEPS_PER_FRAME && steps < GRAPH_STEPS; i++, steps++) {
        current.current = paneStep(current.current, edges, width, height);
      }
      setPoints(current.current);
      if (steps < GRAPH_STEPS) handle = requestAnimationFrame(tick);
    };
    handle = requestAnimationFrame(tick);
    return () => cancelAnimationFrame(handle);
  }, [edges, width, height, idsKey]);

  const pane = 'flex min-h-[200px] min-w-0 flex-1 self-stretch';
  if (points.length === 0)
    return (
      <div ref={ref} className={`${pane} items-center justify-center text-sm text-text-faint`} data-testid="graph-empty">
        No notes yet. Wiki-links between notes will appear here.
      </div>
    );

  const at = new Map(points.map((p) => [p.id, p]));
  const labelled = shownLabels(points, currentId);
  // The current note is drawn last, over its neighbours.
  const ordered = [...points].sort((a, b) => Number(a.id === currentId) - Number(b.id === currentId));
  return (
    <div ref={ref} className={`${pane} overflow-hidden`}>
      <svg width={width} height={height} className="rounded-xl bg-bg-soft" data-testid="notes-graph" role="img" aria-label="Notes graph">
        {edges.map((e) => {
          const s = at.get(e.source);
          const t = at.get(e.target);
          if (!s || !t) return null;
          return <line key={`${e.source}>${e.target}`} x1={s.x} y1={s.y} x2={t.x} y2={t.y} stroke={EDGE_COLOUR} strokeWidth={1} />;
        })}
        {ordered.map((p) => {
          const isCurrent = p.id === currentId;
          return (
            <g
              key={p.id}
              transform={`translate(${p.x},${p.y})`}
              className="cursor-pointer"
              onClick={() => onNodeClick(p.id)}
              data-node={p.id}
              data-current={isCurrent || undefined}
              role="button"
              aria-label={p.title}
              aria-current={isCurrent || undefined}
            >
              <title>{p.title}</title>
              {isCurrent && <circle r={NODE_RADIUS + 5} fill="none" stroke="var(--text)" strokeWidth={2} />}
              <circle r={NODE_RADIUS} fill="var(--accent)" />
              {labelled.has(p.id) && (
                <text
                  y={22}
                  textAnchor="middle"
                  fontSize={11}
                  fontWeight={isCurrent ? 600 : 400}
                  fill={isCurrent ? 'var(--text)' : 'var(--text-dim)'}
                  data-testid="graph-label"
                >
                  {graphLabel(p.title)}
                </text>
              )}
            </g>
          );
        })}
      </svg>
    </div>
  );
}
