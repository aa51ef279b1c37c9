import { invoke } from '../api/client';
import { ignored } from '../api/ignored';

/** Web and mail links go to the system's browser; nothing else leaves the page. */
export function openExternalLink(href: string | undefined): void {
  if (!href) return;
  let url: URL;
  try {
    url = new URL(href);
  } catch {
    return;
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:' && url.protocol !== 'mailto:') return;
  invoke('plugin:opener|open_url', { url: href }).catch(ignored('links', 'the link opens nothing'));
}
