// In a module of its own: the habit colours take them without the dialog's code.
export const PROJECT_COLORS = [
  '#7C5CFF', '#22C55E', '#06B6D4', '#F59E0B', '#EF4444', '#EC4899',
  '#A855F7', '#3B82F6', '#14B8A6', '#F97316', '#84CC16', '#64748B',
] as const;

/** Each colour of the palette as a person names it. */
const COLOR_NAMES: Record<string, string> = {
  '#7C5CFF': 'Violet',
  '#22C55E': 'Green',
  '#06B6D4': 'Cyan',
  '#F59E0B': 'Amber',
  '#EF4444': 'Red',
  '#EC4899': 'Pink',
  '#A855F7': 'Purple',
  '#3B82F6': 'Blue',
  '#14B8A6': 'Teal',
  '#F97316': 'Orange',
  '#84CC16': 'Lime',
  '#64748B': 'Slate',
};

/** A colour's name; one outside the palette (stored by an older version) is said as its code. */
export const colorName = (color: string) => COLOR_NAMES[color.toUpperCase()] ?? color;
