// Compiles each listed source on its own, syntax only, without its batch-mates or the precompiled
// header, so that every file includes what it uses. A pool of compilers runs them (as many as the
// cores this process may use, or QUILLO_CHECK_JOBS). A source whose text, every file it included
// (system headers too) and its flags are all as they were at its last passing check is not
// compiled again: what passed is kept by content, not by time, in QUILLO_COMPILES_ALONE_CACHE
// (default: the user's cache folder), so a clean clone on the same machine checks only what changed.
//
//   node compiles_alone.mjs LIST
//
// LIST: the compiler on its first line, then one "RESPONSE-FILE<TAB>SOURCE" a line.
import { spawn, execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, renameSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { availableParallelism, homedir } from 'node:os';
import { join, relative, resolve } from 'node:path';

const [listFile, sourceRoot = '/'] = process.argv.slice(2);
const [compiler, ...lines] = readFileSync(listFile, 'utf8').split('\n').filter((l) => l.trim() !== '');
const sources = lines.map((l) => {
  const [rsp, source] = l.split('\t');
  return { rsp, source };
});
const cacheDir =
  process.env.QUILLO_COMPILES_ALONE_CACHE ||
  join(process.env.XDG_CACHE_HOME || join(homedir(), '.cache'), 'quillo', 'compiles-alone');
mkdirSync(cacheDir, { recursive: true });
const jobs = Math.max(1, Number(process.env.QUILLO_CHECK_JOBS) || availableParallelism());

const sha = (...parts) => {
  const h = createHash('sha256');
  for (const p of parts) h.update(p).update('\0');
  return h.digest('hex');
};

// The compiler itself is part of every key: another version may refuse what this one took.
const compilerKey = (() => {
  const version = execFileSync(compiler, ['--version'], { encoding: 'utf8' });
  const { size, mtimeMs } = statSync(compiler);
  return sha(compiler, version, String(size), String(mtimeMs));
})();

const fileHashes = new Map();
function fileHash(path) {
  let h = fileHashes.get(path);
  if (h === undefined) {
    try {
      h = sha(readFileSync(path));
    } catch {
      h = 'missing';
    }
    fileHashes.set(path, h);
  }
  return h;
}

// What a check's result rests on: the compiler, the flags, and the files read, each by content.
const keyOf = (rsp, deps) => sha(compilerKey, fileHash(rsp), ...deps.flatMap((d) => [d, fileHash(d)]));

const entryOf = ({ rsp, source }) => join(cacheDir, `${sha(rsp, source).slice(0, 32)}.json`);

function unchanged(item) {
  try {
    const kept = JSON.parse(readFileSync(entryOf(item), 'utf8'));
    return Array.isArray(kept.deps) && kept.key === keyOf(item.rsp, kept.deps);
  } catch {
    return false;
  }
}

// The files a make-style dependency list names.
function depsIn(text) {
  const body = text.replace(/\\\n/g, ' ').replace(/^[^:]*:/, '');
  return [...new Set(body.split(/\s+/).filter(Boolean).map((p) => resolve(p)))];
}

function check(item) {
  const depFile = `${entryOf(item)}.${process.pid}.d`;
  return new Promise((done) => {
    const child = spawn(compiler, [`@${item.rsp}`, '-MD', '-MF', depFile, '-MT', 'checked', item.source], {
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let out = '';
    child.stdout.on('data', (d) => (out += d));
    child.stderr.on('data', (d) => (out += d));
    child.on('error', (e) => done({ ok: false, out: String(e) }));
    child.on('close', (code, signal) => {
      let deps = null;
      try {
        deps = depsIn(readFileSync(depFile, 'utf8'));
      } catch {}
      rmSync(depFile, { force: true });
      if (code !== 0 || deps === null) {
        done({ ok: false, out: out || `the compiler ended with ${signal ?? `exit code ${code}`}` });
        return;
      }
      const entry = entryOf(item);
      writeFileSync(`${entry}.part`, JSON.stringify({ source: item.source, deps, key: keyOf(item.rsp, deps) }));
      renameSync(`${entry}.part`, entry);
      done({ ok: true });
    });
  });
}

const name = (source) => relative(sourceRoot, source);
const todo = sources.filter((s) => !unchanged(s));
const failed = [];
let next = 0;
async function worker() {
  while (next < todo.length) {
    const item = todo[next++];
    const result = await check(item);
    if (!result.ok) {
      failed.push(item);
      process.stdout.write(`CompilesAlone: ${name(item.source)} does not compile on its own:\n${result.out}\n`);
    }
  }
}
await Promise.all(Array.from({ length: Math.min(jobs, todo.length) }, worker));

console.log(
  `CompilesAlone: ${sources.length} sources, ${todo.length} compiled (${jobs} at a time), ` +
    `${sources.length - todo.length} unchanged since they last passed, ${failed.length} failed`,
);
if (failed.length > 0) {
  console.log(`CompilesAlone: failed: ${failed.map((f) => name(f.source)).join(' ')}`);
  process.exit(1);
}
