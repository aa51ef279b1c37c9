// The scripts the shell puts into pages live beside the shell (src/shell/scripts/ of the
// repository); a test reads one, fills its placeholders as the shell does and runs it against a
// stand-in window, so what it posts can be read back.
import { readFileSync } from 'node:fs';

// Vitest runs in the page's folder (frontend/).
const node = (globalThis as { process?: { cwd(): string } }).process!;

export function shellScriptText(name: string, fills: Record<string, string>): string {
  let text = readFileSync(`${node.cwd()}/../src/shell/scripts/${name}`, 'utf8');
  for (const [placeholder, value] of Object.entries(fills)) {
    if (!text.includes(placeholder)) throw new Error(`${name} has no ${placeholder}`);
    text = text.replaceAll(placeholder, value);
  }
  return text;
}

/** Runs the script with `window` and `document` bound to the given stand-ins. */
export function runShellScript(text: string, window: object, document: object = {}): void {
  new Function('window', 'document', text)(window, document);
}
