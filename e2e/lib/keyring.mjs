// A private Secret Service for one journey file: a session bus of its own with gnome-keyring's
// secrets component on it, its login keyring created and unlocked with a throw-away password.
// The app started with `env` keeps its API keys and the vault's master key there, never in the
// keyring of whoever runs the journeys.
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

function gdbus(env, args) {
  const r = spawnSync('gdbus', ['call', '--session', ...args], { env, encoding: 'utf8', timeout: 10000 });
  if (r.status !== 0) throw new Error(`gdbus ${args.join(' ')}: ${r.stderr.trim()}`);
  return r.stdout.trim();
}

async function firstLine(stream) {
  let text = '';
  for await (const chunk of stream) {
    text += chunk;
    if (text.includes('\n')) return text.slice(0, text.indexOf('\n')).trim();
  }
  throw new Error('the session bus ended before it printed its address');
}

/** Starts the bus and the keyring below `root`; answers { env, itemPaths, stop }. */
export async function startKeyring(root) {
  const home = join(root, 'keyring-home');
  const runtime = join(root, 'keyring-runtime');
  mkdirSync(home, { recursive: true });
  mkdirSync(runtime, { recursive: true, mode: 0o700 });
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1', `--address=unix:path=${join(runtime, 'bus')}`], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const address = await firstLine(bus.stdout);
  const env = { DBUS_SESSION_BUS_ADDRESS: address };
  const own = { ...process.env, ...env, HOME: home, XDG_RUNTIME_DIR: runtime, XDG_DATA_HOME: join(home, '.local', 'share') };

  // The password comes on standard input; an empty one would not create the login keyring.
  const keyring = spawn('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], {
    env: own,
    stdio: ['pipe', 'ignore', 'ignore'],
  });
  keyring.stdin.end('journey-keyring-password');

  const stop = () => {
    for (const child of [keyring, bus]) if (child.exitCode === null) child.kill('SIGTERM');
  };
  try {
    const end = Date.now() + 10000;
    for (;;) {
      const owned = gdbus(own, ['--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
        '--method', 'org.freedesktop.DBus.NameHasOwner', 'org.freedesktop.secrets']);
      if (owned.includes('true')) break;
      if (Date.now() > end) throw new Error('gnome-keyring-daemon did not come up on the private bus');
      await sleep(100);
    }
    const locked = gdbus(own, ['--dest', 'org.freedesktop.secrets', '--object-path', '/org/freedesktop/secrets/aliases/default',
      '--method', 'org.freedesktop.DBus.Properties.Get', 'org.freedesktop.Secret.Collection', 'Locked']);
    if (!locked.includes('false')) throw new Error(`the private login keyring is locked: ${locked}`);
  } catch (e) {
    stop();
    throw e;
  }

  return {
    env,
    /** Paths of the unlocked items whose attributes include `attributes` (text to text). */
    itemPaths(attributes) {
      const dict = `{${Object.entries(attributes).map(([k, v]) => `'${k}': '${v}'`).join(', ')}}`;
      const out = gdbus(own, ['--dest', 'org.freedesktop.secrets', '--object-path', '/org/freedesktop/secrets',
        '--method', 'org.freedesktop.Secret.Service.SearchItems', dict]);
      // ([unlocked paths], [locked paths])
      const unlocked = out.slice(0, out.indexOf('],') + 1);
      return [...unlocked.matchAll(/'(\/org\/freedesktop\/secrets\/[^']+)'/g)].map((m) => m[1]);
    },
    stop,
  };
}
