import { useCallback, useEffect, useLayoutEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type RefObject } from 'react';
import { api } from '../../api/client';
import { ignored } from '../../api/ignored';
import type { GraphEdge, NotesGraph } from '../../api/types';
import { seedLayout, graphLabel, keepInside, NODE_RADIUS, shownLabels, type GraphPoint } from './graphLayout';
import { workerRunner } from './graphRun';
import { GRAPH_LIMIT, sameGraph } from './notesModel';

const FALLBACK = { width: 800, height: 600 };
const MIN = { width: 240, height: 200 };
const LABEL_OFFSET = 22;
const ZOOM = { min: 0.2, max: 8 };
// A press that moves less than this is a click on a note, not a pan.
const CLICK_SLOP = 4;

type GraphNode = { id: string; title: string };

/**
 * The pane's size, followed as it changes; null until it is first read (before the first paint),
 * so the layout starts once, at the size it is drawn at.
 */
export function usePaneSize(fixed: { width?: number; height?: number }) {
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

export interface View {
  scale: number;
  x: number;
  y: number;
}

/**
 * What the drawing is made of between renders: where the notes stand now, how the drawing is
 * panned and zoomed, the note under the pointer, and the notes and open note of the last render.
 */
export interface Scene {
  points: GraphPoint[];
  view: View;
  hovered: string | null;
  nodes: readonly GraphNode[];
  currentId: string | null | undefined;
}

export function useGraphScene(nodes: readonly GraphNode[], currentId: string | null | undefined): Scene {
  const scene = useRef<Scene>({ points: [], view: { scale: 1, x: 0, y: 0 }, hovered: null, nodes, currentId }).current;
  scene.nodes = nodes;
  scene.currentId = currentId;
  return scene;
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

/**
 * Paints the scene on a canvas of the given size: the links, the notes, a ring round the open
 * one and the labels that fit. Answers how many lines and notes it drew, how many notes fell
 * outside and how many stand along the borders.
 */
export function paintGraph(el: HTMLCanvasElement, ctx: CanvasRenderingContext2D, scene: Scene, edges: readonly GraphEdge[], width: number, height: number) {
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
  const v = scene.view;
  const titles = new Map(scene.nodes.map((n) => [n.id, n.title]));
  const shown = scene.points.map((p) => ({ ...p, title: titles.get(p.id) ?? p.title, x: p.x * v.scale + v.x, y: p.y * v.scale + v.y }));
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

  const currentNote = scene.currentId ? at.get(scene.currentId) : undefined;
  if (currentNote) {
    ctx.beginPath();
    ctx.arc(currentNote.x, currentNote.y, NODE_RADIUS + 5, 0, 2 * Math.PI);
    ctx.strokeStyle = c.text;
    ctx.lineWidth = 2;
    ctx.stroke();
  }

  // Labels that would overlap one already drawn are left out (the hovered note's always shows).
  const labelled = shownLabels(shown, scene.currentId);
  ctx.textAlign = 'center';
  ctx.textBaseline = 'alphabetic';
  const label = (p: GraphPoint, strong: boolean) => {
    ctx.font = `${strong ? 600 : 400} 11px ${c.font}`;
    ctx.fillStyle = strong ? c.text : c.dim;
    ctx.fillText(graphLabel(p.title), p.x, p.y + LABEL_OFFSET);
  };
  for (const p of shown) if (labelled.has(p.id) && p !== currentNote) label(p, false);
  if (currentNote) label(currentNote, true);
  const hover = scene.hovered ? at.get(scene.hovered) : undefined;
  if (hover && hover !== currentNote) label(hover, true);
  const outside = shown.filter((p) => p.x - NODE_RADIUS < 0 || p.y - NODE_RADIUS < 0 || p.x + NODE_RADIUS > width || p.y + NODE_RADIUS > height).length;
  // The notes along the borders (a tenth of the pane each side): few when they are spread over it.
  const border = shown.filter((p) => p.x < 0.1 * width || p.x > 0.9 * width || p.y < 0.1 * height || p.y > 0.9 * height).length;
  return { lines, outside, border, notes: shown.length };
}

/** Drawing the scene at most once a frame; `drawn` turns true once a note was drawn. */
export function useGraphDrawing(canvas: RefObject<HTMLCanvasElement | null>, scene: Scene, edges: readonly GraphEdge[], width: number, height: number) {
  const [drawn, setDrawn] = useState(false);
  const frame = useRef(0);
  const draw = useCallback(() => {
    frame.current = 0;
    const el = canvas.current;
    const ctx = el?.getContext('2d');
    if (!el || !ctx) return;
    const painted = paintGraph(el, ctx, scene, edges, width, height);
    // What was drawn, for a reader of the page that cannot see the canvas (the journeys).
    el.dataset.lines = String(painted.lines);
    el.dataset.outside = String(painted.outside);
    el.dataset.border = String(painted.border);
    el.dataset.notes = String(painted.notes);
    if (painted.notes > 0) setDrawn(true);
  }, [canvas, scene, edges, width, height]);
  const redraw = useCallback(() => {
    if (!frame.current) frame.current = requestAnimationFrame(draw);
  }, [draw]);
  useEffect(() => () => cancelAnimationFrame(frame.current), []);
  return { redraw, drawn };
}

/**
 * Placing and settling: a new set of notes starts again on the circle, a new pane size stretches
 * the layout to it; the settling runs in a worker and each step is drawn. Answers whether it settled.
 */
export function useGraphLayout(scene: Scene, edges: readonly GraphEdge[], pane: { measured: boolean; width: number; height: number }, redraw: () => void) {
  const { measured, width, height } = pane;
  const [settled, setSettled] = useState(false);
  const runner = useRef<ReturnType<typeof workerRunner> | null>(null);
  useEffect(() => {
    runner.current = workerRunner();
    return () => {
      runner.current?.close();
      runner.current = null;
    };
  }, []);
  const idsKey = scene.nodes.map((n) => n.id).join(',');
  const placed = useRef({ key: '', width, height });
  useEffect(() => {
    if (!measured) return;
    const was = placed.current;
    const next =
      was.key === idsKey
        ? keepInside(
            scene.points.map((p) => ({ ...p, x: (p.x * width) / was.width, y: (p.y * height) / was.height })),
            width,
            height,
          )
        : seedLayout(scene.nodes, width, height);
    if (was.key !== idsKey) scene.view = { scale: 1, x: 0, y: 0 };
    placed.current = { key: idsKey, width, height };
    scene.points = next;
    setSettled(false);
    redraw();
    const run = runner.current?.run;
    if (!run) return;
    return run(next, edges, width, height, (points, done) => {
      scene.points = points;
      redraw();
      if (done) setSettled(true);
    });
  }, [scene, measured, idsKey, edges, width, height, redraw]);
  return settled;
}

/** The note under a point of the drawing, if any. */
export function noteAt(points: readonly GraphPoint[], view: View, x: number, y: number): string | null {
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

/** The wheel zooms the drawing about the pointer (re-bound when the canvas comes back). */
export function useWheelZoom(canvas: RefObject<HTMLCanvasElement | null>, scene: Scene, redraw: () => void, empty: boolean) {
  useEffect(() => {
    const el = canvas.current;
    if (!el) return;
    // Not passive: the wheel zooms the drawing instead of scrolling the pane around it.
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      const r = el.getBoundingClientRect();
      const mx = e.clientX - r.left;
      const my = e.clientY - r.top;
      const v = scene.view;
      const scale = Math.min(ZOOM.max, Math.max(ZOOM.min, v.scale * Math.exp(-e.deltaY * 0.002)));
      const k = scale / v.scale;
      scene.view = { scale, x: mx - (mx - v.x) * k, y: my - (my - v.y) * k };
      redraw();
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => el.removeEventListener('wheel', onWheel);
  }, [canvas, scene, empty, redraw]);
}

type CanvasPointer = ReactPointerEvent<HTMLCanvasElement>;

/** A drag pans the drawing, a press that stays put opens the note under it, hovering names it. */
export function useGraphPointer(scene: Scene, redraw: () => void, onNodeClick: (id: string) => void) {
  const press = useRef<{ x: number; y: number; moved: boolean; pointer: number } | null>(null);
  const local = (e: CanvasPointer) => {
    const r = e.currentTarget.getBoundingClientRect();
    return { x: e.clientX - r.left, y: e.clientY - r.top };
  };
  const onPointerDown = (e: CanvasPointer) => {
    if (e.button !== 0) return;
    e.currentTarget.setPointerCapture?.(e.pointerId);
    press.current = { x: e.clientX, y: e.clientY, moved: false, pointer: e.pointerId };
  };
  const onPointerMove = (e: CanvasPointer) => {
    const p = press.current;
    if (p && p.pointer === e.pointerId) {
      const dx = e.clientX - p.x;
      const dy = e.clientY - p.y;
      if (!p.moved && Math.hypot(dx, dy) < CLICK_SLOP) return;
      p.moved = true;
      scene.view = { ...scene.view, x: scene.view.x + dx, y: scene.view.y + dy };
      p.x = e.clientX;
      p.y = e.clientY;
      redraw();
      return;
    }
    const { x, y } = local(e);
    const over = noteAt(scene.points, scene.view, x, y);
    if (over !== scene.hovered) {
      scene.hovered = over;
      e.currentTarget.style.cursor = over ? 'pointer' : 'grab';
      e.currentTarget.title = over ? (scene.nodes.find((n) => n.id === over)?.title ?? '') : '';
      redraw();
    }
  };
  const onPointerUp = (e: CanvasPointer) => {
    const p = press.current;
    press.current = null;
    if (!p || p.pointer !== e.pointerId || p.moved) return;
    const { x, y } = local(e);
    const hit = noteAt(scene.points, scene.view, x, y);
    if (hit) onNodeClick(hit);
  };
  const onPointerCancel = () => {
    press.current = null;
  };
  const onPointerLeave = (e: CanvasPointer) => {
    if (scene.hovered && !press.current) {
      scene.hovered = null;
      e.currentTarget.title = '';
      redraw();
    }
  };
  return { onPointerDown, onPointerMove, onPointerUp, onPointerCancel, onPointerLeave };
}

const EMPTY_GRAPH: NotesGraph = { nodes: [], edges: [] };

/** The graph held, and for which note (or the whole notebook when null); what its read came to. */
export interface GraphRead {
  graph: NotesGraph;
  center: string | null;
  state: 'loading' | 'ready' | 'failed';
}

/**
 * The graph around `center` (the whole notebook's most linked notes when null), read again when
 * the list's length changes or on `retry`; the same answer keeps the graph it had, so its layout.
 */
export function useGraphRead(projectId: string | null, listed: number, center: string | null) {
  const [read, setRead] = useState<GraphRead>({ graph: EMPTY_GRAPH, center: null, state: 'loading' });
  const [attempt, setAttempt] = useState(0);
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
  return { read, retry: () => setAttempt((t) => t + 1) };
}
