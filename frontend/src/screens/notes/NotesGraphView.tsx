import { useCallback, useEffect, useLayoutEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { api } from '../../api/client';
import { ignored } from '../../api/ignored';
import type { GraphEdge, NotesGraph } from '../../api/types';
import { mergeClassNames as cn } from '../../api/classNames';
import { Button } from '../../components/ui';
import { usePaintedMark } from '../../lib/paintedMark';
import { circleLayout, graphLabel, keepInside, NODE_RADIUS, shownLabels, type GraphPoint } from './graphLayout';
import { workerRunner } from './graphRun';
import { GRAPH_LIMIT, graphCaption, sameGraph } from './notesModel';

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

const FALLBACK = { width: 800, height: 600 };
const MIN = { width: 240, height: 200 };
const LABEL_OFFSET = 22;
const ZOOM = { min: 0.2, max: 8 };
// A press that moves less than this is a click on a note, not a pan.
const CLICK_SLOP = 4;

/**
 * The pane's size, followed as it changes; null until it is first read (before the first paint),
 * so the layout starts once, at the size it is drawn at.
 */
function usePaneSize(fixed: { width?: number; height?: number }) {
  const ref = useRef<HTMLDivElement | null>(null);
  const [size, setSize] = useState<{ width: number; height: number } | null>(null);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el || (fixed.width && fixed.height)) return;
    const read = () => {
      const r = el.getBoundingClientRect();
      if (r.width > 0 && r.height > 0) {
        const next = { width: Math.max(MIN.width, Math.floor(r.width)), height: Math.max(MIN.height, Math.floor(r.height)) };
        setSize((s) => (s && s.width === next.width && s.height === next.height ? s : next));
      } else {
        // A pane not laid out (yet): a size to start from.
        setSize((s) => s ?? FALLBACK);
      }
    };
    read();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(read);
    observer.observe(el);
    return () => observer.disconnect();
  }, [fixed.width, fixed.height]);
  const fixedSize = fixed.width && fixed.height ? { width: fixed.width, height: fixed.height } : null;
  const known = fixedSize ?? size;
  return { ref, measured: known !== null, width: known?.width ?? FALLBACK.width, height: known?.height ?? FALLBACK.height };
}

interface View {
  scale: number;
  x: number;
  y: number;
}

/** The page's colours for the drawing, read as drawn (the theme may change meanwhile). */
function colours(el: Element) {
  const style = getComputedStyle(el);
  const read = (name: string, fallback: string) => style.getPropertyValue(name).trim() || fallback;
  // White on the dark page, black on the light one.
  const ring = read('--rgb-ring', '255 255 255').split(/\s+/).join(', ');
  return {
    edge: `rgba(${ring}, 0.2)`,
    node: read('--accent', '#4F8EF7'),
    text: read('--text', '#f1f1f5'),
    dim: read('--text-dim', '#b5b5bf'),
    font: style.fontFamily || 'sans-serif',
  };
}

/** The note under a point of the drawing, if any. */
function noteAt(points: readonly GraphPoint[], view: View, x: number, y: number): string | null {
  let best: string | null = null;
  let bestD = (NODE_RADIUS + 4) ** 2;
  for (const p of points) {
    const dx = p.x * view.scale + view.x - x;
    const dy = p.y * view.scale + view.y - y;
    const d = dx * dx + dy * dy;
    if (d <= bestD) {
      bestD = d;
      best = p.id;
    }
  }
  return best;
}

/**
 * Notes as dots and their wiki links as lines, settling by a short force simulation that runs in
 * a worker, drawn on a canvas; dragged to pan, the wheel zooms. The notes are also listed as
 * buttons for the keyboard and screen readers.
 */
export function NotesGraphView({ nodes, edges, onNodeClick, currentId, width: fixedWidth, height: fixedHeight }: NotesGraphViewProps) {
  const { ref, measured, width, height } = usePaneSize({ width: fixedWidth, height: fixedHeight });
  const canvas = useRef<HTMLCanvasElement | null>(null);
  const current = useRef<GraphPoint[]>([]);
  const [settled, setSettled] = useState(false);
  const [drawn, setDrawn] = useState(false);
  const view = useRef<View>({ scale: 1, x: 0, y: 0 });
  const hovered = useRef<string | null>(null);
  const idsKey = nodes.map((n) => n.id).join(',');
  const empty = nodes.length === 0;
  const nodesRef = useRef(nodes);
  nodesRef.current = nodes;
  const currentIdRef = useRef(currentId);
  currentIdRef.current = currentId;
  const runner = useRef<ReturnType<typeof workerRunner> | null>(null);
  useEffect(() => {
    runner.current = workerRunner();
    return () => {
      runner.current?.close();
      runner.current = null;
    };
  }, []);

  // ---- drawing, at most once a frame ----

  const frame = useRef(0);
  const draw = useCallback(() => {
    frame.current = 0;
    const el = canvas.current;
    const ctx = el?.getContext('2d');
    if (!el || !ctx) return;
    const dpr = window.devicePixelRatio || 1;
    const w = Math.round(width * dpr);
    const h = Math.round(height * dpr);
    if (el.width !== w || el.height !== h) {
      el.width = w;
      el.height = h;
    }
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    ctx.clearRect(0, 0, width, height);
    const c = colours(el);
    const v = view.current;
    const titles = new Map(nodesRef.current.map((n) => [n.id, n.title]));
    const shown = current.current.map((p) => ({ ...p, title: titles.get(p.id) ?? p.title, x: p.x * v.scale + v.x, y: p.y * v.scale + v.y }));
    const at = new Map(shown.map((p) => [p.id, p]));

    ctx.beginPath();
    let lines = 0;
    for (const e of edges) {
      const s = at.get(e.source);
      const t = at.get(e.target);
      if (!s || !t) continue;
      ctx.moveTo(s.x, s.y);
      ctx.lineTo(t.x, t.y);
      lines++;
    }
    ctx.strokeStyle = c.edge;
    ctx.lineWidth = 1;
    ctx.stroke();

    ctx.beginPath();
    for (const p of shown) {
      ctx.moveTo(p.x + NODE_RADIUS, p.y);
      ctx.arc(p.x, p.y, NODE_RADIUS, 0, 2 * Math.PI);
    }
    ctx.fillStyle = c.node;
    ctx.fill();

    const currentNote = currentIdRef.current ? at.get(currentIdRef.current) : undefined;
    if (currentNote) {
      ctx.beginPath();
      ctx.arc(currentNote.x, currentNote.y, NODE_RADIUS + 5, 0, 2 * Math.PI);
      ctx.strokeStyle = c.text;
      ctx.lineWidth = 2;
      ctx.stroke();
    }

    // Labels that would overlap one already drawn are left out (the hovered note's always shows).
    const labelled = shownLabels(shown, currentIdRef.current);
    ctx.textAlign = 'center';
    ctx.textBaseline = 'alphabetic';
    const label = (p: GraphPoint, strong: boolean) => {
      ctx.font = `${strong ? 600 : 400} 11px ${c.font}`;
      ctx.fillStyle = strong ? c.text : c.dim;
      ctx.fillText(graphLabel(p.title), p.x, p.y + LABEL_OFFSET);
    };
    for (const p of shown) if (labelled.has(p.id) && p !== currentNote) label(p, false);
    if (currentNote) label(currentNote, true);
    const hover = hovered.current ? at.get(hovered.current) : undefined;
    if (hover && hover !== currentNote) label(hover, true);
    // What was drawn, for a reader of the page that cannot see the canvas (the journeys).
    el.dataset.lines = String(lines);
    el.dataset.outside = String(
      shown.filter((p) => p.x - NODE_RADIUS < 0 || p.y - NODE_RADIUS < 0 || p.x + NODE_RADIUS > width || p.y + NODE_RADIUS > height).length,
    );
    if (shown.length > 0) setDrawn(true);
  }, [edges, width, height]);
  const redraw = useCallback(() => {
    if (!frame.current) frame.current = requestAnimationFrame(draw);
  }, [draw]);
  useEffect(() => () => cancelAnimationFrame(frame.current), []);
  useEffect(redraw, [redraw, currentId, nodes]);

  // ---- placing and settling ----

  // A new set of notes starts again on the circle; a new pane size stretches the layout to it.
  const placed = useRef({ key: '', width, height });
  useEffect(() => {
    if (!measured) return;
    const was = placed.current;
    const next =
      was.key === idsKey
        ? keepInside(
            current.current.map((p) => ({ ...p, x: (p.x * width) / was.width, y: (p.y * height) / was.height })),
            width,
            height,
          )
        : circleLayout(nodesRef.current, width, height);
    if (was.key !== idsKey) view.current = { scale: 1, x: 0, y: 0 };
    placed.current = { key: idsKey, width, height };
    current.current = next;
    setSettled(false);
    redraw();
    const run = runner.current?.run;
    if (!run) return;
    return run(next, edges, width, height, (points, done) => {
      current.current = points;
      redraw();
      if (done) setSettled(true);
    });
  }, [measured, idsKey, edges, width, height, redraw]);
  usePaintedMark('graph', drawn);

  // ---- panning, zooming, choosing a note ----

  useEffect(() => {
    const el = canvas.current;
    if (!el) return;
    // Not passive: the wheel zooms the drawing instead of scrolling the pane around it.
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      const r = el.getBoundingClientRect();
      const mx = e.clientX - r.left;
      const my = e.clientY - r.top;
      const v = view.current;
      const scale = Math.min(ZOOM.max, Math.max(ZOOM.min, v.scale * Math.exp(-e.deltaY * 0.002)));
      const k = scale / v.scale;
      view.current = { scale, x: mx - (mx - v.x) * k, y: my - (my - v.y) * k };
      redraw();
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => el.removeEventListener('wheel', onWheel);
  }, [empty, redraw]);

  const press = useRef<{ x: number; y: number; moved: boolean; pointer: number } | null>(null);
  const local = (e: ReactPointerEvent) => {
    const r = e.currentTarget.getBoundingClientRect();
    return { x: e.clientX - r.left, y: e.clientY - r.top };
  };
  const onPointerDown = (e: ReactPointerEvent<HTMLCanvasElement>) => {
    if (e.button !== 0) return;
    e.currentTarget.setPointerCapture?.(e.pointerId);
    press.current = { x: e.clientX, y: e.clientY, moved: false, pointer: e.pointerId };
  };
  const onPointerMove = (e: ReactPointerEvent<HTMLCanvasElement>) => {
    const p = press.current;
    if (p && p.pointer === e.pointerId) {
      const dx = e.clientX - p.x;
      const dy = e.clientY - p.y;
      if (!p.moved && Math.hypot(dx, dy) < CLICK_SLOP) return;
      p.moved = true;
      view.current = { ...view.current, x: view.current.x + dx, y: view.current.y + dy };
      p.x = e.clientX;
      p.y = e.clientY;
      redraw();
      return;
    }
    const { x, y } = local(e);
    const over = noteAt(current.current, view.current, x, y);
    if (over !== hovered.current) {
      hovered.current = over;
      e.currentTarget.style.cursor = over ? 'pointer' : 'grab';
      e.currentTarget.title = over ? (nodesRef.current.find((n) => n.id === over)?.title ?? '') : '';
      redraw();
    }
  };
  const onPointerUp = (e: ReactPointerEvent<HTMLCanvasElement>) => {
    const p = press.current;
    press.current = null;
    if (!p || p.pointer !== e.pointerId || p.moved) return;
    const { x, y } = local(e);
    const hit = noteAt(current.current, view.current, x, y);
    if (hit) onNodeClick(hit);
  };

  const pane = 'flex min-h-[200px] min-w-0 flex-1 self-stretch';
  if (empty)
    return (
      <div ref={ref} className={`${pane} items-center justify-center text-sm text-text-faint`} data-testid="graph-empty">
        No notes yet. Wiki-links between notes will appear here.
      </div>
    );

  return (
    <div ref={ref} className={`${pane} overflow-hidden`}>
      <canvas
        ref={canvas}
        style={{ width, height, cursor: 'grab', touchAction: 'none' }}
        className="block rounded-xl bg-bg-soft"
        data-testid="notes-graph"
        data-settled={settled || undefined}
        role="img"
        aria-label="Notes graph"
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={() => (press.current = null)}
        onPointerLeave={(e) => {
          if (hovered.current && !press.current) {
            hovered.current = null;
            e.currentTarget.title = '';
            redraw();
          }
        }}
      />
      <ul className="sr-only" aria-label="Notes in the graph">
        {nodes.map((n) => (
          <li key={n.id}>
            <button type="button" data-node={n.id} aria-current={n.id === currentId || undefined} onClick={() => onNodeClick(n.id)}>
              {n.title}
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}

const EMPTY_GRAPH: NotesGraph = { nodes: [], edges: [] };

/** The graph held, and for which note (or the whole notebook when null); what its read came to. */
interface GraphRead {
  graph: NotesGraph;
  center: string | null;
  state: 'loading' | 'ready' | 'failed';
}

export interface NotesGraphPaneProps {
  /** The screen's project, or null for every note. */
  projectId: string | null;
  /** How many notes the screen lists: the graph is read again when it changes. */
  listed: number;
  selectedId: string | null;
  /** The whole notebook's most linked notes rather than the open note's links. */
  whole: boolean;
  onWhole: (whole: boolean) => void;
  onPick: (id: string) => void;
}

/**
 * The graph as the notes screen shows it: the open note's links, or the most linked notes of the
 * notebook, never every note (no pane could lay out or show a lifetime of notes); what it leaves
 * out, and a failed read, said.
 */
export function NotesGraphPane({ projectId, listed, selectedId, whole, onWhole, onPick }: NotesGraphPaneProps) {
  const [read, setRead] = useState<GraphRead>({ graph: EMPTY_GRAPH, center: null, state: 'loading' });
  const [attempt, setAttempt] = useState(0);
  const center = whole ? null : selectedId;
  useEffect(() => {
    let live = true;
    setRead((r) => (r.center === center && r.state !== 'failed' ? r : { graph: EMPTY_GRAPH, center, state: 'loading' }));
    api.getNotesGraph(projectId, { noteId: center, limit: GRAPH_LIMIT }).then(
      (g) => {
        if (!live || !g) return;
        // The same answer keeps the layout as it is.
        setRead((r) => ({ graph: r.center === center && sameGraph(r.graph, g) ? r.graph : g, center, state: 'ready' }));
      },
      (e: unknown) => {
        if (!live) return;
        ignored('notes', 'the graph says it could not be read')(e);
        setRead({ graph: EMPTY_GRAPH, center, state: 'failed' });
      },
    );
    return () => {
      live = false;
    };
  }, [projectId, listed, center, attempt]);

  const caption = read.state === 'ready' ? graphCaption(read.graph, read.center) : null;
  return (
    <div className="flex min-h-0 min-w-0 flex-1 flex-col gap-2 self-stretch">
      {(selectedId || caption) && (
        <div className="flex flex-wrap items-center gap-2">
          {selectedId && (
            <div className="flex rounded-lg bg-bg-soft p-0.5" role="group" aria-label="Graph of">
              {([false, true] as const).map((w) => (
                <button
                  key={String(w)}
                  type="button"
                  aria-pressed={whole === w}
                  onClick={() => onWhole(w)}
                  className={cn('rounded-md px-2 py-0.5 text-xs', whole === w ? 'bg-bg-card text-text' : 'text-text-faint hover:text-text')}
                >
                  {w ? 'All notes' : 'This note'}
                </button>
              ))}
            </div>
          )}
          {caption && (
            <p className="text-xs text-text-faint" data-testid="graph-caption">
              {caption}
            </p>
          )}
        </div>
      )}
      {read.state === 'failed' ? (
        <div className="flex flex-1 flex-col items-center justify-center gap-2 text-sm text-text-faint" data-testid="graph-failed">
          The graph could not be read.
          <Button size="sm" variant="secondary" onClick={() => setAttempt((t) => t + 1)}>
            Retry
          </Button>
        </div>
      ) : read.state === 'loading' ? (
        <div className="flex flex-1 items-center justify-center text-sm text-text-faint" data-testid="graph-loading">
          Loading the graph…
        </div>
      ) : (
        <NotesGraphView nodes={read.graph.nodes} edges={read.graph.edges} currentId={selectedId} onNodeClick={onPick} />
      )}
    </div>
  );
}
