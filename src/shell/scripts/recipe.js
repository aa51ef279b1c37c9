// Injected into the top frame of connector pages only (see shell/capture_gtk.cpp, which fills
// in the window's token as a JS string first); no app bridge exists there. It reports the unread
// count most of these apps put in the page title ("(3) Inbox").
(() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quilloRecipe;
  if (!handler) return;
  const token = __TOKEN__;
  const post = handler.postMessage.bind(handler);
  const send = (kind, payload) => post(JSON.stringify({ token, kind, payload, ts: Date.now() }));
  let last = null;
  const check = () => {
    const m = /^\s*\((\d+)\)/.exec(document.title || '');
    const count = m ? Number(m[1]) : 0;
    if (count !== last) { last = count; send('unread', { count }); }
  };
  document.addEventListener('DOMContentLoaded', check);
  setInterval(check, 1000);
})();
