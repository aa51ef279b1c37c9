// A private PulseAudio server for one journey file: speakers that go nowhere, a microphone that
// hears a steady 440 Hz tone ("Desk Mic", the default) and one that hears nothing ("Quiet Mic").
// The app reaches it through PULSE_SERVER in `env`.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

export async function startPulse(root) {
  const dir = join(root, 'pulse');
  const runtime = join(dir, 'runtime');
  mkdirSync(runtime, { recursive: true, mode: 0o700 });
  const socket = join(dir, 'native');
  const script = join(dir, 'script.pa');
  writeFileSync(
    script,
    [
      `load-module module-native-protocol-unix socket=${socket} auth-anonymous=1`,
      'load-module module-null-sink sink_name=speakers sink_properties=device.description=Speakers',
      `load-module module-sine-source source_name=tone rate=48000 frequency=440 source_properties="device.description='Desk Mic'"`,
      'load-module module-null-source source_name=quiet rate=16000 channels=1 description=Quiet\\ Mic',
      'set-default-source tone',
      'set-default-sink speakers',
      '',
    ].join('\n'),
  );
  const server = spawn(
    'pulseaudio',
    ['-n', '-F', script, '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=false', '--log-target=stderr', '--log-level=error', '--disable-shm=true'],
    { env: { HOME: dir, XDG_RUNTIME_DIR: runtime, XDG_CONFIG_HOME: join(dir, 'config'), PATH: '/usr/bin:/bin' }, stdio: ['ignore', 'ignore', 'inherit'] },
  );
  const stop = () => {
    if (server.exitCode === null) server.kill('SIGTERM');
  };
  const end = Date.now() + 10000;
  while (!existsSync(socket)) {
    if (server.exitCode !== null || Date.now() > end) {
      stop();
      throw new Error('the journey PulseAudio server did not start');
    }
    await sleep(50);
  }
  return { env: { PULSE_SERVER: `unix:${socket}` }, stop };
}
