/**
 * One set of listeners shared by every subscriber: `start` runs for the first and what it
 * answers (the listeners' end) runs once the last has ended. Ending twice counts once.
 */
export function sharedListeners(start: () => () => void): () => () => void {
  let subscribers = 0;
  let stop: (() => void) | null = null;
  return () => {
    subscribers += 1;
    if (!stop) stop = start();
    let ended = false;
    return () => {
      if (ended) return;
      ended = true;
      subscribers -= 1;
      if (subscribers === 0 && stop) {
        stop();
        stop = null;
      }
    };
  };
}
