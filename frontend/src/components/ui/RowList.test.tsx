import { cleanup, render, screen } from '@testing-library/react';
import { useLayoutEffect } from 'react';
import { afterEach, expect, it } from 'vitest';
import { RowList } from './RowList';

afterEach(cleanup);

it('a row list mounts its first screenful in its first draw, before its scroller is known', () => {
  const items = Array.from({ length: 200 }, (_, i) => `item ${i}`);
  let inFirstDraw = -1;
  // Its layout effect runs once the first draw is in the document, before any redraw the list asks for.
  function Probe() {
    useLayoutEffect(() => {
      inFirstDraw = document.querySelectorAll('[data-testid=rows] > *').length;
    }, []);
    return null;
  }
  render(
    <>
      <RowList testId="rows" items={items} rowHeight={44} getKey={(item) => item} renderRow={(item) => <span>{item}</span>} />
      <Probe />
    </>,
  );
  expect(inFirstDraw).toBeGreaterThanOrEqual(Math.floor(window.innerHeight / 44));
  expect(screen.getByTestId('rows').children.length).toBeLessThan(items.length);
});
