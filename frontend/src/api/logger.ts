import { invoke } from './client';

// Only warnings and errors leave the page: each is one log_frontend call, in call order.

export type LogLevel = 'warn' | 'error';

export interface Logger {
  debug(message: string, data?: unknown): void;
  info(message: string, data?: unknown): void;
  warn(message: string, data?: unknown): void;
  error(message: string, data?: unknown): void;
}

const MAX_TEXT = 2000;

function replacer(_key: string, value: unknown): unknown {
  if (value instanceof Error) return { name: value.name, message: value.message, stack: value.stack };
  if (typeof value === 'string' && value.length > MAX_TEXT) {
    return `${value.slice(0, MAX_TEXT)}…(${value.length} chars)`;
  }
  return value;
}

/** The `data` text of a log record: null when absent, text as is, anything else as JSON. */
export function serializeLogData(data: unknown): string | null {
  if (data === undefined) return null;
  if (typeof data === 'string') return data;
  try {
    return JSON.stringify(data, replacer) ?? String(data);
  } catch {
    return String(data);
  }
}

export function sendFrontendLog(scope: string, level: LogLevel, message: string, data?: unknown): void {
  let payload: string | null;
  try {
    payload = serializeLogData(data);
  } catch {
    payload = null;
  }
  invoke('log_frontend', { scope, level, message, data: payload }).catch(() => {});
}

export function createLogger(scope: string): Logger {
  return {
    debug: () => {},
    info: () => {},
    warn: (message, data) => sendFrontendLog(scope, 'warn', message, data),
    error: (message, data) => sendFrontendLog(scope, 'error', message, data),
  };
}
