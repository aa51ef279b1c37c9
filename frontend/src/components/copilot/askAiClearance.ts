// The Ask AI button floats 24 px in from the window's right edge and is 48 px wide. Content it
// would cover keeps clear of it: content flush with the window's edge, or content inside the
// main area's own 24-px margin.
export const ASK_AI_CLEAR_EDGE = 'pr-[88px]';
export const ASK_AI_CLEAR_PADDED = 'pr-16';
