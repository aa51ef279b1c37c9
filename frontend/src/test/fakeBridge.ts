import { vi } from 'vitest';
import type { EventDelivery, IpcBridge, UnlistenFn } from '../api/bridge';

type Handler = (delivery: EventDelivery) => void;

export interface FakeBridge extends IpcBridge {
  invoke: ReturnType<typeof vi.fn<IpcBridge['invoke']>>;
  emit: ReturnType<typeof vi.fn<IpcBridge['emit']>>;
  /** Delivers an event to every handler registered for it (as the shell would). */
  deliver(event: string, payload: unknown): void;
  /** Handlers the bridge still holds for an event. */
  handlers(event: string): Handler[];
  unlistenCalls: string[];
  /** When set, listen answers only once release() is called. */
  holdListens: boolean;
  release(): void;
}

/** A stand-in for the object the shell injects, installed on window. */
export function installFakeBridge(): FakeBridge {
  const registry = new Map<string, Set<Handler>>();
  const held: Array<() => void> = [];
  let nextId = 1;

  const bridge: FakeBridge = {
    invoke: vi.fn<IpcBridge['invoke']>(() => Promise.resolve(null)),
    emit: vi.fn<IpcBridge['emit']>(() => Promise.resolve()),
    unlistenCalls: [],
    holdListens: false,
    listen(event, handler) {
      const id = nextId++;
      const register = (): UnlistenFn => {
        let set = registry.get(event);
        if (!set) registry.set(event, (set = new Set()));
        set.add(handler);
        return () => {
          bridge.unlistenCalls.push(`${event}#${id}`);
          registry.get(event)?.delete(handler);
        };
      };
      if (!bridge.holdListens) return register();
      return new Promise<UnlistenFn>((resolve) => held.push(() => resolve(register())));
    },
    deliver(event, payload) {
      for (const h of [...(registry.get(event) ?? [])]) h({ event, id: 0, payload });
    },
    handlers(event) {
      return [...(registry.get(event) ?? [])];
    },
    release() {
      held.splice(0).forEach((go) => go());
    },
  };
  window.__QUILLO_IPC__ = bridge;
  return bridge;
}

export function removeBridge(): void {
  delete window.__QUILLO_IPC__;
}

/** Lets pending promise callbacks run. */
export const flush = () => new Promise<void>((resolve) => setTimeout(resolve, 0));
