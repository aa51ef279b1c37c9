import { act, renderHook } from '@testing-library/react';
import type { PointerEvent as ReactPointerEvent } from 'react';
import { describe, expect, it, vi } from 'vitest';
import type { NotesGraph } from '../../api/types';
import { answerCommands, callsOf } from '../../test/commands';
import { flush } from '../../test/fakeBridge';
import { noteAt, paintGraph, useGraphPointer, useGraphRead, useGraphScene, type Scene } from './graphHooks';
import { NODE_RADIUS } from './graphLayout';
import { GRAPH_LIMIT } from './notesModel';
import { bridgeTest } from '../../test/bridgeTest';

const bridge = bridgeTest();

const graph = (ids: string[]): NotesGraph => ({
  nodes: ids.map((id) => ({ id, title: id.toUpperCase(), project_id: null })),
  edges: ids.length > 1 ? [{ source: ids[0], target: ids[1] }] : [],
});

/** A scene of notes standing where given, unpanned. */
const sceneOf = (points: Array<[string, number, number]>): Scene => ({
  points: points.map(([id, x, y]) => ({ id, title: id, x, y, vx: 0, vy: 0 })) as Scene['points'],
  view: { scale: 1, x: 0, y: 0 },
  hovered: null,
  nodes: points.map(([id]) => ({ id, title: `Note ${id}` })),
  currentId: null,
});

describe('the graph read', () => {
  it('is loading, then ready; the same answer again keeps the graph it had', async () => {
    answerCommands(bridge(), { get_notes_graph: () => graph(['a', 'b']) });
    const { result, rerender } = renderHook(({ listed }) => useGraphRead('p1', listed, 'a'), { initialProps: { listed: 2 } });
    expect(result.current.read.state).toBe('loading');
    await act(flush);
    const first = result.current.read.graph;
    expect(result.current.read).toMatchObject({ state: 'ready', center: 'a' });
    rerender({ listed: 3 });
    await act(flush);
    expect(result.current.read.graph).toBe(first);
    expect(callsOf(bridge(), 'get_notes_graph')).toEqual([
      { projectId: 'p1', noteId: 'a', limit: GRAPH_LIMIT },
      { projectId: 'p1', noteId: 'a', limit: GRAPH_LIMIT },
    ]);
  });

  it('says it failed, and reads again on retry', async () => {
    let fails = true;
    answerCommands(bridge(), { get_notes_graph: () => (fails ? new Error('disk I/O error') : graph(['a'])) });
    const { result } = renderHook(() => useGraphRead(null, 1, null));
    await act(flush);
    expect(result.current.read.state).toBe('failed');
    fails = false;
    act(() => result.current.retry());
    expect(result.current.read.state).toBe('loading');
    await act(flush);
    expect(result.current.read).toMatchObject({ state: 'ready', center: null });
  });

  it('keeps an answer for a note left meanwhile out', async () => {
    const answers: Array<(g: NotesGraph) => void> = [];
    bridge().invoke.mockImplementation(() => new Promise((resolve) => answers.push(resolve as (g: NotesGraph) => void)));
    const { result, rerender } = renderHook(({ center }) => useGraphRead(null, 2, center), { initialProps: { center: 'a' } });
    rerender({ center: 'b' });
    answers[1](graph(['b']));
    await act(flush);
    answers[0](graph(['a', 'b']));
    await act(flush);
    expect(result.current.read).toMatchObject({ state: 'ready', center: 'b', graph: graph(['b']) });
  });
});

describe('the scene', () => {
  it('stays one object from render to render, holding the last notes and open note', () => {
    const { result, rerender } = renderHook(({ current }) => useGraphScene([{ id: 'a', title: 'A' }], current), { initialProps: { current: 'a' } });
    const first = result.current;
    first.points = sceneOf([['a', 1, 1]]).points;
    rerender({ current: 'b' });
    expect(result.current).toBe(first);
    expect(result.current).toMatchObject({ currentId: 'b', points: [{ id: 'a' }] });
  });
});

describe('the pointer on the graph', () => {
  const target = () => ({ getBoundingClientRect: () => ({ left: 10, top: 20 }), setPointerCapture: vi.fn(), style: { cursor: '' }, title: '' });
  const event = (el: ReturnType<typeof target>, x: number, y: number, extra = {}) =>
    ({ button: 0, pointerId: 1, clientX: x, clientY: y, currentTarget: el, ...extra }) as unknown as ReactPointerEvent<HTMLCanvasElement>;

  it('opens the note under a press that stays put, and names it while hovered', () => {
    const scene = sceneOf([['a', 100, 100], ['b', 300, 100]]);
    const opened: string[] = [];
    const redraw = vi.fn();
    const { result } = renderHook(() => useGraphPointer(scene, redraw, (id) => opened.push(id)));
    const el = target();
    result.current.onPointerMove(event(el, 312, 121));
    expect(scene.hovered).toBe('b');
    expect(el.title).toBe('Note b');
    result.current.onPointerDown(event(el, 310, 120));
    result.current.onPointerMove(event(el, 312, 121));
    result.current.onPointerUp(event(el, 312, 121));
    expect(opened).toEqual(['b']);
    expect(scene.view).toEqual({ scale: 1, x: 0, y: 0 });
    result.current.onPointerLeave(event(el, 0, 0));
    expect(scene.hovered).toBeNull();
    expect(el.title).toBe('');
  });

  it('pans on a drag and opens nothing; another button or pointer does nothing', () => {
    const scene = sceneOf([['a', 100, 100]]);
    const opened: string[] = [];
    const { result } = renderHook(() => useGraphPointer(scene, () => {}, (id) => opened.push(id)));
    const el = target();
    result.current.onPointerDown(event(el, 110, 120, { button: 2 }));
    result.current.onPointerUp(event(el, 110, 120));
    result.current.onPointerDown(event(el, 110, 120));
    result.current.onPointerMove(event(el, 140, 160));
    result.current.onPointerMove(event(el, 150, 160, { pointerId: 2 }));
    result.current.onPointerUp(event(el, 140, 160));
    expect(scene.view).toEqual({ scale: 1, x: 30, y: 40 });
    expect(opened).toEqual([]);
  });

  it('finds a note within its dot and a little more, zoomed and panned', () => {
    const points = sceneOf([['a', 100, 100]]).points;
    const view = { scale: 2, x: -50, y: 10 };
    expect(noteAt(points, view, 150, 210)).toBe('a');
    expect(noteAt(points, view, 150 + NODE_RADIUS + 4, 210)).toBe('a');
    expect(noteAt(points, view, 150 + NODE_RADIUS + 5, 210)).toBeNull();
  });
});

describe('painting the graph', () => {
  it('counts the lines drawn between notes shown, the notes outside the pane and those along its borders', () => {
    // A context that takes every call and setting.
    const ctx = new Proxy({}, { get: () => () => {}, set: () => true }) as unknown as CanvasRenderingContext2D;
    const el = document.createElement('canvas');
    const scene = sceneOf([['a', 50, 50], ['b', 150, 50], ['c', 395, 50]]);
    scene.currentId = 'a';
    const edges = [{ source: 'a', target: 'b' }, { source: 'b', target: 'c' }, { source: 'a', target: 'gone' }];
    expect(paintGraph(el, ctx, scene, edges, 400, 300)).toEqual({ lines: 2, outside: 1, border: 1, notes: 3 });
    scene.view = { scale: 1, x: -200, y: 0 };
    expect(paintGraph(el, ctx, scene, edges, 400, 300)).toEqual({ lines: 2, outside: 2, border: 2, notes: 3 });
    expect([el.width, el.height]).toEqual([400 * (window.devicePixelRatio || 1), 300 * (window.devicePixelRatio || 1)]);
  });
});
