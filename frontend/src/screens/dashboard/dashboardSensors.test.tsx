import { act, cleanup, render } from '@testing-library/react';
import { createElement, type ComponentProps } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useProjectsStore } from '../../stores/projectsStore';
import { useTasksStore } from '../../stores/tasksStore';
import { answerCommands } from '../../test/commands';
import { flush, installFakeBridge, removeBridge, type FakeBridge } from '../../test/fakeBridge';
import { project, task } from '../../test/fixtures';
import { ProjectsDashboard } from './ProjectsDashboard';

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

type DndProps = ComponentProps<typeof import('@dnd-kit/core').DndContext>;
const drawn = vi.hoisted(() => [] as Array<{ sensors: unknown; onDragCancel: unknown }>);

// The real drag and drop, with the options of each draw noted down.
vi.mock('@dnd-kit/core', async (original) => {
  const real = await original<typeof import('@dnd-kit/core')>();
  return {
    ...real,
    DndContext: (props: DndProps) => {
      drawn.push({ sensors: props.sensors, onDragCancel: props.onDragCancel });
      return createElement(real.DndContext, props);
    },
  };
});

describe('the project grid’s drag and drop', () => {
  let bridge: FakeBridge;
  const initial = [useProjectsStore.getState(), useTasksStore.getState()] as const;
  beforeEach(() => {
    bridge = installFakeBridge();
    drawn.length = 0;
  });
  afterEach(() => {
    cleanup();
    removeBridge();
    useProjectsStore.setState(initial[0], true);
    useTasksStore.setState(initial[1], true);
  });

  it('keeps its sensors and handlers between draws, so the cards are not told of a change that is none', async () => {
    answerCommands(bridge, {
      list_projects: [project('a', 'Alpha'), project('b', 'Beta')],
      list_tasks: [task('t1', 'One', { project_id: 'a' })],
      count_tasks_by_project: [['a', 1]],
      count_children: [],
    });
    render(<ProjectsDashboard onOpenProject={() => {}} />);
    await act(flush);
    const before = drawn.length;
    // A change of the tasks draws the grid again.
    await act(async () => {
      useTasksStore.setState({ tasks: [task('t1', 'One renamed', { project_id: 'a' })] });
      await flush();
    });
    expect(drawn.length).toBeGreaterThan(before);
    const first = drawn[0];
    for (const draw of drawn) {
      expect(draw.sensors).toBe(first.sensors);
      expect(draw.onDragCancel).toBe(first.onDragCancel);
    }
  });
});
