// The contract between the halves, checked from the page's side: the back end's test run writes
// its command table, described records and event names to contract.json in its build folder;
// this test reads the page's own declarations of them (the command map, the record types, the
// event map) from their sources and compares the two as sets, and the list of settings as it is.
//
// The file is found through QUILLO_CONTRACT_FILE (scripts/test sets it, and then a missing file
// fails the test) or, for a local run, at build/asan/contract.json beside the page's folder.

import { existsSync, readFileSync } from 'node:fs';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';
import { SETTING_RULES } from './settingRules';
import { GLOBAL_SHORTCUT_RULE } from '../screens/settings/settingsModel';

interface Contract {
  commands: Record<string, { mode: string; secret: boolean }>;
  records: Record<string, string[]>;
  events: string[];
  settings: unknown[];
  globalShortcutRule: string;
}

// Vitest runs in the page's folder (frontend/), so paths are taken from there.
const node = (globalThis as { process?: { env: Record<string, string | undefined>; cwd(): string } }).process!;
const pageFolder = node.cwd();
const fromEnv = node.env.QUILLO_CONTRACT_FILE;
const contractPath = fromEnv ?? `${pageFolder}/../build/asan/contract.json`;
const present = existsSync(contractPath);

if (!present && !fromEnv) {
  console.warn(
    `contract test skipped: ${contractPath} is missing; build with "scripts/build asan" and run its ` +
      'ctest (ContractFile.*) to write it',
  );
}

// Records the back end describes that the page never receives.
const BACK_END_ONLY_RECORDS = new Set(['SessionRow', 'ConnectorAccount']);

function parse(file: string): ts.SourceFile {
  const text = readFileSync(`${pageFolder}/src/api/${file}`, 'utf8');
  return ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true);
}

function memberName(name: ts.PropertyName): string {
  if (ts.isIdentifier(name) || ts.isStringLiteral(name) || ts.isNumericLiteral(name)) return name.text;
  throw new Error(`member name of an unexpected kind: ${name.getText()}`);
}

/** Every named interface or object type of a file, with its members (inherited ones included). */
function declaredTypes(source: ts.SourceFile): Map<string, string[]> {
  const own = new Map<string, { members: string[]; bases: string[] }>();
  const fromTypeNode = (node: ts.TypeNode, members: string[], bases: string[]) => {
    if (ts.isTypeLiteralNode(node)) {
      for (const m of node.members) if (m.name) members.push(memberName(m.name));
    } else if (ts.isIntersectionTypeNode(node)) {
      for (const t of node.types) fromTypeNode(t, members, bases);
    } else if (ts.isTypeReferenceNode(node)) {
      bases.push(node.typeName.getText());
    }
  };
  source.forEachChild((node) => {
    if (ts.isInterfaceDeclaration(node)) {
      const members = node.members.filter((m) => m.name).map((m) => memberName(m.name!));
      const bases = (node.heritageClauses ?? []).flatMap((h) => h.types.map((t) => t.expression.getText()));
      own.set(node.name.text, { members, bases });
    } else if (ts.isTypeAliasDeclaration(node)) {
      const members: string[] = [];
      const bases: string[] = [];
      fromTypeNode(node.type, members, bases);
      own.set(node.name.text, { members, bases });
    }
  });
  const all = (name: string, seen: Set<string>): string[] => {
    const t = own.get(name);
    if (!t || seen.has(name)) return [];
    seen.add(name);
    return [...t.members, ...t.bases.flatMap((b) => all(b, seen))];
  };
  return new Map([...own.keys()].map((name) => [name, all(name, new Set())]));
}

function keysOf(file: string, typeName: string): Set<string> {
  const members = declaredTypes(parse(file)).get(typeName);
  if (!members) throw new Error(`${file} declares no ${typeName}`);
  return new Set(members);
}

const sorted = (s: Iterable<string>) => [...s].sort();
const minus = (a: Set<string>, b: Set<string>) => sorted([...a].filter((x) => !b.has(x)));

describe.skipIf(!present && !fromEnv)('the contract with the back end', () => {
  const contract = (): Contract => JSON.parse(readFileSync(contractPath, 'utf8')) as Contract;

  it('is the file the back end wrote', () => {
    expect(present, `${contractPath} is missing`).toBe(true);
    const c = contract();
    expect(Object.keys(c.commands).length).toBeGreaterThan(0);
    expect(Object.keys(c.records).length).toBeGreaterThan(0);
    expect(c.events.length).toBeGreaterThan(0);
  });

  it('names the same commands as the command map', () => {
    const backEnd = new Set(Object.keys(contract().commands));
    const page = keysOf('commands.ts', 'Commands');
    expect({ onlyInTheBackEnd: minus(backEnd, page), onlyInThePage: minus(page, backEnd) }).toEqual({
      onlyInTheBackEnd: [],
      onlyInThePage: [],
    });
  });

  it('gives every record the members of its page type', () => {
    const types = declaredTypes(parse('types.ts'));
    const drift: Record<string, unknown> = {};
    for (const [record, members] of Object.entries(contract().records)) {
      if (BACK_END_ONLY_RECORDS.has(record)) continue;
      const pageMembers = types.get(record);
      if (!pageMembers) {
        drift[record] = 'no page type';
        continue;
      }
      const backEnd = new Set(members);
      const page = new Set(pageMembers);
      const only = { onlyInTheBackEnd: minus(backEnd, page), onlyInThePage: minus(page, backEnd) };
      if (only.onlyInTheBackEnd.length || only.onlyInThePage.length) drift[record] = only;
    }
    expect(drift).toEqual({});
  });

  it('states every setting with the same kind, values and writer as the back end', () => {
    expect(JSON.parse(JSON.stringify(SETTING_RULES))).toEqual(contract().settings);
  });

  it('refuses a global shortcut in the back end\'s words', () => {
    expect(GLOBAL_SHORTCUT_RULE).toBe(contract().globalShortcutRule);
  });

  it('names the same events as the event map', () => {
    const backEnd = new Set(contract().events);
    const page = keysOf('events.ts', 'BackEndEvents');
    expect({ onlyInTheBackEnd: minus(backEnd, page), onlyInThePage: minus(page, backEnd) }).toEqual({
      onlyInTheBackEnd: [],
      onlyInThePage: [],
    });
  });
});

describe('reading the page declarations', () => {
  it('takes members from interfaces, their bases and object types', () => {
    const source = ts.createSourceFile(
      'x.ts',
      "interface A { a: 1; 'b:c': 2 }\ninterface B extends A { d: 3 }\ntype C = B & { e: 4 };",
      ts.ScriptTarget.Latest,
      true,
    );
    const types = declaredTypes(source);
    expect(sorted(types.get('B')!)).toEqual(['a', 'b:c', 'd']);
    expect(sorted(types.get('C')!)).toEqual(['a', 'b:c', 'd', 'e']);
  });
});
