import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { answerCommands } from '../../test/commands';
import type { FakeBridge } from '../../test/fakeBridge';
import { project, task } from '../../test/fixtures';
import { screenTest } from '../../test/screenTest';
import { AllProjectsBoard } from './AllProjectsBoard';
import { keepSameColumns } from './allProjectsModel';

const bridgeOf = screenTest(new Date(2026, 2, 11, 10, 0));
let bridge: FakeBridge;
beforeEach(() => {
  bridge = bridgeOf();
});

const PROJECTS = Array.from({ length: 12 }, (_, i) => project(`p${i}`, `Project ${i}`, { position: i }));
const TASKS = PROJECTS.map((p, i) => task(`t${i}`, `Card of ${p.name}`, { project_id: p.id, position: 0 }));
const mounted = () => screen.queryAllByTestId('project-column').map((c) => c.dataset.projectId);

describe('the all-projects board', () => {
  it('mounts the columns near its view and the next ones as it scrolls sideways', async () => {
    answerCommands(bridge, { list_projects: PROJECTS, list_tasks_page: TASKS, count_children: [] });
    render(<AllProjectsBoard />);
    await waitFor(() => expect(mounted().length).toBeGreaterThan(0));
    const first = mounted();
    // A window of 1024 pixels holds four columns of 288 and their gaps; one more waits beside them.
    expect(first).toEqual(['p0', 'p1', 'p2', 'p3', 'p4']);
    expect(within(screen.getAllByTestId('project-column')[0]).getByText('Card of Project 0')).toBeTruthy();
    expect(screen.getByTestId('all-projects-board').dataset.count).toBe('12');

    const board = screen.getByTestId('all-projects-board');
    act(() => {
      board.scrollLeft = 304 * 8;
      fireEvent.scroll(board);
    });
    await waitFor(() => expect(mounted()).toContain('p11'));
    expect(mounted()).not.toContain('p0');
  });

  it('keeps the arrays of columns whose cards did not change', () => {
    const a = [task('a')];
    const b = [task('b')];
    const kept = keepSameColumns(new Map([['x', a], ['y', b]]), new Map([['x', [a[0]]], ['y', [b[0], task('c')]]]));
    expect(kept.get('x')).toBe(a);
    expect(kept.get('y')).not.toBe(b);
  });
});
