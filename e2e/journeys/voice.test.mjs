// Voice in the real app: a PulseAudio server of the journey's own supplies the microphones, and
// small stand-ins for whisper-cli and piper check how they are called and answer known output.
// The integrations panel lists the microphones and stores the choice, dictation records the
// chosen microphone and hands back the transcript, the voice preview runs piper, and in the
// co-pilot's chat dictation fills the composer and a reply is read aloud through piper.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { appEnv, dataDir, folders, launch, closeAfter } from '../lib/app.mjs';
import { restoreModel, startScriptedChatModel, useChatModel } from '../lib/model.mjs';
import { startPulse } from '../lib/pulse.mjs';
import { KEY, ui } from '../lib/ui.mjs';
import { until } from '../lib/wait.mjs';

const TRANSCRIPT = 'buy oat milk on the way home';
const REPLY = 'Noted. I will remind you to buy oat milk.';
const SPEAK_KEY = 'quillo.voice.speakReplies';
const PREVIEW = 'Hi there. I am Quillo, your offline-first productivity co-pilot. This is what I sound like.';
const fakes = join(folders.root, 'fakes');
const log = join(folders.root, 'fakes-log');

/** A short silent mono WAV for the piper stand-in to hand back. */
function silentWav(ms = 100, rate = 22050) {
  const data = Buffer.alloc(Math.round((rate * ms) / 1000) * 2);
  const h = Buffer.alloc(44);
  h.write('RIFF', 0);
  h.writeUInt32LE(36 + data.length, 4);
  h.write('WAVEfmt ', 8);
  h.writeUInt32LE(16, 16);
  h.writeUInt16LE(1, 20);
  h.writeUInt16LE(1, 22);
  h.writeUInt32LE(rate, 24);
  h.writeUInt32LE(rate * 2, 28);
  h.writeUInt16LE(2, 32);
  h.writeUInt16LE(16, 34);
  h.write('data', 36);
  h.writeUInt32LE(data.length, 40);
  return Buffer.concat([h, data]);
}

function script(name, body) {
  const path = join(fakes, name);
  writeFileSync(path, `#!/bin/sh\nLOG='${log}'\n${body}`);
  chmodSync(path, 0o755);
  return path;
}

// whisper-cli -m MODEL -f AUDIO -otxt -nt -of AUDIO -bs 1 --no-fallback -l LANG writes AUDIO.txt.
const whisper = () =>
  script(
    'whisper-cli',
    `if [ "$#" -ne 13 ] || [ "$1" != "-m" ] || [ ! -f "$2" ] || [ "$3" != "-f" ] || [ ! -s "$4" ] || [ "$5" != "-otxt" ] \\
   || [ "$6" != "-nt" ] || [ "$7" != "-of" ] || [ "$8" != "$4" ] || [ "$9" != "-bs" ] || [ "\${10}" != "1" ] \\
   || [ "\${11}" != "--no-fallback" ] || [ "\${12}" != "-l" ]; then
  echo "unexpected arguments: $*" >&2; exit 64
fi
printf '%s\\n' "$@" > "$LOG/whisper-args"
cp "$4" "$LOG/whisper-audio"
printf '%s' '${TRANSCRIPT}' > "$8.txt"
`,
  );

// piper --model VOICE --output_file OUT --length-scale N reads the text on standard input.
const piper = () =>
  script(
    'piper',
    `if [ "$#" -ne 6 ] || [ "$1" != "--model" ] || [ ! -f "$2" ] || [ "$3" != "--output_file" ] || [ "$5" != "--length-scale" ]; then
  echo "unexpected arguments: $*" >&2; exit 64
fi
# The text file appears whole and last: the journey reads everything once it is there.
printf '%s\\n' "$@" > "$LOG/piper-args"
cat > "$LOG/piper-text.part"
mv "$LOG/piper-text.part" "$LOG/piper-text"
cp '${join(fakes, 'reply.wav')}' "$4"
`,
  );

let pulse;
let app;
let u;
let model;
let savedModel;

async function openIntegrations() {
  await u.show('settings');
  await u.clickText('nav[aria-label="Settings sections"] button', 'Integrations');
  await u.find('button[aria-label="Microphone input device"]');
}

const comboText = () => app.session.execute(`return document.querySelector('button[aria-label="Microphone input device"]').textContent;`);

async function chooseMicrophone(label) {
  await u.click('button[aria-label="Microphone input device"]');
  await u.clickText('[role=option]', label);
}

// How many recordings have had their first samples from the microphone, as the app logs it.
const recordingsHeard = () => app.log().split('[voice-stt] recording: the first samples are in').length - 1;
/** Waits until the recording begun after `before` recordings has had its first samples. */
const samplesIn = (before) => until('the recording to have its first samples', async () => recordingsHeard() > before, 30000);

before(async () => {
  mkdirSync(fakes, { recursive: true });
  mkdirSync(log, { recursive: true });
  writeFileSync(join(fakes, 'reply.wav'), silentWav());
  // The model and the voice the programs are given; the programs themselves are named by the variables.
  for (const [dir, file] of [
    ['whisper/models', 'ggml-base.en.bin'],
    ['piper/models', 'en_US-lessac-medium.onnx'],
    ['piper/models', 'en_US-lessac-medium.onnx.json'],
  ]) {
    mkdirSync(join(dataDir, 'voice', dir), { recursive: true });
    writeFileSync(join(dataDir, 'voice', dir, file), file.endsWith('.json') ? '{"audio":{"sample_rate":22050}}' : 'model');
  }
  pulse = await startPulse(folders.root);
  app = await launch({ env: { ...appEnv, ...pulse.env, QUILLO_WHISPER_BIN: whisper(), QUILLO_PIPER_BIN: piper() }, keepLog: true });
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
  u = ui(app);
});
after(() =>
  closeAfter(
    app,
    async () => {
      // Journeys share one data folder: leave it as it was found.
      if (u && savedModel) {
        for (const thread of await u.invokeOk('list_chat_threads', {})) await u.invokeOk('delete_chat_thread', { threadId: thread.id });
        await restoreModel(app, u, savedModel);
        await app.session.execute(`localStorage.removeItem(arguments[0]);`, SPEAK_KEY);
      }
    },
    async () => {
      if (model) await new Promise((resolve) => model.close(resolve));
      pulse?.stop();
    },
  ),
);

describe('voice', { concurrency: false }, () => {
  test('the integrations panel shows the speech programs installed and stores the chosen microphone', async () => {
    await openIntegrations();
    // Installed: the piper card offers a preview, the whisper card names its model.
    await u.waitUntil(
      `const t = document.body.innerText;
       return t.includes('Preview voice') && t.includes('ggml-base.en model') && !t.includes('Not installed');`,
      [],
      { what: 'both speech programs shown as installed' },
    );
    await u.waitUntil(`return document.querySelector('button[aria-label="Microphone input device"]').textContent.includes('System default (Desk Mic)');`, [], {
      what: 'the system default named after the default microphone',
    });

    await u.click('button[aria-label="Microphone input device"]');
    const options = await u.waitUntil(
      `const o = [...document.querySelectorAll('[role=option]')].map((e) => e.textContent.trim());
       return o.length === 3 ? o : null;`,
      [],
      { what: 'three microphone choices' },
    );
    assert.deepEqual(options, ['System default (Desk Mic)', 'Desk Mic (default)', 'Quiet Mic']);
    await app.screenshot('integrations-microphones');
    await u.clickText('[role=option]', 'Quiet Mic');
    await until('the microphone choice stored', async () => (await u.invokeOk('get_settings'))['voice.input_device'] === 'Quiet Mic');
    assert.ok((await comboText()).includes('Quiet Mic'));

    // Shown again when the panel is mounted afresh.
    await u.show('today');
    await openIntegrations();
    await u.waitUntil(`return document.querySelector('button[aria-label="Microphone input device"]').textContent.includes('Quiet Mic');`);
  });

  test('dictation records the chosen microphone: silence is refused, speech comes back as text', async () => {
    // The quiet microphone chosen above hears nothing.
    let heard = recordingsHeard();
    await u.invokeOk('voice_record_start');
    await samplesIn(heard);
    const silent = await app.invoke('voice_record_stop_transcribe', { language: null });
    assert.match(JSON.stringify(silent.err), /mic captured near-silence/);
    assert.ok(!existsSync(join(log, 'whisper-audio')), 'silence reached the transcriber');

    await openIntegrations();
    await chooseMicrophone('System default (Desk Mic)');
    await until('the default microphone stored', async () => (await u.invokeOk('get_settings'))['voice.input_device'] === '');

    heard = recordingsHeard();
    const started = await u.invokeOk('voice_record_start');
    assert.equal(started.sample_rate, 48000);
    await samplesIn(heard);
    const result = await u.invokeOk('voice_record_stop_transcribe', { language: null });
    assert.deepEqual(result, { text: TRANSCRIPT, provider: 'whisper-cpp' });
    const args = readFileSync(join(log, 'whisper-args'), 'utf8').trim().split('\n');
    assert.equal(args.at(-1), 'en');
    const wav = readFileSync(join(log, 'whisper-audio'));
    assert.equal(wav.toString('latin1', 0, 4), 'RIFF');
    assert.equal(wav.readUInt32LE(24), 48000);
    // The audio handed to the program is gone afterwards.
    assert.ok(!existsSync(args[3]), 'the recording was left behind');
  });

  test('the voice preview runs piper with the preview text', async () => {
    await openIntegrations();
    await u.clickText('button', 'Preview voice');
    await until('piper called', async () => existsSync(join(log, 'piper-text')));
    // The button is back once the answer is played.
    await u.waitUntil(`return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Preview voice' && !b.disabled);`);
    assert.equal(readFileSync(join(log, 'piper-text'), 'utf8'), PREVIEW);
    const args = readFileSync(join(log, 'piper-args'), 'utf8').trim().split('\n');
    assert.equal(args[1], join(dataDir, 'voice', 'piper', 'models', 'en_US-lessac-medium.onnx'));
    assert.equal(await app.session.execute(`return document.querySelectorAll('[role=alert]').length;`), 0);
  });

  test('in the co-pilot chat, dictation fills the composer and a spoken reply goes through piper', async () => {
    model = await startScriptedChatModel([{ text: ['Noted. ', 'I will remind you ', 'to buy **oat milk**.'] }]);
    await app.session.execute(`localStorage.removeItem(arguments[0]);`, SPEAK_KEY);
    savedModel = await useChatModel(app, u, model);
    // The microphone that hears the tone, whatever was chosen before.
    await u.invokeOk('update_settings', { patch: { 'voice.input_device': '' } });
    for (const file of ['whisper-args', 'piper-text', 'piper-args']) rmSync(join(log, file), { force: true });

    // The co-pilot screen holds the chat with its "Speak replies" switch.
    await u.show('copilot');
    const chat = '[data-testid=copilot-chat][data-variant=sidebar]';
    const mic = `${chat} button[aria-label="Toggle voice input"]`;
    const heard = recordingsHeard();
    await u.click(mic);
    await u.waitUntil(`return document.querySelector(args[0])?.getAttribute('aria-pressed') === 'true';`, [mic], { what: 'dictation listening' });
    await samplesIn(heard);
    await u.click(mic);
    await u.waitUntil(`return document.querySelector(args[0])?.value === args[1];`, [`${chat} textarea`, TRANSCRIPT], {
      what: 'the transcript in the composer',
    });
    assert.ok(existsSync(join(log, 'whisper-args')), 'whisper was not called');
    await app.screenshot('copilot-dictated');

    const speak = `${chat} label[title="Read agent replies aloud when they arrive"] input[type=checkbox]`;
    await u.click(speak);
    await u.waitUntil(`return document.querySelector(args[0])?.checked === true;`, [speak], { what: 'Speak replies on' });
    assert.equal(await app.session.execute(`return localStorage.getItem(arguments[0]);`, SPEAK_KEY), '1');

    // The dictated text is sent as it stands.
    await u.click(`${chat} textarea`);
    await u.press(KEY.Enter);
    await u.waitUntil(
      `return [...document.querySelectorAll(args[0])].some((e) => e.textContent.trim() === args[1] && !e.hasAttribute('data-streaming'));`,
      [`${chat} [data-role=model]`, 'Noted. I will remind you to buy oat milk.'],
      { what: 'the reply shown' },
    );
    const asked = model.requests.at(-1).messages.filter((m) => m.role === 'user');
    assert.equal(String(asked.at(-1).content), TRANSCRIPT);

    // Read aloud without its Markdown.
    await until('piper called with the reply', async () => existsSync(join(log, 'piper-text')));
    assert.equal(readFileSync(join(log, 'piper-text'), 'utf8'), REPLY);
    const args = readFileSync(join(log, 'piper-args'), 'utf8').trim().split('\n');
    assert.equal(args[1], join(dataDir, 'voice', 'piper', 'models', 'en_US-lessac-medium.onnx'));
  });
});
