import { act, fireEvent, render, screen } from '@testing-library/react';
import { addDays, format } from 'date-fns';
import { describe, expect, it } from 'vitest';
import { flush } from '../../test/fakeBridge';
import { project, task } from '../../test/fixtures';
import { screenTest } from '../../test/screenTest';
import { ProjectGanttView } from './ProjectGanttView';
import { DAY_WIDTH, LABEL_WIDTH } from './timelineModel';

screenTest(new Date(2026, 2, 11, 10, 0));

// Two years of tasks, one a day: far more rows and day columns than a view holds.
const DAYS = 730;
const first = new Date(2024, 2, 12);
const TASKS = Array.from({ length: DAYS }, (_, i) =>
  task(`t${i}`, `Task ${i}`, { scheduled_for_date: format(addDays(first, i), 'yyyy-MM-dd') }),
);

/** Gives a box a scroll position, as a person scrolling it would. */
function scrollTo(box: HTMLElement, side: 'scrollTop' | 'scrollLeft', to: number) {
  Object.defineProperty(box, side, { configurable: true, value: to });
  fireEvent.scroll(box);
}

describe('the timeline of a long project', () => {
  it('draws a window of rows and day columns, and the last days once scrolled to the end', async () => {
    render(<ProjectGanttView tasks={TASKS} project={project('p', 'Alpha')} onPick={() => {}} />);
    await act(flush);
    const labels = () => screen.getAllByTestId('gantt-label').map((e) => e.textContent);
    const days = () => screen.getAllByTestId('gantt-day');
    expect(labels()[0]).toBe('Task 0');
    expect(labels().length).toBeLessThan(60);
    expect(days().length).toBeLessThan(80);
    const gantt = screen.getByTestId('gantt');
    const total = Number(gantt.dataset.days);
    expect(total).toBeGreaterThan(DAYS);

    const box = gantt.firstElementChild as HTMLElement;
    await act(async () => {
      scrollTo(box, 'scrollLeft', LABEL_WIDTH + DAY_WIDTH * total);
      await flush();
    });
    // The last day column stands where it belongs: after the space of the days not drawn.
    const header = days()[0].parentElement as HTMLElement;
    const spacer = header.children[1] as HTMLElement;
    const drawn = days().length;
    expect(drawn).toBeLessThan(80);
    expect(parseFloat(spacer.style.width)).toBe((total - drawn) * DAY_WIDTH);
    expect(days().at(-1)!.textContent).toMatch(/15$/);
  });
});
