import { useState } from 'react';
import { useAppEvent } from '../api/events';
import { applyStoredTheme } from '../app/storedTheme';

/** The capture window's root: a floating pill over a transparent window. */
export function CapturePopover() {
  const [text, setText] = useState('');

  useAppEvent('capture:open', (payload) => {
    applyStoredTheme();
    setText(typeof payload === 'string' ? payload.trim() : '');
  });

  const firstLine = text.split('\n', 1)[0];
  return (
    <div className="flex h-14 items-center rounded-full bg-bg-soft px-5 text-sm text-text ring-soft">
      <span className="truncate">{firstLine}</span>
    </div>
  );
}
