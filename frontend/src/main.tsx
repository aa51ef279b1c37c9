import { StrictMode } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import './styles/index.css';
import { installRejectionFilter } from './app/rejections';
import { adjustPageForRole, parseWindowRole } from './app/roles';
import { preloadRoot, Root } from './app/Root';
import { applyInitialTheme } from './lib/storedTheme';
import { installQuitFlush } from './lib/quitFlush';

// Order matters: the theme is on the root before the first frame is drawn.
installRejectionFilter();
installQuitFlush();
applyInitialTheme();
const role = parseWindowRole(window.location.search);
adjustPageForRole(role);

// The window's code is fetched before the first draw, which then needs no suspense. A failed
// fetch is tried again by the draw itself. The first draw is made at once, not in a task of its
// own: that task waited behind a frame of the empty page.
const container = document.getElementById('root');
if (container) {
  const draw = () =>
    flushSync(() =>
      createRoot(container).render(
        <StrictMode>
          <Root role={role} />
        </StrictMode>,
      ),
    );
  preloadRoot(role).then(draw, draw);
}
