// The IPC bridge's page side, run at document start in each app window's top frame only (see
// shell/bridge.cpp, which fills in the three capitalised placeholders first: the token and the
// attachments' origin as JS strings, and whether early events are kept). The token lives in
// this closure, so subframes (which do not get the script) cannot produce accepted messages.
(() => {
  if (window.__QUILLO_IPC__) return;
  const token = __TOKEN__;
  const handler = window.webkit.messageHandlers.quillo;
  const post = handler.postMessage.bind(handler);
  const listeners = new Map();
  let nextId = 1;
  const toBase64 = (bytes) => {
    if (typeof bytes.toBase64 === 'function') return bytes.toBase64();
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  };
  // Byte arrays (Uint8Array) travel beside the text as base64, posted in one array with it (a
  // JSON array of numbers would cost four times the bytes and keep both ends busy). The text names
  // the place of each (a JSON pointer into the arguments), where a null stands in.
  const encode = (cmd, args) => {
    const envelope = { cmd: String(cmd), args, token };
    // The shell's own commands (events among them) take their arguments as plain JSON.
    if (envelope.cmd.startsWith('plugin:')) return JSON.stringify(envelope);
    const places = new WeakMap();
    const at = [];
    const runs = [];
    const text = JSON.stringify(envelope, function (key, value) {
      let place;
      if (this === envelope) place = key === 'args' ? '' : undefined;
      else if (places.has(this)) place = places.get(this) + '/' + String(key).replace(/~/g, '~0').replace(/\//g, '~1');
      if (place !== undefined && place !== '' && value instanceof Uint8Array) {
        at.push(place);
        // In pieces of 1 MiB, which the back end reads one at a time.
        const text = toBase64(value);
        const pieces = [];
        for (let i = 0; i < text.length; i += 0x100000) pieces.push(text.slice(i, i + 0x100000));
        runs.push(pieces);
        return null;
      }
      if (place !== undefined && value !== null && typeof value === 'object') places.set(value, place);
      return value;
    });
    return runs.length ? [text.slice(0, -1) + ',"bytes":' + JSON.stringify(at) + '}', ...runs] : text;
  };
  // A long list of records may come as a table: the member names, then each record's values in
  // that order. Its records are made again here, members in that order.
  const records = (table) => {
    const out = [];
    if (!Array.isArray(table) || table.length === 0) return out;
    const names = table[0];
    const n = names.length;
    for (let i = 1; i < table.length; i++) {
      const values = table[i];
      const record = {};
      for (let k = 0; k < n; k++) record[names[k]] = values[k];
      out.push(record);
    }
    return out;
  };
  const own = (o, key) => Object.prototype.hasOwnProperty.call(o, key);
  const invoke = (cmd, args) => new Promise((resolve) => {
    resolve(post(encode(cmd, args === undefined ? {} : args)));
  }).then((text) => {
    const envelope = JSON.parse(text);
    if (own(envelope, 'ok')) return envelope.ok;
    if (own(envelope, 'rows')) return records(envelope.rows);
    throw envelope.err;
  });
  const listen = (event, cb) => {
    const id = nextId++;
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, cb);
    if (early.has(event)) {
      const payload = early.get(event);
      early.delete(event);
      setTimeout(() => dispatch(event, payload), 0);
    }
    return () => { const m = listeners.get(event); if (m) m.delete(id); };
  };
  const emit = (event, payload) =>
    invoke('plugin:event|emit', { event, payload: payload === undefined ? null : payload });
  // While a page that loads on demand starts, an event may come before anyone listens for it (the
  // one that showed its window): the last of each name is kept for the first listener.
  const keepUntil = __KEEP_EARLY_EVENTS__ ? Date.now() + 10000 : 0;
  const early = new Map();
  const dispatch = (event, payload) => {
    const m = listeners.get(event);
    if (!m || m.size === 0) {
      if (Date.now() < keepUntil) early.set(event, payload);
      return;
    }
    for (const [id, cb] of [...m]) {
      try { cb({ event, id, payload }); } catch (e) { console.error(e); }
    }
  };
  const convertFileSrc = (path) => __FILE_ORIGIN__ + '/' + encodeURIComponent(path);
  Object.defineProperty(window, '__QUILLO_IPC__', {
    value: Object.freeze({ invoke, listen, emit, convertFileSrc, __dispatch: dispatch }),
    writable: false, configurable: false, enumerable: false,
  });
})();
