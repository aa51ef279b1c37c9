import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useCallback, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { afterEach, describe, expect, it } from 'vitest';
import { dragAnnouncements, quoted } from './dragWords';
import { CONTENT_ID, focusWhenShown } from './focusReturn';
import { Modal } from './Dialog';
import { useRovingList } from './rovingList';

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

afterEach(cleanup);

const active = () => document.activeElement as HTMLElement;

/** A screen with a list of rows, each opening a dialog that may delete its row. */
function Screen({ extra = false }: { extra?: boolean }) {
  const [rows, setRows] = useState(['a', 'b', 'c']);
  const [open, setOpen] = useState<string | null>(null);
  const listRef = useRef<HTMLDivElement | null>(null);
  const roving = useRovingList({ listRef, count: rows.length });
  return (
    <div id={CONTENT_ID} tabIndex={-1}>
      <div ref={listRef} role="list" aria-label="Rows" {...roving.listProps}>
        {rows.map((r, i) => (
          <div key={r} role="listitem" data-row="" data-index={i}>
            <button type="button" tabIndex={-1} data-row-focus="" onClick={() => setOpen(r)}>
              {`Row ${r}`}
            </button>
          </div>
        ))}
      </div>
      {extra && (
        <button type="button" onClick={() => setOpen('new')}>
          New
        </button>
      )}
      <Modal open={open !== null} onOpenChange={(o) => !o && setOpen(null)} title="Row dialog">
        <button type="button" onClick={() => setOpen(null)}>
          Close
        </button>
        <button
          type="button"
          onClick={() => {
            setRows((all) => all.filter((x) => x !== open));
            setOpen(null);
          }}
        >
          Delete
        </button>
        <button
          type="button"
          onClick={() => {
            setRows((all) => [...all, 'd']);
            focusWhenShown(() => screen.queryByRole('button', { name: 'Row d' }));
            setOpen(null);
          }}
        >
          Add
        </button>
      </Modal>
    </div>
  );
}

/** A dialog whose button closes it and opens a second one, with a field, in its place. */
function TwoDialogs() {
  const [open, setOpen] = useState<'first' | 'second' | null>(null);
  return (
    <div id={CONTENT_ID} tabIndex={-1}>
      <button type="button" onClick={() => setOpen('first')}>
        Open
      </button>
      <Modal open={open === 'first'} onOpenChange={(o) => !o && setOpen(null)} title="First">
        <button
          type="button"
          onClick={() => {
            focusWhenShown(() => screen.queryByRole('button', { name: 'Open' }));
            setOpen('second');
          }}
        >
          Next
        </button>
      </Modal>
      <Modal open={open === 'second'} onOpenChange={(o) => !o && setOpen(null)} title="Second">
        <input aria-label="Field" autoFocus />
      </Modal>
    </div>
  );
}

describe('focus after a dialog', () => {
  it('stays in a dialog opened while the one before closed, so what is typed there lands', async () => {
    const user = userEvent.setup();
    render(<TwoDialogs />);
    await user.click(screen.getByRole('button', { name: 'Open' }));
    await user.click(await screen.findByRole('button', { name: 'Next' }));
    const field = await screen.findByRole('textbox', { name: 'Field' });
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'First' })).toBeNull());
    await user.keyboard('Call the plumber');
    expect((field as HTMLInputElement).value).toBe('Call the plumber');
    expect(active()).toBe(field);
  });


  it('goes back to what opened it', async () => {
    const user = userEvent.setup();
    render(<Screen />);
    await user.tab();
    await user.keyboard('{ArrowDown}{Enter}');
    await screen.findByRole('dialog', { name: 'Row dialog' });
    await user.click(screen.getByRole('button', { name: 'Close' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(active()).toBe(screen.getByRole('button', { name: 'Row b' }));
  });

  it('goes to the row in its place when the row that opened it is gone', async () => {
    const user = userEvent.setup();
    render(<Screen />);
    await user.tab();
    await user.keyboard('{ArrowDown}{Enter}');
    await user.click(await screen.findByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    await waitFor(() => expect(active()).toBe(screen.getByRole('button', { name: 'Row c' })));
  });

  it('goes to the screen when what opened it was nothing, and to a new item once it shows', async () => {
    const user = userEvent.setup();
    render(<Screen extra />);
    await user.click(screen.getByRole('button', { name: 'New' }));
    await user.click(await screen.findByRole('button', { name: 'Add' }));
    await waitFor(() => expect(active()).toBe(screen.getByRole('button', { name: 'Row d' })));
    // A dialog opened with the focus nowhere leaves it on the screen.
    act(() => (document.activeElement as HTMLElement).blur());
    act(() => screen.getByRole('button', { name: 'Row a' }).click());
    await user.click(await screen.findByRole('button', { name: 'Close' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(active().id).toBe(CONTENT_ID);
  });
});

/** A list of rows a test changes from outside (as the back end's answers do), each row with a menu in a layer of its own. */
let setRows: (change: (rows: string[]) => string[]) => void = () => {};
let setMenus: (change: (open: string[]) => string[]) => void = () => {};
function ChangingList() {
  const [rows, set] = useState(['a', 'b', 'c']);
  const [menus, setOpen] = useState(['a', 'b', 'c']);
  setRows = set;
  setMenus = setOpen;
  const listRef = useRef<HTMLDivElement | null>(null);
  const roving = useRovingList({ listRef, count: rows.length });
  return (
    <>
      <div ref={listRef} role="list" aria-label="Rows" {...roving.listProps}>
        {rows.map((r, i) => (
          <div key={r} role="listitem" data-row="" data-index={i}>
            <button type="button" tabIndex={-1} data-row-focus="">
              {`Row ${r}`}
            </button>
            {menus.includes(r) &&
              createPortal(
                <button type="button" tabIndex={-1}>
                  {`Menu of ${r}`}
                </button>,
                document.body,
              )}
          </div>
        ))}
      </div>
      <button type="button">Elsewhere</button>
    </>
  );
}

/** A long list of task rows of which only five are mounted, as a virtual list mounts them. */
function LongList() {
  const [rows, set] = useState(() => Array.from({ length: 50 }, (_, i) => `t${i}`));
  const [from, setFrom] = useState(0);
  setRows = set;
  const listRef = useRef<HTMLDivElement | null>(null);
  const keyAt = useCallback((i: number) => rows[i], [rows]);
  const roving = useRovingList({ listRef, count: rows.length, reveal: (i) => setFrom(Math.max(0, i - 2)), keyAt });
  const mounted = [...new Set([...Array.from({ length: 5 }, (_, k) => from + k), roving.focused ?? from])].filter((i) => i < rows.length).sort((a, b) => a - b);
  return (
    <div ref={listRef} role="list" aria-label="Tasks" {...roving.listProps}>
      {mounted.map((i) => (
        <div key={rows[i]} role="listitem" data-row="" data-index={i} data-task-id={rows[i]}>
          <button type="button" tabIndex={-1} data-row-focus="">
            {`Task ${rows[i]}`}
          </button>
        </div>
      ))}
    </div>
  );
}

describe('focus on a row that goes', () => {
  it.each<[string, string, (rows: string[]) => string[], string]>([
    ['a row taken out of the list gives it to the row in its place', 'Row b', (rows) => rows.filter((r) => r !== 'b'), 'Row c'],
    ['the last row taken out gives it to the one before', 'Row c', (rows) => rows.filter((r) => r !== 'c'), 'Row b'],
    ['a row moved within the list (unpinned) keeps it', 'Row a', (rows) => [...rows.filter((r) => r !== 'a'), 'a'], 'Row a'],
    ["a row taken out while its menu holds the focus gives it to the row in its place", 'Menu of b', (rows) => rows.filter((r) => r !== 'b'), 'Row c'],
    ['a row taken out after the focus went elsewhere leaves it there', 'Elsewhere', (rows) => rows.filter((r) => r !== 'b'), 'Elsewhere'],
  ])('%s', async (_, focused, change, after) => {
    const user = userEvent.setup();
    render(<ChangingList />);
    await user.tab();
    await user.keyboard('{ArrowDown}');
    expect(active()).toBe(screen.getByRole('button', { name: 'Row b' }));
    if (focused !== 'Row b') act(() => screen.getByRole('button', { name: focused }).focus());
    act(() => setRows(change));
    await waitFor(() => expect(active()).toBe(screen.getByRole('button', { name: after })));
  });

  it('follows a task row moved far down a long list, where the list had not mounted it', async () => {
    const user = userEvent.setup();
    render(<LongList />);
    await user.tab();
    await user.keyboard('{ArrowDown}');
    expect(active()).toBe(screen.getByRole('button', { name: 'Task t1' }));
    // Snoozed to a later day: its row goes to the 41st place.
    act(() => setRows((rows) => [...rows.slice(0, 1), ...rows.slice(2, 41), 't1', ...rows.slice(41)]));
    await waitFor(() => expect(active()).toBe(screen.getByRole('button', { name: 'Task t1' })));
    expect(active().closest<HTMLElement>('[data-index]')?.dataset.index).toBe('40');
  });

  it('stays on the page when a menu closed by a press elsewhere leaves its row in place', async () => {
    const user = userEvent.setup();
    render(<ChangingList />);
    await user.tab();
    act(() => screen.getByRole('button', { name: 'Menu of a' }).focus());
    // The menu goes, its row stays; the list draws again later.
    act(() => setMenus((open) => open.filter((r) => r !== 'a')));
    act(() => setRows((rows) => [...rows, 'd']));
    expect(active()).toBe(document.body);
  });
});

describe('a drag heard in words', () => {
  const places: Record<string, { position: number; list: string }> = { a: { position: 1, list: 'Today' }, b: { position: 3, list: 'Today' } };
  const words = dragAnnouncements({
    nameOf: (id) => (id === 'a' ? quoted('Plan the move') : null),
    placeOf: (id) => places[id] ?? null,
    dropPlaceOf: (_a, over) => places[over] ?? null,
  });
  const item = (id: string) => ({ id }) as never;

  it.each([
    ['start', () => words.onDragStart({ active: item('a') }), 'Picked up "Plan the move" at position 1 of Today.'],
    ['over', () => words.onDragOver({ active: item('a'), over: item('b') }), '"Plan the move" is over position 3 of Today.'],
    ['over nothing', () => words.onDragOver({ active: item('a'), over: null }), '"Plan the move" is not over a place it can go.'],
    ['drop', () => words.onDragEnd({ active: item('a'), over: item('b') }), 'Moved "Plan the move" to position 3 of Today.'],
    ['drop in place', () => words.onDragEnd({ active: item('a'), over: item('a') }), '"Plan the move" stays at position 1 of Today.'],
    ['cancel', () => words.onDragCancel({ active: item('a'), over: null }), 'Moving "Plan the move" was cancelled: it stays at position 1 of Today.'],
  ])('%s', (_name, say, text) => {
    expect(say()).toBe(text);
  });

  it('never says an id', () => {
    const unknown = words.onDragEnd({ active: item('col:01a2a8f0'), over: item('col:9') });
    expect(unknown).not.toContain('col:');
  });
});
