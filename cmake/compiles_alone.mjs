// Compiles each listed source on its own, syntax only, without its batch-mates or the precompiled
// header, so that every file includes what it uses. A pool of compilers runs them (as many as the
// cores this process may use, or QUILLO_CHECK_JOBS).
//
// A source is compiled again only when what its result rests on changed. Its key is made of the
// compiler (its version and its programs, by content), its flags (with the tree's own folder left
// out) and every file the compiler reads for it, by path and content, as the compiler's own list of
// them names them (-M, asked anew on each run: about ten seconds of two cores for all the sources,
// where compiling them takes minutes, and a header added where the search now finds it first
// counts too). Nothing of this machine is in it but the
// system's own headers, so a clone elsewhere, or another machine with the same packages, makes
// the same keys. Keys that passed are kept in QUILLO_COMPILES_ALONE_CACHE (default: the user's
// cache folder) and in RECORD, a file kept with the sources: a line per source with the key it
// last passed with there. RECORD is only read. OUT, when given, is written with the key of every
// source that passes now; the developer's step that brings the record up to date
// (scripts/record-compiles-alone) names RECORD itself as OUT.
//
//   node compiles_alone.mjs LIST SOURCE-ROOT [RECORD [OUT]]
//
// LIST: the compiler on its first line, then one "RESPONSE-FILE<TAB>SOURCE" a line.
import { spawn, execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { availableParallelism, homedir } from 'node:os';
import { dirname, join, relative, resolve, sep } from 'node:path';

const [listFile, sourceRoot = '/', recordFile, outFile] = process.argv.slice(2);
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

// The tree's own folder is named by a placeholder, so that a clone elsewhere reads the same flags
// and the same project files.
const treeRoot = dirname(resolve(sourceRoot));
const inTree = (p) => p === treeRoot || p.startsWith(treeRoot + sep);
const portablePath = (p) => (inTree(p) ? `<tree>/${relative(treeRoot, p)}` : p);

// The compiler by content rather than by path or time: another version may refuse what this one
// took, and another machine has its own file times.
const compilerKey = (() => {
  const version = execFileSync(compiler, ['--version'], { encoding: 'utf8' });
  const cc1 = execFileSync(compiler, ['-print-prog-name=cc1plus'], { encoding: 'utf8' }).trim();
  return sha(version, fileHash(resolve(compiler)), fileHash(cc1));
})();

const flagKeys = new Map();
function flagKey(rsp) {
  let k = flagKeys.get(rsp);
  if (k === undefined) {
    k = sha(readFileSync(rsp, 'utf8').split(treeRoot).join('<tree>'));
    flagKeys.set(rsp, k);
  }
  return k;
}

function run(args) {
  return new Promise((done) => {
    const child = spawn(compiler, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stdout.on('data', (d) => (out += d));
    child.stderr.on('data', (d) => (err += d));
    child.on('error', (e) => done({ code: -1, out, err: String(e) }));
    child.on('close', (code, signal) =>
      done({ code: code ?? -1, out, err: err || (code === 0 ? '' : `the compiler ended with ${signal ?? `exit code ${code}`}`) }),
    );
  });
}

async function pool(items, work) {
  let next = 0;
  const worker = async () => {
    while (next < items.length) await work(items[next++]);
  };
  await Promise.all(Array.from({ length: Math.min(jobs, items.length) }, worker));
}

// The files a make-style dependency list names.
function depsIn(text) {
  const body = text.replace(/\\\n/g, ' ').replace(/^[^:]*:/, '');
  return [...new Set(body.split(/\s+/).filter(Boolean).map((p) => resolve(p)))];
}

// The source's key, or null when the compiler cannot even list what it reads (the source then
// fails with what the compiler said).
async function keyOf(item) {
  const listed = await run([`@${item.rsp}`, '-M', '-MT', 'checked', item.source]);
  if (listed.code !== 0) {
    item.listing = listed.err;
    return null;
  }
  const deps = depsIn(listed.out)
    .map((d) => [portablePath(d), fileHash(d)])
    .sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0));
  return sha(compilerKey, flagKey(item.rsp), portablePath(resolve(item.source)), ...deps.flat());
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

const name = (source) => relative(sourceRoot, source);
const recordName = (source) => relative(treeRoot, source);
const cached = (key) => existsSync(join(cacheDir, key));
function keep(item) {
  const entry = join(cacheDir, item.key);
  writeFileSync(`${entry}.${process.pid}`, `${recordName(item.source)}\n`);
  renameSync(`${entry}.${process.pid}`, entry);
}

await pool(sources, async (s) => {
  s.key = await keyOf(s);
});
const todo = sources.filter((s) => !s.key || !(recorded.get(recordName(s.source)) === s.key || cached(s.key)));
const failed = new Set();
await pool(todo, async (item) => {
  const result = item.key ? await run([`@${item.rsp}`, item.source]) : { code: 1, err: item.listing };
  if (result.code !== 0) {
    failed.add(item);
    process.stdout.write(`CompilesAlone: ${name(item.source)} does not compile on its own:\n${result.err}\n`);
    return;
  }
  keep(item);
});

// What passes now, whole or not at all: the record as these sources would carry it.
const passing = sources
  .filter((s) => !failed.has(s))
  .map((s) => `${s.key} ${recordName(s.source)}`)
  .sort((a, b) => (a.slice(65) < b.slice(65) ? -1 : 1));
if (outFile) {
  const text =
    '# Sources that compiled on their own, by the key of what they read (cmake/compiles_alone.mjs; ' +
    'scripts/record-compiles-alone writes it).\n' +
    passing.join('\n') +
    '\n';
  let old = null;
  try {
    old = readFileSync(outFile, 'utf8');
  } catch {}
  if (old !== text) {
    writeFileSync(`${outFile}.part`, text);
    renameSync(`${outFile}.part`, outFile);
  }
}

console.log(
  `CompilesAlone: ${sources.length} sources, ${todo.length} compiled (${jobs} at a time), ` +
    `${sources.length - todo.length} unchanged since they last passed, ${failed.size} failed`,
);
if (recordFile && resolve(outFile ?? '') !== resolve(recordFile)) {
  const behind = sources.filter((s) => recorded.get(recordName(s.source)) !== s.key).map((s) => name(s.source));
  if (behind.length > 0)
    console.log(
      `CompilesAlone: ${relative(treeRoot, resolve(recordFile))} does not hold ${behind.length} of them as they are now ` +
        `(${behind.slice(0, 8).join(' ')}${behind.length > 8 ? ' …' : ''}); scripts/record-compiles-alone writes it anew`,
    );
}
if (failed.size > 0) {
  console.log(`CompilesAlone: failed: ${[...failed].map((f) => name(f.source)).join(' ')}`);
  process.exit(1);
}
