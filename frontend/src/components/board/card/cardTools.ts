import { ignored } from '../../../api/ignored';

export const ignore = (p: Promise<unknown>) => {
  p.catch(ignored('board', "the card stays as it was; the lists follow the back end's events"));
};

export const stopEvent = (e: { stopPropagation: () => void }) => e.stopPropagation();

export const TOOL =
  'flex h-6 w-6 items-center justify-center rounded-md text-text-faint hover:bg-bg-soft hover:text-text focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-accent/50';
