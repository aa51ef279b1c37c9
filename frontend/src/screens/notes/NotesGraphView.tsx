import { useEffect, useRef, useState } from 'react';
import type { GraphEdge } from '../../api/types';
import { circleLayout, GRAPH_STEPS, graphLabel, graphStep, type GraphPoint } from './graphLayout';

export interface NotesGraphViewProps {
  nodes: readonly { id: string; title: string }[];
  edges: readonly GraphEdge[];
  onNodeClick: (id: string) => void;
  width?: number;
  height?: number;
}

// White on the dark page, black on the light one.
const EDGE_COLOUR = 'rgb(var(--rgb-ring) / 0.12)';
const LABEL_COLOUR = 'rgb(var(--rgb-ring) / 0.7)';

/** Notes as dots and their wiki links as lines, settling by a short force simulation. */
export function NotesGraphView({ nodes, edges, onNodeClick, width = 800, height = 600 }: NotesGraphViewProps) {
  const [points, setPoints] = useState<GraphPoint[]>([]);
  const current = useRef<GraphPoint[]>([]);
  const idsKey = nodes.map((n) => n.id).join(',');
  const nodesRef = useRef(nodes);
  nodesRef.current = nodes;

  // A new set of notes starts again on the circle.
  useEffect(() => {
    const placed = circleLayout(nodesRef.current, width, height);
    current.current = placed;
    setPoints(placed);
  }, [idsKey, width, height]);

  // Titles may change without the set of notes changing.
  useEffect(() => {
    const titles = new Map(nodes.map((n) => [n.id, n.title]));
    current.current = current.current.map((p) => ({ ...p, title: titles.get(p.id) ?? p.title }));
  }, [nodes]);

  useEffect(() => {
    let frame = 0;
    let handle = 0;
    const tick = () => {
      frame += 1;
      if (frame > GRAPH_STEPS) return;
      current.current = graphStep(current.current, edges, width, height);
      setPoints(current.current);
      handle = requestAnimationFrame(tick);
    };
    handle = requestAnimationFrame(tick);
    return () => cancelAnimationFrame(handle);
  }, [edges, width, height, idsKey]);

  if (points.length === 0)
    return (
      <div className="flex items-center justify-center text-sm text-text-faint" style={{ width, height }} data-testid="graph-empty">
        No notes yet. Wiki-links between notes will appear here.
      </div>
    );

  const at = new Map(points.map((p) => [p.id, p]));
  return (
    <svg width={width} height={height} className="rounded-xl bg-bg-soft" data-testid="notes-graph" role="img" aria-label="Notes graph">
      {edges.map((e) => {
        const s = at.get(e.source);
        const t = at.get(e.target);
        if (!s || !t) return null;
        return <line key={`${e.source}>${e.target}`} x1={s.x} y1={s.y} x2={t.x} y2={t.y} stroke={EDGE_COLOUR} strokeWidth={1} />;
      })}
      {points.map((p) => (
        <g
          key={p.id}
          transform={`translate(${p.x},${p.y})`}
          className="cursor-pointer"
          onClick={() => onNodeClick(p.id)}
          data-node={p.id}
          role="button"
          aria-label={p.title}
        >
          <circle r={10} fill="#4F8EF7" />
          <text y={22} textAnchor="middle" fontSize={11} fill={LABEL_COLOUR}>
            {graphLabel(p.title)}
          </text>
        </g>
      ))}
    </svg>
  );
}
