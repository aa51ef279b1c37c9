import * as Popover from '@radix-ui/react-popover';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { cleanup, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { PopoverPanel, type PopoverName, type PopoverPanelProps } from './PopoverPanel';

afterEach(cleanup);

type Extra = Omit<Partial<PopoverPanelProps>, 'label' | 'labelledBy'>;

function Harness({ name = { label: 'Pick a colour' }, ...extra }: { name?: PopoverName } & Extra) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button">Elsewhere</button>
      <Popover.Root open={open} onOpenChange={setOpen}>
        <Popover.Trigger>Colour</Popover.Trigger>
        <PopoverPanel {...name} {...extra}>
          <p id="colour-heading">Colours to choose from</p>
          <button type="button">Red</button>
        </PopoverPanel>
      </Popover.Root>
    </>
  );
}

// Every panel's look; at large text a panel higher than the room beside its trigger scrolls.
const LOOK = [
  'max-h-[var(--radix-popover-content-available-height)]',
  'overflow-y-auto',
  'rounded-xl',
  'border',
  'border-line',
  'bg-bg-soft',
  'text-sm',
  'text-text',
  'shadow-xl',
  'animate-fade-in',
];

const openPanel = async (user: ReturnType<typeof userEvent.setup>) => {
  await user.click(screen.getByRole('button', { name: 'Colour' }));
  return screen.getByRole('dialog');
};

describe('the popover panel', () => {
  it.each([
    ['a text', { label: 'Pick a colour' }, 'Pick a colour'],
    ['its own heading', { labelledBy: 'colour-heading' }, 'Colours to choose from'],
  ] as const)('is a dialog named by %s', async (_, name, heard) => {
    const user = userEvent.setup();
    render(<Harness name={name} />);
    expect(screen.queryByRole('dialog')).toBeNull();
    await openPanel(user);
    expect(screen.getByRole('dialog', { name: heard })).toBeTruthy();
  });

  it('closes on Escape and on a press outside it, and gives the focus back to what opened it', async () => {
    const user = userEvent.setup();
    render(<Harness />);
    await openPanel(user);
    await user.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Colour' }));

    await openPanel(user);
    await user.click(screen.getByRole('button', { name: 'Elsewhere' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });

  it('a press inside it keeps it open', async () => {
    const user = userEvent.setup();
    render(<Harness />);
    await openPanel(user);
    await user.click(screen.getByRole('button', { name: 'Red' }));
    expect(screen.getByRole('dialog', { name: 'Pick a colour' })).toBeTruthy();
  });

  it.each([
    [{}, 'popover', 'z-50', 'p-3'],
    [{ layer: 'overDialog', inset: 'menu' }, 'overDialog', 'z-[70]', 'p-1'],
    [{ inset: 'flush', className: 'w-64' }, 'popover', 'z-50', 'p-0'],
  ] as const)('with %o floats on the layer %s with one look', async (extra, layer, zClass, inset) => {
    const user = userEvent.setup();
    render(<Harness {...extra} />);
    const panel = await openPanel(user);
    expect(panel.dataset.layer).toBe(layer);
    const classes = panel.className.split(' ');
    expect(classes).toContain(zClass);
    expect(classes.filter((c) => c.startsWith('z-'))).toHaveLength(1);
    expect(classes).toContain(inset);
    for (const look of LOOK) expect(classes).toContain(look);
    if ('className' in extra) expect(classes).toContain(extra.className);
  });

  it('is the only shell a popover of the page is drawn in', () => {
    // Vitest runs in the page's folder (frontend/).
    const src = `${(globalThis as { process?: { cwd(): string } }).process!.cwd()}/src`;
    const sources = (dir: string): string[] =>
      readdirSync(dir).flatMap((name) => {
        const path = `${dir}/${name}`;
        if (statSync(path).isDirectory()) return sources(path);
        return /\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) ? [path] : [];
      });
    const popoverModule = /import \* as (\w+) from '@radix-ui\/react-popover'/;
    const ownShells = sources(src).flatMap((path) => {
      const text = readFileSync(path, 'utf8');
      const alias = popoverModule.exec(text)?.[1];
      if (!alias || path.endsWith('/components/ui/PopoverPanel.tsx')) return [];
      return new RegExp(`<${alias}\\.(Content|Portal)\\b`).test(text) ? [path.slice(src.length + 1)] : [];
    });
    expect(ownShells).toEqual([]);
  });
});
