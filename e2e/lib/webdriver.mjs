// A small W3C WebDriver client over fetch, enough for the journeys: sessions, scripts, elements,
// screenshots. It talks to a WebKitWebDriver it starts itself, pointed at a running app.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { setTimeout as sleep } from 'node:timers/promises';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

async function freePort() {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.unref();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

export class WebDriverError extends Error {
  constructor(status, body) {
    const v = body?.value ?? {};
    super(`${v.error ?? status}: ${v.message ?? JSON.stringify(body)}`);
    this.error = v.error;
  }
}

export class Driver {
  // `args` are the driver's own beyond its port and host.
  static async start({ driverBinary = 'WebKitWebDriver', log = process.env.E2E_DRIVER_LOG === '1', env = process.env, args = [] } = {}) {
    // Journey files run side by side: another may take the free port before this driver binds
    // it, and then the driver ends at once and another port is tried.
    for (let attempt = 0; attempt < 3; attempt++) {
      const port = await freePort();
      const proc = spawn(driverBinary, [`--port=${port}`, '--host=127.0.0.1', ...args], {
        env,
        stdio: ['ignore', log ? 'inherit' : 'ignore', log ? 'inherit' : 'ignore'],
      });
      const d = new Driver(`http://127.0.0.1:${port}`, proc);
      for (let i = 0; i < 100 && proc.exitCode === null && proc.signalCode === null; i++) {
        try {
          const r = await fetch(`${d.base}/status`);
          if (r.ok && proc.exitCode === null) return d;
        } catch { /* not listening yet */ }
        await sleep(100);
      }
      const ended = proc.exitCode !== null || proc.signalCode !== null;
      proc.kill();
      if (!ended) break;
    }
    throw new Error('WebKitWebDriver did not start');
  }

  constructor(base, proc) {
    this.base = base;
    this.proc = proc;
  }

  async request(method, path, body) {
    const r = await fetch(`${this.base}${path}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await r.json().catch(() => ({}));
    if (!r.ok) throw new WebDriverError(r.status, json);
    return json.value;
  }

  async newSession(capabilities) {
    const v = await this.request('POST', '/session', { capabilities: { alwaysMatch: capabilities } });
    return new Session(this, v.sessionId);
  }

  async stop() {
    this.proc.kill('SIGTERM');
  }
}

export class Session {
  constructor(driver, id) {
    this.driver = driver;
    this.id = id;
  }

  cmd(method, path, body) {
    return this.driver.request(method, `/session/${this.id}${path}`, body);
  }

  async delete() {
    await this.cmd('DELETE', '');
  }

  execute(script, ...args) {
    return this.cmd('POST', '/execute/sync', { script, args });
  }

  // `script` ends by calling arguments[arguments.length - 1] with its answer.
  executeAsync(script, ...args) {
    return this.cmd('POST', '/execute/async', { script, args });
  }

  setTimeouts(t) {
    return this.cmd('POST', '/timeouts', t);
  }

  url() {
    return this.cmd('GET', '/url');
  }

  // Reloads the page and answers once the new one has loaded. A reload from a script answers at
  // once, and a command sent next may land in the page on its way out ("no such frame"); the old
  // page is marked first, so the answer comes once a page without the mark is there.
  async reload() {
    await this.execute('window.__beforeReload = true;');
    await this.cmd('POST', '/refresh', {});
    const end = Date.now() + 15000;
    for (;;) {
      try {
        if ((await this.execute('return window.__beforeReload === true;')) === false) return;
      } catch (e) {
        // The old page on its way out.
        if (Date.now() > end) throw e;
      }
      if (Date.now() > end) throw new Error('timed out waiting for the reloaded page');
      await sleep(50);
    }
  }

  title() {
    return this.cmd('GET', '/title');
  }

  windowHandles() {
    return this.cmd('GET', '/window/handles');
  }

  windowRect() {
    return this.cmd('GET', '/window/rect');
  }

  async findElement(css) {
    const v = await this.cmd('POST', '/element', { using: 'css selector', value: css });
    return v[ELEMENT];
  }

  async waitForElement(css, timeoutMs = 15000) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      try {
        return await this.findElement(css);
      } catch (e) {
        if (e.error !== 'no such element' || Date.now() > end) throw e;
      }
      await sleep(100);
    }
  }

  elementAttribute(id, name) {
    return this.cmd('GET', `/element/${id}/attribute/${name}`);
  }

  async screenshot() {
    return Buffer.from(await this.cmd('GET', '/screenshot'), 'base64');
  }
}
