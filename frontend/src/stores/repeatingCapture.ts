/**
 * A capture repeated every `intervalMs` while it runs: one capture at a time is on its way, and
 * the answers of a run that has stopped are dropped.
 */
export class RepeatingCapture<T> {
  private timer: ReturnType<typeof setInterval> | null = null;
  private run = 0;

  constructor(private readonly intervalMs: number) {}

  /** Captures now and then every interval, in place of any run before. */
  start(capture: () => Promise<T>, took: (shot: T) => void, failed: (e: unknown) => void): void {
    this.stop();
    const run = this.run;
    let inFlight = false;
    const once = () => {
      if (inFlight) return;
      inFlight = true;
      capture().then(
        (shot) => {
          inFlight = false;
          if (run === this.run) took(shot);
        },
        (e: unknown) => {
          inFlight = false;
          if (run === this.run) failed(e);
        },
      );
    };
    once();
    this.timer = setInterval(once, this.intervalMs);
  }

  stop(): void {
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
    this.run++;
  }
}
