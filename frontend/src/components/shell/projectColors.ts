// In a module of its own: the habit colours take them without the dialog's code.
export const PROJECT_COLORS = [
  '#7C5CFF', '#22C55E', '#06B6D4', '#F59E0B', '#EF4444', '#EC4899',
  '#A855F7', '#3B82F6', '#14B8A6', '#F97316', '#84CC16', '#64748B',
] as const;
