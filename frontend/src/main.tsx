import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles/index.css';
import { installRejectionFilter } from './app/rejections';
import { adjustPageForRole, parseWindowRole } from './app/roles';
import { Root } from './app/Root';
import { applyInitialTheme } from './app/storedTheme';

// Order matters: the theme is on the root before the first frame is drawn.
installRejectionFilter();
applyInitialTheme();
const role = parseWindowRole(window.location.search);
adjustPageForRole(role);

const container = document.getElementById('root');
if (container) {
  createRoot(container).render(
    <StrictMode>
      <Root role={role} />
    </StrictMode>,
  );
}
