// The Ask AI button floats 24 px in from the window's right edge and is 48 px wide. A screen that
// scrolls ends with room below its last row for it (index.css); a screen that fills the main area
// keeps what it would cover clear of it: content flush with the window's edge, or content inside
// the main area's own 24-px margin.
// (The note's panels give the same 88 px to each of their sections: [&>section]:pr-[88px].)
export const ASK_AI_CLEAR_EDGE = 'pr-[88px]';
export const ASK_AI_CLEAR_PADDED = 'pr-16';
// A box that scrolls sideways ends short of the button itself: padding inside it would only
// keep the end of its content clear, and what scrolls under the button would be covered.
export const ASK_AI_CLEAR_SCROLLER = 'mr-16';
