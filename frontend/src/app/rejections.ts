// Removing an event listener a second time makes the bridge's listener-removal script fail
// with this expression in its message; it is harmless and must not surface as an error.
const STALE_LISTENER_MARK = 'listeners[eventId].handlerId';

export function isStaleListenerRejection(reason: unknown): boolean {
  let text: string;
  try {
    const message =
      reason !== null && typeof reason === 'object' ? (reason as { message?: unknown }).message : undefined;
    text = String(message ?? reason);
  } catch {
    return false;
  }
  return text.includes(STALE_LISTENER_MARK);
}

export function installRejectionFilter(target: Window = window): void {
  target.addEventListener('unhandledrejection', (event) => {
    if (isStaleListenerRejection(event.reason)) event.preventDefault();
  });
}
