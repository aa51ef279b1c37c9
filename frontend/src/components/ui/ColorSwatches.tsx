import { mergeClassNames as cn } from '../../api/classNames';
import { colorName } from '../shell/projectColors';

export interface ColorSwatchesProps {
  colors: readonly string[];
  value: string;
  onChange: (color: string) => void;
}

/** Round colour buttons named by their colours, one chosen (a ring in the text colour, seen in either theme); a radio group named "Color". */
export function ColorSwatches({ colors, value, onChange }: ColorSwatchesProps) {
  return (
    <div className="flex flex-wrap gap-2" role="radiogroup" aria-label="Color">
      {colors.map((c) => (
        <button
          key={c}
          type="button"
          role="radio"
          aria-checked={value === c}
          aria-label={colorName(c)}
          onClick={() => onChange(c)}
          className={cn('h-7 w-7 rounded-full', value === c && 'ring-2 ring-text ring-offset-2 ring-offset-bg-soft')}
          style={{ backgroundColor: c }}
        />
      ))}
    </div>
  );
}
