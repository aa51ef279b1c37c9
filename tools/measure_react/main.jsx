// The floor's own page, its rows drawn by React the way the app draws its screens, with the app's
// style sheet in force: what any page of this stack pays before its own code.
import { useEffect } from 'react';
import { createRoot } from 'react-dom/client';

function Row({ i }) {
  return (
    <div className="row">
      <span className="dot" />
      <span>Row {i} of the reference list</span>
      <span style={{ marginLeft: 'auto' }}>25m</span>
    </div>
  );
}

function Floor() {
  // Posted on the frame after the rows are in the page, as the app marks its screens painted.
  useEffect(() => {
    requestAnimationFrame(() =>
      requestAnimationFrame(() => window.webkit.messageHandlers.ref.postMessage(String(performance.timeOrigin + performance.now()))),
    );
  }, []);
  const rows = [];
  for (let i = 0; i < 200; i++) rows.push(<Row key={i} i={i} />);
  return (
    <>
      <h1 style={{ margin: 24 }}>Reference</h1>
      {rows}
    </>
  );
}

createRoot(document.getElementById('root')).render(<Floor />);
