import type { useChatComposer, useThreadHistory } from '../chatPanelHooks';

export type ThreadHistory = ReturnType<typeof useThreadHistory>;
export type Composer = ReturnType<typeof useChatComposer>;
