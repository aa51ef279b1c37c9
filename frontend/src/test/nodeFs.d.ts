// The little of Node's file module the page's tests use to read sources and build outputs (the
// page itself never touches files, so Node's full types stay out of its type check).
declare module 'node:fs' {
  export function existsSync(path: string): boolean;
  export function readFileSync(path: string, encoding: 'utf8'): string;
  export function readdirSync(path: string): string[];
  export function statSync(path: string): { isDirectory(): boolean };
}
