import type { KeyboardEvent } from 'react';
import type { Project } from '../../api/types';
import { ColorDot, FormField, TextInput, type SelectOption } from '../ui';

/** The estimate field: empty is none; anything else must be a whole number of minutes. */
export function parseEstimate(text: string): number | null | undefined {
  const t = text.trim();
  if (t === '') return null;
  return /^\d+$/.test(t) ? Number(t) : undefined;
}

export function projectOptions(projects: Project[]): SelectOption[] {
  return projects.map((p) => ({ value: p.id, label: p.name, leading: <ColorDot color={p.color} /> }));
}

export function EstimateField({
  id,
  value,
  onChange,
  onKeyDown,
}: {
  id: string;
  value: string;
  onChange: (text: string) => void;
  onKeyDown?: (e: KeyboardEvent) => void;
}) {
  return (
    <FormField label="Estimate (min)" htmlFor={id}>
      <TextInput
        id={id}
        type="number"
        min={0}
        step={1}
        value={value}
        invalid={parseEstimate(value) === undefined}
        onChange={(e) => onChange(e.target.value)}
        onKeyDown={onKeyDown}
      />
    </FormField>
  );
}
