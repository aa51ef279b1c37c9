// The page's only way to the back end: the object a user script defines at document start.
// Everything here looks it up on each call, so tests (and late injection) can swap it.

import type { AppErrorWire } from './types';

export type UnlistenFn = () => void;

export interface EventDelivery<T = unknown> {
  event: string;
  /** Subscription id, when the bridge hands one out. */
  id?: number;
  payload: T;
}

export interface IpcBridge {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (delivery: EventDelivery) => void): UnlistenFn | Promise<UnlistenFn>;
  emit(event: string, payload?: unknown): unknown;
  /** The URL under which the page may load a file below the attachments folder. */
  convertFileSrc?(path: string): string;
}

declare global {
  interface Window {
    __QUILLO_IPC__?: IpcBridge;
  }
}

/** A failed call: the handler's error record, or the shell's plain refusal text. */
export type IpcError = AppErrorWire | string;

export const BRIDGE_MISSING = 'IPC bridge unavailable';

export function getBridge(): IpcBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__QUILLO_IPC__;
}

export function isAppErrorWire(value: unknown): value is AppErrorWire {
  return (
    value !== null &&
    typeof value === 'object' &&
    typeof (value as AppErrorWire).kind === 'string' &&
    typeof (value as AppErrorWire).message === 'string'
  );
}

/**
 * Brings any rejection into the two forms callers handle: an error record {kind, message} or
 * a plain text. Script errors (a failed postMessage, a throwing bridge) become their message.
 */
export function normalizeIpcError(reason: unknown): IpcError {
  if (typeof reason === 'string') return reason;
  if (isAppErrorWire(reason)) return { kind: reason.kind, message: reason.message };
  if (reason instanceof Error) return reason.message || reason.name;
  if (reason !== null && typeof reason === 'object') {
    const message = (reason as { message?: unknown }).message;
    if (typeof message === 'string') return message;
    try {
      return JSON.stringify(reason);
    } catch {
      return String(reason);
    }
  }
  return reason === undefined || reason === null ? 'IPC call failed' : String(reason);
}

// The back end writes an error's text after the name of its kind ("keychain: Incorrect PIN"); the
// kind is for the page's code, not for the person reading the message.
const KIND_PREFIXES: Record<string, string> = {
  db: 'database error: ',
  migrate: 'migration error: ',
  bad_input: 'bad input: ',
  ai: 'ai error: ',
  io: 'io: ',
  keychain: 'keychain: ',
  net: 'network: ',
  json: 'json: ',
  internal: 'internal: ',
  unsupported: 'unsupported: ',
};

/**
 * The text to show a person for a failure: the record's message without its kind's prefix
 * ("Incorrect PIN"), else the rejection as text. Every failure shown goes through here.
 */
export function errorMessage(reason: unknown): string {
  const e = normalizeIpcError(reason);
  if (typeof e === 'string') return e;
  const prefix = KIND_PREFIXES[e.kind];
  return prefix && e.message.startsWith(prefix) && e.message.length > prefix.length ? e.message.slice(prefix.length) : e.message;
}

const FILE_ORIGIN = 'quillo-asset://localhost';

/** A file below the attachments folder as a URL the page can load (images, thumbnails). */
export function fileSrc(path: string): string {
  const convert = getBridge()?.convertFileSrc;
  return convert ? convert(path) : `${FILE_ORIGIN}/${encodeURIComponent(path)}`;
}

/** Calls a command by name; the argument object defaults to {} (never left out). */
export function invokeRaw(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
  const bridge = getBridge();
  if (!bridge) return Promise.reject(BRIDGE_MISSING);
  let pending: Promise<unknown>;
  try {
    pending = Promise.resolve(bridge.invoke(cmd, args));
  } catch (e) {
    return Promise.reject(normalizeIpcError(e));
  }
  return pending.catch((e: unknown) => Promise.reject(normalizeIpcError(e)));
}
