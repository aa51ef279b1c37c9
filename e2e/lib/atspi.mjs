// The page as a screen reader hears it: the accessibility bus started inside the journey's own
// session bus, and the app's tree read from outside over AT-SPI (atspi_tree.py), not from the DOM.
import { execFile, execFileSync, spawn } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
// Debian's own interpreter: its GObject bindings are the ones installed beside the AT-SPI library.
const PYTHON = '/usr/bin/python3';
const LAUNCHER = '/usr/libexec/at-spi-bus-launcher';

function busAnswers() {
  try {
    const out = execFileSync('dbus-send', ['--session', '--print-reply', '--dest=org.a11y.Bus', '/org/a11y/bus', 'org.a11y.Bus.GetAddress'], {
      encoding: 'utf8',
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    return /unix:/.test(out);
  } catch {
    return false;
  }
}

/**
 * Starts the accessibility bus on this session bus and waits until it gives its address; the app
 * started after it registers its windows there. Answers a stopper.
 */
export async function startAccessibilityBus() {
  const proc = spawn(LAUNCHER, ['--launch-immediately'], { stdio: 'ignore' });
  const end = Date.now() + 20000;
  while (!busAnswers()) {
    if (proc.exitCode !== null) throw new Error(`${LAUNCHER} ended (${proc.exitCode})`);
    if (Date.now() > end) throw new Error('the accessibility bus did not come up within 20 s');
    await new Promise((r) => setTimeout(r, 50));
  }
  // Toolkits ask this before they speak on the bus, as they do once a screen reader runs.
  execFileSync('dbus-send', ['--session', '--dest=org.a11y.Bus', '/org/a11y/bus', 'org.freedesktop.DBus.Properties.Set', 'string:org.a11y.Status', 'string:IsEnabled', 'variant:boolean:true']);
  return () => proc.kill('SIGTERM');
}

/** The tree of the app's page (process `pid`): {role, name, description, states…, children}. */
export function readTree(pid) {
  return new Promise((resolve, reject) => {
    execFile(PYTHON, [join(here, 'atspi_tree.py'), String(pid)], { maxBuffer: 64 * 1024 * 1024, timeout: 60000 }, (err, stdout, stderr) => {
      if (err) return reject(new Error(`reading the accessibility tree: ${err.message} ${stderr}`));
      const out = JSON.parse(stdout);
      if (out.error) return reject(new Error(`reading the accessibility tree: ${out.error}${out.apps ? ` (${out.apps.join(', ')})` : ''}`));
      resolve(out.tree);
    });
  });
}

// Roles a person operates; WebKit's names for them over AT-SPI.
const CONTROL_ROLES = new Set([
  'push button', 'toggle button', 'check box', 'radio button', 'entry', 'password text', 'combo box', 'link', 'menu item',
  'check menu item', 'radio menu item', 'slider', 'spin button', 'page tab', 'switch', 'tree item', 'spin button',
]);
// A description this long is a sentence: told once where it belongs, not on one element after another.
const SENTENCE = 40;

const norm = (s) => s.replace(/\s+/g, ' ').trim().toLowerCase();
const say = (n) => `${n.role} "${n.name}"${n.description ? ` (described "${n.description}")` : ''}`;

/**
 * What is wrong with a tree as a screen reader reads it, as sentences (none when nothing is):
 * a control without a name, a control inside a control, a control whose description repeats its
 * name, two controls in one named part (a row, a group, a list) with the same name, a sentence
 * of description told on more than one element (instructions belong where they apply), a list item without a
 * name, and headings: one of level 1 in the screen, and levels that step down one at a time.
 * `screen` names the screen's landmark; `expectIds` are ids the page gave its controls, each of
 * which must be heard as a control of its own.
 */
export function audit(tree, { screen, expectIds = [] } = {}) {
  const faults = [];
  const ids = new Set();
  const sentences = new Map();
  const headings = [];
  let main = null;
  const speakable = (n) => CONTROL_ROLES.has(n.role) || (n.role === 'list item' && n.focusable);
  const walk = (n, context, inControl, inMain) => {
    if (n.id) ids.add(n.id);
    const isControl = CONTROL_ROLES.has(n.role);
    if (n.role === 'landmark' && n.tag === 'main') {
      main = n;
      inMain = true;
    }
    if (isControl && !n.name.trim()) faults.push(`a ${n.role} without a name in "${context.name}"`);
    if (isControl && inControl) faults.push(`${say(n)} inside ${say(inControl)}`);
    if (n.role === 'list item' && !n.name.trim()) faults.push(`a list item without a name in "${context.name}"`);
    if (speakable(n) && n.description && n.name && norm(n.name).includes(norm(n.description))) {
      faults.push(`${say(n)}: its description repeats its name`);
    }
    if (speakable(n)) {
      // Two rows may well share a fact ("priority 3"); two of a part's controls may not share a name.
      if (n.name.trim()) {
        const seen = context.seen;
        const k = norm(n.name);
        if (seen.has(k)) faults.push(`${say(n)} and ${say(seen.get(k))} in "${context.name}" have the same name`);
        else seen.set(k, n);
      }
      if (n.description.length > SENTENCE) {
        const k = norm(n.description);
        if (sentences.has(k)) faults.push(`${say(n)} is told the sentence ${say(sentences.get(k))} is told`);
        else sentences.set(k, n);
      }
    }
    if (n.role === 'heading' && inMain) headings.push({ level: Number(n.level ?? 0), name: n.name });
    // A part with a name of its own is where a person hears its controls together.
    const next = n.name && !isControl && n.role !== 'heading' ? { name: n.name, seen: new Map() } : context;
    for (const c of n.children ?? []) walk(c, next, isControl ? n : inControl, inMain);
  };
  walk(tree, { name: tree.name, seen: new Map() }, null, false);

  if (screen !== undefined) {
    if (!main) faults.push('no main landmark');
    else if (main.name !== screen) faults.push(`the main landmark is named "${main.name}", not "${screen}"`);
    const firsts = headings.filter((h) => h.level === 1);
    if (firsts.length !== 1) faults.push(`${firsts.length} headings of level 1 in the screen (${firsts.map((h) => h.name).join(', ')})`);
    else if (!firsts[0].name.trim()) faults.push('the screen\'s heading has no text');
    for (let i = 1; i < headings.length; i++) {
      if (headings[i].level > headings[i - 1].level + 1) faults.push(`heading "${headings[i].name}" of level ${headings[i].level} follows one of level ${headings[i - 1].level}`);
    }
    if (headings.length > 0 && headings[0].level !== 1) faults.push(`the screen's first heading "${headings[0].name}" is of level ${headings[0].level}`);
  }
  for (const { id, html } of expectIds) if (!ids.has(id)) faults.push(`a control not heard on its own (inside another?): ${html}`);
  return faults;
}

/**
 * Gives every control the page shows in its screen an id of its own, where it has none, and
 * answers them with a piece of their markup: the tree must hold each one as a control.
 */
export const STAMP_CONTROLS = `
  const CONTROLS = 'button, a[href], input:not([type=hidden]), select, textarea, [role=button], [role=switch], [role=checkbox], [role=tab], [role=menuitem], [role=option], [role=link], [role=combobox], [role=slider], [role=radio]';
  const out = [];
  let n = 0;
  for (const el of document.querySelectorAll('main ' + CONTROLS.split(', ').join(', main '))) {
    if (el.closest('[aria-hidden="true"], [hidden], [inert]')) continue;
    const style = getComputedStyle(el);
    if (style.display === 'none' || style.visibility === 'hidden' || el.getClientRects().length === 0) continue;
    if (!el.id) el.id = 'heard-' + n++;
    out.push({ id: el.id, html: el.outerHTML.slice(0, 160) });
  }
  return out;`;

const idsIn = (tree) => {
  const ids = new Set();
  const walk = (n) => {
    if (n.id) ids.add(n.id);
    for (const c of n.children ?? []) walk(c);
  };
  walk(tree);
  return ids;
};

/**
 * The tree once it holds what the page was just given: WebKit tells the bus of a change a moment
 * after the page makes it. Waits until every id of `expectIds` (from STAMP_CONTROLS) is heard; one
 * that never is (a control inside another, which the tree leaves out) is what `audit` reports.
 */
export async function readTreeHolding(pid, expectIds, { timeoutMs = 8000 } = {}) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const tree = await readTree(pid);
    const ids = idsIn(tree);
    if (expectIds.every(({ id }) => ids.has(id)) || Date.now() > end) return tree;
    await new Promise((r) => setTimeout(r, 150));
  }
}
