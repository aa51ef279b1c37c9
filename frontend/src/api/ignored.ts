import { createLogger, type Logger } from './logger';

// A failure the page decides not to act on still leaves a trace: the caller names why it may be
// let go, and one warning line goes to the page's log. Only the log's own sending (logger.ts)
// stays silent, as reporting it would send another line that fails the same way.

const loggers = new Map<string, Logger>();

function loggerFor(scope: string): Logger {
  let logger = loggers.get(scope);
  if (!logger) loggers.set(scope, (logger = createLogger(scope)));
  return logger;
}

/** Logs a failure that is let go on purpose; `why` says what happens instead. */
export function ignoreFailure(scope: string, why: string, error: unknown): void {
  loggerFor(scope).warn(`ignored: ${why}`, error);
}

/** The same as a rejection handler: `promise.catch(ignored('notes', 'the list stays as it was'))`. */
export function ignored(scope: string, why: string): (error: unknown) => void {
  return (error) => ignoreFailure(scope, why, error);
}
