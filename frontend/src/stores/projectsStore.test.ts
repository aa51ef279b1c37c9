import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeBridge, type FakeBridge } from '../test/fakeBridge';
import { answerCommands, callsOf } from '../test/commands';
import { project } from '../test/fixtures';
import type { Project } from '../api/types';
import { RELOAD_BURST_MS } from './listLoader';
import { useProjectsStore } from './projectsStore';

let bridge: FakeBridge;
const initial = useProjectsStore.getState();

/** Answers each `list_projects` only once its release is called, in any order. */
function heldLists(): Array<(rows: Project[] | Error) => void> {
  const releases: Array<(rows: Project[] | Error) => void> = [];
  answerCommands(bridge, {
    list_projects: () =>
      new Promise((resolve, reject) =>
        releases.push((rows) => (rows instanceof Error ? reject({ kind: 'io', message: rows.message }) : resolve(rows))),
      ),
    create_project: project('n', 'New'),
  });
  return releases;
}

const names = () => useProjectsStore.getState().projects.map((p) => p.id);

beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => {
  vi.useRealTimers();
  removeBridge();
  useProjectsStore.setState(initial, true);
});

describe('projects store freshness', () => {
  it('an answer older than the list shown is dropped, whatever order they come in', async () => {
    const releases = heldLists();
    const older = useProjectsStore.getState().load();
    const newer = useProjectsStore.getState().load();
    releases[1]([project('b')]);
    await newer;
    releases[0]([project('a')]);
    await older;
    expect(names()).toEqual(['b']);
  });

  it('an older read failing after a newer one was shown says nothing', async () => {
    const releases = heldLists();
    const older = useProjectsStore.getState().load();
    const newer = useProjectsStore.getState().load();
    releases[1]([project('b')]);
    await newer;
    releases[0](new Error('disk'));
    await expect(older).rejects.toMatchObject({ message: 'disk' });
    expect(useProjectsStore.getState()).toMatchObject({ readFailed: null, loaded: true });
  });

  it('a project made while a list is on its way is not undone by it; the list is asked for again', async () => {
    vi.useFakeTimers();
    const releases = heldLists();
    const before = useProjectsStore.getState().load();
    await useProjectsStore.getState().create({ name: 'New' });
    releases[0]([project('a')]);
    await before;
    expect(names()).toEqual(['n']);
    await vi.advanceTimersByTimeAsync(RELOAD_BURST_MS);
    expect(callsOf(bridge, 'list_projects')).toHaveLength(2);
    releases[1]([project('a'), project('n', 'New')]);
    await vi.advanceTimersByTimeAsync(0);
    expect(names()).toEqual(['a', 'n']);
  });

  it('events during a reload give one more reload after it, not one each', async () => {
    vi.useFakeTimers();
    const releases = heldLists();
    const unsubscribe = useProjectsStore.getState().subscribe();
    await vi.advanceTimersByTimeAsync(0);
    bridge.deliver('project:created', project('x'));
    await vi.advanceTimersByTimeAsync(RELOAD_BURST_MS);
    expect(callsOf(bridge, 'list_projects')).toHaveLength(1);
    for (const id of ['y', 'z', 'w']) bridge.deliver('project:updated', project(id));
    releases[0]([project('x')]);
    await vi.advanceTimersByTimeAsync(RELOAD_BURST_MS * 4);
    expect(callsOf(bridge, 'list_projects')).toHaveLength(2);
    releases[1]([project('x'), project('y')]);
    await vi.advanceTimersByTimeAsync(0);
    expect(names()).toEqual(['x', 'y']);
    unsubscribe();
  });
});
