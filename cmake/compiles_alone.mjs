// Compiles each listed source on its own, syntax only, without its batch-mates or the precompiled
// header, so that every file includes what it uses. A pool of compilers runs them (as many as the
// cores this process may use, or QUILLO_CHECK_JOBS). A source whose text, every file it included
// (system headers too) and its flags are all as they were at its last passing check is not
// compiled again: what passed is kept by content, not by time, in QUILLO_COMPILES_ALONE_CACHE
// (default: the user's cache folder), so a clean clone on the same machine checks only what changed.
// RECORD, a file kept with the sources, carries what passed to other machines and clean clones: a
// line per source with a key made of everything its result rests on that a clone can read without
// compiling (the compiler, the flags with the tree's own folder left out, every header below the
// system's include folders, by content, and the source with every project file it may include,
// found by its #include lines, by content and by path). A source whose key is on it is not compiled
// again; the check writes it anew after each run, so what changed since it was kept is all a clean
// clone compiles.
//
//   node compiles_alone.mjs LIST SOURCE-ROOT [RECORD]
//
// LIST: the compiler on its first line, then one "RESPONSE-FILE<TAB>SOURCE" a line.
import { spawn, spawnSync, execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readdirSync, readFileSync, renameSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { availableParallelism, homedir } from 'node:os';
import { dirname, join, relative, resolve, sep } from 'node:path';

const [listFile, sourceRoot = '/', recordFile] = process.argv.slice(2);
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

// The portable key. The tree's own folder is named by a placeholder, so that a clone elsewhere
// reads the same flags.
const treeRoot = dirname(resolve(sourceRoot));
const inTree = (p) => p === treeRoot || p.startsWith(treeRoot + sep);
const rspText = new Map();
function rspOf(rsp) {
  let t = rspText.get(rsp);
  if (t === undefined) {
    t = readFileSync(rsp, 'utf8');
    rspText.set(rsp, t);
  }
  return t;
}
const includeDirsOf = (rsp) =>
  rspOf(rsp)
    .split('\n')
    .filter((l) => l.startsWith('-I'))
    .map((l) => resolve(l.slice(2).trim()));

// Every file below the compiler's own include folders and the system folders the flags name, by
// path and content: any package that adds, drops or changes a header changes every key.
const systemKeys = new Map();
function walk(dir, out) {
  let entries;
  try {
    entries = readdirSync(dir, { withFileTypes: true });
  } catch {
    return;
  }
  for (const e of entries) {
    const p = join(dir, e.name);
    if (e.isDirectory()) walk(p, out);
    else if (e.isFile() || e.isSymbolicLink()) out.push(p);
  }
}
const implicitDirs = (() => {
  const r = spawnSync(compiler, ['-xc++', '-E', '-v', '-'], { input: '', encoding: 'utf8' });
  const text = `${r.stdout}${r.stderr}`;
  const from = text.indexOf('#include <...> search starts here:');
  const to = text.indexOf('End of search list.');
  if (from < 0 || to < 0) return null;
  return text
    .slice(from, to)
    .split('\n')
    .slice(1)
    .map((l) => l.trim())
    .filter(Boolean)
    .map((d) => resolve(d));
})();
function systemKey(rsp) {
  const dirs = [...new Set([...(implicitDirs ?? []), ...includeDirsOf(rsp).filter((d) => !inTree(d))])].sort();
  const id = dirs.join('\n');
  let k = systemKeys.get(id);
  if (k === undefined) {
    const files = new Set();
    for (const d of dirs) {
      const found = [];
      walk(d, found);
      for (const f of found) files.add(f);
    }
    // Read by content once per state of the folders (path, size and time of each file).
    const sorted = [...files].sort();
    const state = sha(
      id,
      ...sorted.flatMap((f) => {
        try {
          const st = statSync(f);
          return [f, `${st.size}:${st.mtimeMs}`];
        } catch {
          return [f, 'missing'];
        }
      }),
    );
    const kept = join(cacheDir, `system-${state.slice(0, 32)}`);
    try {
      k = readFileSync(kept, 'utf8').trim();
    } catch {}
    if (!/^[0-9a-f]{64}$/.test(k ?? '')) {
      k = sha(id, ...sorted.flatMap((f) => [f, fileHash(f)]));
      writeFileSync(`${kept}.${process.pid}`, k);
      renameSync(`${kept}.${process.pid}`, kept);
    }
    systemKeys.set(id, k);
  }
  return k;
}

// The project files a file may include, followed by its #include lines (every branch of an #if
// counts, which is only ever more than the compiler reads).
const includesOf = new Map();
function projectIncludes(file, dirs) {
  let found = includesOf.get(file);
  if (found === undefined) {
    found = [];
    let text = '';
    try {
      text = readFileSync(file, 'utf8');
    } catch {}
    for (const m of text.matchAll(/^[ \t]*#[ \t]*include[ \t]*([<"])([^>"\n]+)[>"]/gm)) {
      const candidates = (m[1] === '"' ? [dirname(file), ...dirs] : dirs).map((d) => resolve(d, m[2]));
      const hit = candidates.find((c) => inTree(c) && existsSync(c));
      if (hit) found.push(hit);
    }
    includesOf.set(file, found);
  }
  return found;
}
// The compiler by content rather than by time, as a clone elsewhere has its own file times.
const portableCompilerKey = (() => {
  const version = execFileSync(compiler, ['--version'], { encoding: 'utf8' });
  const cc1 = execFileSync(compiler, ['-print-prog-name=cc1plus'], { encoding: 'utf8' }).trim();
  return sha(version, fileHash(compiler), fileHash(cc1));
})();
function portableKey({ rsp, source }) {
  if (implicitDirs === null) return null;
  const dirs = includeDirsOf(rsp).filter(inTree);
  const seen = new Set([resolve(source)]);
  const todo = [resolve(source)];
  while (todo.length > 0) for (const f of projectIncludes(todo.pop(), dirs)) if (!seen.has(f)) seen.add(f), todo.push(f);
  const flags = rspOf(rsp).split(treeRoot).join('<tree>');
  return sha(
    portableCompilerKey,
    systemKey(rsp),
    flags,
    ...[...seen].sort().flatMap((f) => [relative(treeRoot, f), fileHash(f)]),
  );
}

const recorded = new Map();
if (recordFile) {
  try {
    for (const line of readFileSync(recordFile, 'utf8').split('\n')) {
      const m = /^([0-9a-f]{64}) (.+)$/.exec(line);
      if (m) recorded.set(m[2], m[1]);
    }
  } catch {}
}

function unchanged(item) {
  if (recordFile && recorded.get(relative(treeRoot, item.source)) === item.portable) return true;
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
for (const s of sources) s.portable = recordFile ? portableKey(s) : null;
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

// What passed, for the next clone. Written only when it changed, and whole or not at all.
if (recordFile) {
  const failing = new Set(failed);
  const lines = sources
    .filter((s) => !failing.has(s) && s.portable)
    .map((s) => `${s.portable} ${relative(treeRoot, s.source)}`)
    .sort((a, b) => (a.slice(65) < b.slice(65) ? -1 : 1));
  const text =
    '# Sources that compiled on their own, by the key of what they read (cmake/compiles_alone.mjs writes it).\n' +
    lines.join('\n') +
    '\n';
  let old = null;
  try {
    old = readFileSync(recordFile, 'utf8');
  } catch {}
  if (old !== text) {
    writeFileSync(`${recordFile}.part`, text);
    renameSync(`${recordFile}.part`, recordFile);
  }
}

console.log(
  `CompilesAlone: ${sources.length} sources, ${todo.length} compiled (${jobs} at a time), ` +
    `${sources.length - todo.length} unchanged since they last passed, ${failed.length} failed`,
);
if (failed.length > 0) {
  console.log(`CompilesAlone: failed: ${failed.map((f) => name(f.source)).join(' ')}`);
  process.exit(1);
}
