/**
 * A store's "load unless loaded": callers meanwhile share the load under way (one made at
 * start-up), and a failed load is tried again by the next caller.
 */
export function loadOnce(loaded: () => boolean, load: () => Promise<void>): () => Promise<void> {
  let loading: Promise<void> | null = null;
  return () => {
    if (loaded()) return Promise.resolve();
    return (loading ??= load().finally(() => {
      loading = null;
    }));
  };
}
