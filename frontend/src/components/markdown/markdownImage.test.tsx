import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { ReactElement } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { NoteMarkdown } from './NoteMarkdown';
import { answerCommands, callsOf } from '../../test/commands';
import { installFakeBridge, removeBridge, type FakeBridge } from '../../test/fakeBridge';
import { ChatMessageBubble } from '../copilot/ChatParts';
import { remoteImageHost } from './MarkdownImage';

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const PIXEL = 'data:image/png;base64,iVBORw0KGgo=';
let bridge: FakeBridge;
let answer: (args: Record<string, unknown>) => unknown;

beforeEach(() => {
  bridge = installFakeBridge();
  answer = () => PIXEL;
  answerCommands(bridge, { fetch_remote_image: (args) => answer(args) });
});
afterEach(() => {
  cleanup();
  removeBridge();
});

describe('remoteImageHost', () => {
  it.each([
    ['https://evil.example/p.png?d=secret', 'evil.example'],
    ['http://127.0.0.1:8123/x.png', '127.0.0.1:8123'],
    ['HTTPS://Upper.Example/x', 'upper.example'],
    ['//cdn.example/x.png', 'cdn.example'],
    ['  https://pad.example/x  ', 'pad.example'],
    ['ftp://files.example/x.png', 'files.example'],
    ['quillo-asset://localhost/%2Fhome%2Fa.png', null],
    ['quillo://localhost/icon.png', null],
    ['data:image/png;base64,AAAA', null],
    ['blob:quillo://localhost/1234', null],
    ['attachment://abc', null],
    ['icons/logo.png', null],
    ['', null],
  ])('%s -> %s', (src, host) => {
    expect(remoteImageHost(src)).toBe(host);
  });
});

// Every image element of the rendered output, by its address.
const imageSources = (container: HTMLElement) => [...container.querySelectorAll('img')].map((i) => i.getAttribute('src'));

describe.each<[string, (text: string) => ReactElement]>([
  ['a note', (text) => <NoteMarkdown text={text} />],
  ['a co-pilot reply', (text) => <ChatMessageBubble role="model" content={text} position="single" />],
])('images in %s', (_, view) => {
  it('loads a remote image only when its placeholder is clicked, and only that one', async () => {
    const { container } = render(
      view('Look ![chart](https://evil.example/c.png?d=secret) and ![](http://127.0.0.1:9/b.png)'),
    );
    // No image element points anywhere yet.
    expect(imageSources(container)).toEqual([]);
    const first = screen.getByRole('button', { name: /chart · Image from evil\.example\. Click to load\./ });
    expect(screen.getByRole('button', { name: /Image from 127\.0\.0\.1:9\. Click to load\./ })).toBeTruthy();
    expect(callsOf(bridge, 'fetch_remote_image')).toEqual([]);

    fireEvent.click(first);
    await waitFor(() => expect(imageSources(container)).toContain(PIXEL));
    expect(callsOf(bridge, 'fetch_remote_image')).toEqual([{ url: 'https://evil.example/c.png?d=secret' }]);
    // The other image still waits.
    expect(screen.getByRole('button', { name: /Image from 127\.0\.0\.1:9/ })).toBeTruthy();
    expect(imageSources(container).some((s) => s?.startsWith('http'))).toBe(false);
  });

  it('says when the image could not be loaded and tries again on the next click', async () => {
    answer = () => new Error('the image could not be loaded: 404 Not Found');
    render(view('![](https://gone.example/x.png)'));
    fireEvent.click(screen.getByRole('button', { name: /Image from gone\.example/ }));
    const failed = await screen.findByRole('button', { name: /could not be loaded\. Click to try again\./ });
    answer = () => PIXEL;
    fireEvent.click(failed);
    await waitFor(() => expect(callsOf(bridge, 'fetch_remote_image')).toHaveLength(2));
    await waitFor(() => expect(screen.queryByRole('button', { name: /gone\.example/ })).toBeNull());
  });
});
