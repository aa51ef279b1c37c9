import { useEffect, useRef } from 'react';
import type { GraphEdge } from '../../api/types';
import { mergeClassNames as cn } from '../../api/classNames';
import { ASK_AI_CLEAR_PADDED } from '../../components/copilot/askAiClearance';
import { Button } from '../../components/ui';
import { usePaintedMark } from '../../lib/paintedMark';
import { useGraphDrawing, useGraphLayout, useGraphPointer, useGraphRead, useGraphScene, usePaneSize, useWheelZoom } from './graphHooks';
import { graphCaption } from './notesModel';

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

/**
 * Notes as dots and their wiki links as lines, settling by a short force simulation that runs in
 * a worker, drawn on a canvas; dragged to pan, the wheel zooms. The notes are also listed as
 * buttons for the keyboard and screen readers.
 */
export function NotesGraphView({ nodes, edges, onNodeClick, currentId, width: fixedWidth, height: fixedHeight }: NotesGraphViewProps) {
  const { ref, measured, width, height } = usePaneSize({ width: fixedWidth, height: fixedHeight });
  const canvas = useRef<HTMLCanvasElement | null>(null);
  const empty = nodes.length === 0;
  const scene = useGraphScene(nodes, currentId);
  const { redraw, drawn } = useGraphDrawing(canvas, scene, edges, width, height);
  useEffect(redraw, [redraw, currentId, nodes]);
  const settled = useGraphLayout(scene, edges, { measured, width, height }, redraw);
  usePaintedMark('graph', drawn);
  useWheelZoom(canvas, scene, redraw, empty);
  const pointer = useGraphPointer(scene, redraw, onNodeClick);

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
        {...pointer}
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
  const { read, retry } = useGraphRead(projectId, listed, whole ? null : selectedId);

  const caption = read.state === 'ready' ? graphCaption(read.graph, read.center) : null;
  return (
    // The drawing's corner, where notes may stand, ends short of the Ask AI button.
    <div className={cn('flex min-h-0 min-w-0 flex-1 flex-col gap-2 self-stretch', ASK_AI_CLEAR_PADDED)}>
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
          <Button size="sm" variant="secondary" onClick={retry}>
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
