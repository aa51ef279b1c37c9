// The contract between the halves, checked from the page's side: the back end's test run writes
// its command table, described records (with each member's kind and nullability) and events
// (with their payloads) to contract.json in its build folder; this test reads the page's own
// declarations of them (the command map, the record types, the event map) from their sources and
// compares them: names as sets, members' types in the direction the data goes (the page's type of
// a record it receives must take what the back end writes, the back end must take what the page
// sends), nullability exactly, and the list of settings as it is.
//
// The file is found through QUILLO_CONTRACT_FILE (scripts/test sets it, and then a missing file
// fails the test) or, for a local run, at build/asan/contract.json beside the page's folder.

import { existsSync, readFileSync } from 'node:fs';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';
import { SETTING_RULES } from './settingRules';
import { GLOBAL_SHORTCUT_RULE } from '../screens/settings/settingsModel';

interface ContractMember {
  key: string;
  kind: string;
  nullable: boolean;
  /** The back end leaves it out when it has no value. */
  absent?: boolean;
}

interface Contract {
  commands: Record<string, { mode: string; secret: boolean }>;
  /** What a command's row says it answers, as a TypeScript type; rows that say nothing are absent. */
  answers: Record<string, string>;
  /** What a command's row says it reads, as an object type (`{}` for nothing); likewise. */
  arguments: Record<string, string>;
  /** sender: who writes the record; "page" for the argument records. */
  records: Record<string, { sender: 'back_end' | 'page'; members: ContractMember[] }>;
  /** payload: a TypeScript type (`integer` a whole number, `unknown` not described). */
  events: { name: string; payload: string }[];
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
const BACK_END_ONLY_RECORDS = new Set(['SessionRow']);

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


// ---- types as trees, to compare the back end's kinds with the page's types ----

type Shape =
  | { k: 'string' | 'number' | 'boolean' | 'null' | 'unknown' }
  | { k: 'record'; name: string }
  | { k: 'array'; of: Shape }
  | { k: 'map'; of: Shape }
  | { k: 'tuple'; items: Shape[] }
  | { k: 'object'; members: { key: string; optional: boolean; type: Shape }[] }
  | { k: 'union'; alts: Shape[] };

/** The declarations of a file by name (interfaces and type aliases), to look named types up in. */
function declarations(source: ts.SourceFile): Map<string, ts.InterfaceDeclaration | ts.TypeAliasDeclaration> {
  const out = new Map<string, ts.InterfaceDeclaration | ts.TypeAliasDeclaration>();
  source.forEachChild((node) => {
    if (ts.isInterfaceDeclaration(node) || ts.isTypeAliasDeclaration(node)) out.set(node.name.text, node);
  });
  return out;
}

const union = (alts: Shape[]): Shape => {
  const flat = alts.flatMap((a) => (a.k === 'union' ? a.alts : [a]));
  const seen = new Map(flat.map((a) => [show(a), a]));
  return seen.size === 1 ? [...seen.values()][0] : { k: 'union', alts: [...seen.values()] };
};

/** A shape in TypeScript form, members and alternatives in order, for failure texts. */
function show(s: Shape): string {
  switch (s.k) {
    case 'record':
      return s.name;
    case 'array':
      return s.of.k === 'union' ? `(${show(s.of)})[]` : `${show(s.of)}[]`;
    case 'map':
      return `Record<string, ${show(s.of)}>`;
    case 'tuple':
      return `[${s.items.map(show).join(', ')}]`;
    case 'object':
      return `{ ${[...s.members]
        .sort((a, b) => (a.key < b.key ? -1 : 1))
        .map((m) => `${m.key}${m.optional ? '?' : ''}: ${show(m.type)}`)
        .join('; ')} }`;
    case 'union':
      return s.alts.map(show).sort().join(' | ');
    default:
      return s.k;
  }
}

/**
 * The shape of a type node. Names of contract records stay names (their members are compared
 * record by record); other names are looked up in `named` and expanded; `integer` is a number.
 */
function shapeOf(
  node: ts.TypeNode,
  named: Map<string, ts.InterfaceDeclaration | ts.TypeAliasDeclaration>,
  records: Set<string>,
): Shape {
  const members = (list: ts.NodeArray<ts.TypeElement>): Shape => ({
    k: 'object',
    members: list.filter(ts.isPropertySignature).map((m) => ({
      key: memberName(m.name),
      optional: !!m.questionToken,
      type: m.type ? shapeOf(m.type, named, records) : { k: 'unknown' },
    })),
  });
  switch (node.kind) {
    case ts.SyntaxKind.StringKeyword:
      return { k: 'string' };
    case ts.SyntaxKind.NumberKeyword:
      return { k: 'number' };
    case ts.SyntaxKind.BooleanKeyword:
      return { k: 'boolean' };
    case ts.SyntaxKind.NullKeyword:
      return { k: 'null' };
    case ts.SyntaxKind.UnknownKeyword:
    case ts.SyntaxKind.AnyKeyword:
      return { k: 'unknown' };
    // A row without arguments sends none: an empty object.
    case ts.SyntaxKind.VoidKeyword:
      return { k: 'object', members: [] };
  }
  if (ts.isParenthesizedTypeNode(node)) return shapeOf(node.type, named, records);
  if (ts.isLiteralTypeNode(node)) {
    if (node.literal.kind === ts.SyntaxKind.NullKeyword) return { k: 'null' };
    if (ts.isStringLiteral(node.literal)) return { k: 'string' };
    if (ts.isNumericLiteral(node.literal)) return { k: 'number' };
    return { k: 'boolean' };
  }
  if (ts.isUnionTypeNode(node)) return union(node.types.map((t) => shapeOf(t, named, records)));
  // `string & {}` (a string the page does not list) is a string; object parts merge.
  if (ts.isIntersectionTypeNode(node)) {
    const parts = node.types.map((t) => shapeOf(t, named, records)).filter((p) => !(p.k === 'object' && !p.members.length));
    if (parts.length === 1) return parts[0];
    if (parts.every((p) => p.k === 'object'))
      return { k: 'object', members: parts.flatMap((p) => (p.k === 'object' ? p.members : [])) };
    throw new Error(`an intersection of an unexpected kind: ${node.getText()}`);
  }
  if (ts.isArrayTypeNode(node)) return { k: 'array', of: shapeOf(node.elementType, named, records) };
  if (ts.isTupleTypeNode(node)) return { k: 'tuple', items: node.elements.map((t) => shapeOf(t, named, records)) };
  if (ts.isTypeLiteralNode(node)) return members(node.members);
  if (ts.isTypeReferenceNode(node)) {
    const name = node.typeName.getText();
    if (name === 'integer') return { k: 'number' };
    if (name === 'Array' && node.typeArguments?.length === 1)
      return { k: 'array', of: shapeOf(node.typeArguments[0], named, records) };
    if (name === 'Record' && node.typeArguments?.length === 2)
      return { k: 'map', of: shapeOf(node.typeArguments[1], named, records) };
    if (name === 'Pick' && node.typeArguments?.length === 2) {
      const of = node.typeArguments[0];
      const whole = ts.isTypeReferenceNode(of) && named.get(of.typeName.getText());
      const keys = alternatives(shapeOf(node.typeArguments[1], named, records));
      const picked = new Set(
        ts.isUnionTypeNode(node.typeArguments[1])
          ? node.typeArguments[1].types.map((t) => t.getText().slice(1, -1))
          : [node.typeArguments[1].getText().slice(1, -1)],
      );
      const shape = whole ? expand(whole, named, records) : undefined;
      if (!shape || shape.k !== 'object' || keys.some((k) => k.k !== 'string'))
        throw new Error(`a Pick of an unexpected kind: ${node.getText()}`);
      return { k: 'object', members: shape.members.filter((m) => picked.has(m.key)) };
    }
    // Bytes the bridge hands over beside the text; the back end reads them as a list of bytes.
    if (name === 'Uint8Array') return { k: 'array', of: { k: 'number' } };
    if (records.has(name)) return { k: 'record', name };
    const declared = named.get(name);
    if (declared) return expand(declared, named, records);
    throw new Error(`a type the page does not declare: ${name}`);
  }
  throw new Error(`a type of an unexpected kind: ${node.getText()}`);
}

/** The shape a declaration names: an alias's type, or an interface's members with its bases'. */
function expand(
  declared: ts.InterfaceDeclaration | ts.TypeAliasDeclaration,
  named: Map<string, ts.InterfaceDeclaration | ts.TypeAliasDeclaration>,
  records: Set<string>,
): Shape {
  if (ts.isTypeAliasDeclaration(declared)) return shapeOf(declared.type, named, records);
  const own = declared.members.filter(ts.isPropertySignature).map((m) => ({
    key: memberName(m.name),
    optional: !!m.questionToken,
    type: m.type ? shapeOf(m.type, named, records) : ({ k: 'unknown' } as Shape),
  }));
  const bases = (declared.heritageClauses ?? []).flatMap((h) =>
    h.types.map((t) => {
      const base = named.get(t.expression.getText());
      if (!base) throw new Error(`a base the page does not declare: ${t.expression.getText()}`);
      return expand(base, named, records);
    }),
  );
  return { k: 'object', members: [...own, ...bases.flatMap((b) => (b.k === 'object' ? b.members : []))] };
}

/** The shape of a type written as text, as the back end writes kinds and payloads. */
function shapeOfText(
  text: string,
  named: Map<string, ts.InterfaceDeclaration | ts.TypeAliasDeclaration>,
  records: Set<string>,
): Shape {
  const source = ts.createSourceFile('kind.ts', `type Kind = ${text};`, ts.ScriptTarget.Latest, true);
  const alias = source.statements[0];
  if (!alias || !ts.isTypeAliasDeclaration(alias)) throw new Error(`not a type: ${text}`);
  return shapeOf(alias.type, named, records);
}

const alternatives = (s: Shape): Shape[] => (s.k === 'union' ? s.alts : [s]);

/**
 * Whether `reader` takes every value of `sent`. The back end's `unknown` (a value it does not
 * describe) fits any page type; the page's `unknown` fits only that.
 */
function takes(reader: Shape, sent: Shape, backEndReads: boolean): boolean {
  const backEnd = backEndReads ? reader : sent;
  const page = backEndReads ? sent : reader;
  if (backEnd.k === 'unknown') return true;
  if (page.k === 'unknown') return false;
  if (sent.k === 'union') return sent.alts.every((a) => takes(reader, a, backEndReads));
  if (reader.k === 'union') return reader.alts.some((a) => takes(a, sent, backEndReads));
  if (reader.k !== sent.k) return false;
  switch (sent.k) {
    case 'record':
      return reader.k === 'record' && reader.name === sent.name;
    case 'array':
      return reader.k === 'array' && takes(reader.of, sent.of, backEndReads);
    case 'map':
      return reader.k === 'map' && takes(reader.of, sent.of, backEndReads);
    case 'tuple':
      return (
        reader.k === 'tuple' &&
        reader.items.length === sent.items.length &&
        sent.items.every((t, i) => takes(reader.items[i], t, backEndReads))
      );
    case 'object': {
      if (reader.k !== 'object') return false;
      const read = new Map(reader.members.map((m) => [m.key, m]));
      const sentKeys = new Set(sent.members.map((m) => m.key));
      return (
        sent.members.every((m) => {
          const r = read.get(m.key);
          return !!r && (r.optional || !m.optional) && takes(r.type, m.type, backEndReads);
        }) && reader.members.every((m) => m.optional || sentKeys.has(m.key))
      );
    }
    default:
      return true;
  }
}

/** A member's type apart from null, and whether it may be null (or left out). */
function splitNull(type: Shape, optional: boolean): { kind: Shape; nullable: boolean } {
  const alts = alternatives(type);
  const rest = alts.filter((a) => a.k !== 'null');
  return { kind: union(rest), nullable: optional || rest.length < alts.length };
}

/** The members of a page type: each one's type and whether it is optional. */
function pageMembers(
  typeName: string,
  named: Map<string, ts.InterfaceDeclaration | ts.TypeAliasDeclaration>,
  records: Set<string>,
): Map<string, { type: Shape; optional: boolean }> | null {
  const declared = named.get(typeName);
  if (!declared) return null;
  const shape = expand(declared, named, records);
  if (shape.k !== 'object') throw new Error(`${typeName} is not an object type`);
  return new Map(shape.members.map((m) => [m.key, { type: m.type, optional: m.optional }]));
}

/**
 * Where a record's members and the page type's differ in kind or nullability: for a record the
 * back end sends, the page's type must take its kind; for one the page sends, the back end's
 * kind must take the page's. Nullability must be the same.
 */
function memberDrift(
  record: Contract['records'][string],
  page: Map<string, { type: Shape; optional: boolean }>,
  named: Map<string, ts.InterfaceDeclaration | ts.TypeAliasDeclaration>,
  records: Set<string>,
): Record<string, string> {
  const drift: Record<string, string> = {};
  const backEndReads = record.sender === 'page';
  for (const m of record.members) {
    const p = page.get(m.key);
    if (!p) continue; // named in the members' set comparison
    const pageSide = splitNull(p.type, p.optional);
    const backEnd = shapeOfText(m.kind, named, records);
    const kindFits = backEndReads ? takes(backEnd, pageSide.kind, true) : takes(pageSide.kind, backEnd, false);
    // A member the back end may leave out is optional on the page.
    const mayLack = m.nullable || !!m.absent;
    const said = `${m.kind}${m.nullable ? ' | null' : ''}${m.absent ? ' (may be left out)' : ''}`;
    const paged = `${show(pageSide.kind)}${pageSide.nullable ? ' | null' : ''}`;
    if (!kindFits || pageSide.nullable !== mayLack || (m.absent && !p.optional))
      drift[m.key] = `back end ${said}, page ${paged}`;
  }
  return drift;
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
      const backEnd = new Set(members.members.map((m) => m.key));
      const page = new Set(pageMembers);
      const only = { onlyInTheBackEnd: minus(backEnd, page), onlyInThePage: minus(page, backEnd) };
      if (only.onlyInTheBackEnd.length || only.onlyInThePage.length) drift[record] = only;
    }
    expect(drift).toEqual({});
  });

  it('gives every member of a record the kind and nullability of its page type', () => {
    const source = parse('types.ts');
    const named = declarations(source);
    const c = contract();
    const records = new Set(Object.keys(c.records));
    const drift: Record<string, unknown> = {};
    for (const [name, record] of Object.entries(c.records)) {
      if (BACK_END_ONLY_RECORDS.has(name)) continue;
      const page = pageMembers(name, named, records);
      if (!page) continue; // named in the members' test
      const off = memberDrift(record, page, named, records);
      if (Object.keys(off).length) drift[name] = off;
    }
    expect(drift).toEqual({});
  });

  it('carries the argument records the page sends', () => {
    const sent = Object.entries(contract().records)
      .filter(([, r]) => r.sender === 'page')
      .map(([name]) => name);
    expect(sent).toEqual(expect.arrayContaining(['TaskCreate', 'TaskPatch', 'TaskFilter', 'NotePatch']));
  });

  it('states every setting with the same kind, values and writer as the back end', () => {
    expect(JSON.parse(JSON.stringify(SETTING_RULES))).toEqual(contract().settings);
  });

  it('refuses a global shortcut in the back end\'s words', () => {
    expect(GLOBAL_SHORTCUT_RULE).toBe(contract().globalShortcutRule);
  });

  /** The page's rows: each command's argument type (0) or answer type (1), with the names to expand. */
  const pageRows = (part: 0 | 1) => {
    const commands = parse('commands.ts');
    const map = declarations(commands).get('Commands');
    if (!map || !ts.isInterfaceDeclaration(map)) throw new Error('commands.ts declares no Commands');
    const named = new Map([...declarations(parse('types.ts')), ...declarations(commands)]);
    const rows = new Map(
      map.members.filter(ts.isPropertySignature).flatMap((m) => {
        const row = m.type;
        return row && ts.isTupleTypeNode(row) && row.elements.length === 2
          ? [[memberName(m.name), row.elements[part]] as const]
          : [];
      }),
    );
    return { rows, named };
  };

  /** Where the page's rows and the back end's differ, in the direction the data goes. */
  const rowDrift = (part: 0 | 1, backEndRows: Record<string, string>) => {
    const { rows, named } = pageRows(part);
    const records = new Set(Object.keys(contract().records));
    const drift: Record<string, string> = {};
    for (const [command, said] of Object.entries(backEndRows)) {
      const row = rows.get(command);
      if (!row) {
        drift[command] = 'no row in the command map';
        continue;
      }
      const page = shapeOf(row, named, records);
      const backEnd = shapeOfText(said, named, records);
      // Answers go to the page, which must take them; arguments go to the back end, likewise.
      const fits = part === 1 ? takes(page, backEnd, false) : takes(backEnd, page, true);
      if (!fits) drift[command] = `back end ${show(backEnd)}, page ${show(page)}`;
    }
    return drift;
  };

  it('types every answer a row names so that the page takes what the back end sends', () => {
    const c = contract();
    expect(rowDrift(1, c.answers)).toEqual({});
    expect(Object.keys(c.answers).length).toBeGreaterThan(0);
  });

  it('types every argument a row names so that the back end takes what the page sends', () => {
    const c = contract();
    expect(rowDrift(0, c.arguments)).toEqual({});
    expect(Object.keys(c.arguments).length).toBeGreaterThan(0);
  });

  it('has every command name what it reads and what it answers', () => {
    const c = contract();
    const all = new Set(Object.keys(c.commands));
    expect({
      noAnswer: minus(all, new Set(Object.keys(c.answers))),
      noArguments: minus(all, new Set(Object.keys(c.arguments))),
    }).toEqual({ noAnswer: [], noArguments: [] });
  });

  it('names the same events as the event map', () => {
    const backEnd = new Set(contract().events.map((e) => e.name));
    const page = keysOf('events.ts', 'BackEndEvents');
    expect({ onlyInTheBackEnd: minus(backEnd, page), onlyInThePage: minus(page, backEnd) }).toEqual({
      onlyInTheBackEnd: [],
      onlyInThePage: [],
    });
  });

  it('types every event payload so that the page takes what the back end sends', () => {
    const events = parse('events.ts');
    const map = declarations(events).get('BackEndEvents');
    if (!map || !ts.isInterfaceDeclaration(map)) throw new Error('events.ts declares no BackEndEvents');
    const named = declarations(parse('types.ts'));
    const c = contract();
    const records = new Set(Object.keys(c.records));
    const page = new Map(
      map.members.filter(ts.isPropertySignature).map((m) => [memberName(m.name), shapeOf(m.type!, named, records)]),
    );
    const drift: Record<string, string> = {};
    for (const e of c.events) {
      const read = page.get(e.name);
      if (!read) continue; // named in the event names' test
      const sent = shapeOfText(e.payload, named, records);
      if (!takes(read, sent, false)) drift[e.name] = `back end ${show(sent)}, page ${show(read)}`;
    }
    expect(drift).toEqual({});
  });
});

describe('comparing kinds', () => {
  const named = declarations(
    ts.createSourceFile('x.ts', "type Flag = 0 | 1;\ninterface P { a: string; b?: number }", ts.ScriptTarget.Latest, true),
  );
  const records = new Set(['Task']);
  const shape = (text: string) => shapeOfText(text, named, records);
  it.each([
    ['the page takes what it is sent', 'string | null', 'string | null', true],
    ['a wider page type takes it too', 'string | { error?: string }', '{ error: string }', true],
    ['integer is a number, a literal its kind', 'Flag', 'integer', true],
    ['a member the page lacks', '{ a: string }', '{ a: string; c: integer }', false],
    ['a member the back end may leave out', '{ a: string }', '{ a?: string }', false],
    ['null the page does not take', 'Task', 'Task | null', false],
    ['another record', 'Task[]', 'string[]', false],
    ['an interface by its members', 'P', '{ a: string }', true],
    ['the page reads unknown where the back end says more', 'unknown', 'string', false],
    ['the back end describes nothing', 'Task', 'unknown', true],
  ])('%s', (_what, reader, sent, fits) => {
    expect(takes(shape(reader), shape(sent), false)).toBe(fits);
  });
  it.each([
    ['the back end reads what the page sends', '{ id: string; limit?: integer | null }', '{ id: string; limit: number | null }', true],
    ['a member the back end does not read', '{ id: string }', '{ id: string; extra: string }', false],
    ['a member the back end needs that the page may leave out', '{ id: string }', '{ id?: string }', false],
    ['a member the back end needs that the page never sends', '{ id: string }', 'void', false],
    ['bytes as a list of numbers', '{ data: integer[] }', '{ data: number[] | Uint8Array }', true],
    ['nothing for nothing', '{}', 'void', true],
    ['a map of texts', '{ patch: Record<string, string> }', '{ patch: Record<string, string> }', true],
  ])('page to back end: %s', (_what, backEnd, page, fits) => {
    expect(takes(shape(backEnd), shape(page), true)).toBe(fits);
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
