/**
 * Changes the page sent itself whose event has not come yet: each is expected within
 * `windowMs`, and an event matches the oldest one still expected (an event that came late is
 * someone else's).
 */
export class OwnEvents {
  private deadlines: number[] = [];

  constructor(
    private readonly windowMs: number,
    private readonly now: () => number = () => Date.now(),
  ) {}

  /** A change is sent; answers its deadline, for `refused`. */
  sent(): number {
    const until = this.now() + this.windowMs;
    this.deadlines.push(until);
    return until;
  }

  /** The change sent as `until` was refused: no event will come for it. */
  refused(until: number): void {
    const at = this.deadlines.indexOf(until);
    if (at >= 0) this.deadlines.splice(at, 1);
  }

  /** Whether an event that came is one of the page's own (each is matched once). */
  heard(): boolean {
    const now = this.now();
    this.deadlines = this.deadlines.filter((until) => until >= now);
    return this.deadlines.shift() !== undefined;
  }

  reset(): void {
    this.deadlines = [];
  }
}
