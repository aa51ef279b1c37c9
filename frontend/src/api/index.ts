export { api, invoke } from './client';
export type { Api } from './client';
export { invokeRaw, errorMessage, isAppErrorWire, normalizeIpcError, BRIDGE_MISSING } from './bridge';
export type { EventDelivery, IpcBridge, IpcError, UnlistenFn } from './bridge';
export type { Commands, CommandArgs, CommandName, CommandResult } from './commands';
export {
  listen,
  emit,
  endSubscription,
  combineSubscriptions,
  useAppEvent,
  onTaskUpdated,
  onTaskCreated,
  onTaskDeleted,
  onTasksReordered,
  onTimerTick,
  onTimerPhaseChange,
  onWindowMode,
  onProjectCreated,
  onProjectUpdated,
  onProjectDeleted,
} from './events';
export type { AppEvents, AppEventName } from './events';
export { mergeClassNames } from './classNames';
export type * from './types';
