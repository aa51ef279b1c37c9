/** The chat's icon buttons sit on the soft panel: their hover is the card colour, not the panel's own. */
export const ON_PANEL = 'hover:bg-bg-card';
