import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SelectField } from './SelectField';
import { SkeletonList } from './Skeleton';
import { Toggle } from './Toggle';

afterEach(cleanup);

describe('small controls', () => {
  it('a select whose value matches no option shows the placeholder', () => {
    const options = [{ value: '1', label: 'P1 urgent' }];
    const { rerender } = render(<SelectField ariaLabel="Priority" value="9" onValueChange={() => {}} options={options} />);
    expect(screen.getByRole('combobox', { name: 'Priority' }).textContent).toContain('Select…');
    rerender(<SelectField ariaLabel="Priority" value="1" onValueChange={() => {}} options={options} />);
    expect(screen.getByRole('combobox', { name: 'Priority' }).textContent).toContain('P1 urgent');
  });

  it('a closed select draws its options once it is reached, and a key typed on it still chooses', () => {
    let drawn = 0;
    const Label = ({ text }: { text: string }) => {
      drawn += 1;
      return <>{text}</>;
    };
    const onValueChange = vi.fn();
    const options = ['Alpha', 'Bravo', 'Charlie'].map((t) => ({ value: t.toLowerCase(), label: <Label text={t} /> }));
    render(<SelectField ariaLabel="Project" value="alpha" onValueChange={onValueChange} options={options} />);
    // Only the chosen one, in the field.
    expect(drawn).toBe(1);
    const field = screen.getByRole('combobox', { name: 'Project' });
    fireEvent.focus(field);
    expect(drawn).toBeGreaterThan(3);
    fireEvent.keyDown(field, { key: 'c' });
    expect(onValueChange).toHaveBeenCalledWith('charlie');
  });

  it('the toggle is an accessible switch', () => {
    const onChange = vi.fn();
    render(<Toggle checked={false} onCheckedChange={onChange} ariaLabel="Enable system notifications" />);
    const sw = screen.getByRole('switch', { name: 'Enable system notifications' });
    expect(sw.getAttribute('aria-checked')).toBe('false');
    fireEvent.click(sw);
    expect(onChange).toHaveBeenCalledWith(true);
  });

  it('a skeleton list is busy and holds its rows', () => {
    const { container } = render(<SkeletonList rows={3} />);
    const list = container.firstElementChild!;
    expect(list.getAttribute('aria-busy')).toBe('true');
    expect(list.children).toHaveLength(3);
  });
});
