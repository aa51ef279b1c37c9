import postcss from 'postcss';
import tailwindcss from 'tailwindcss';
import { describe, expect, it } from 'vitest';
// @ts-expect-error the configuration is plain JavaScript without declarations, read as the build reads it
import tailwindConfig from '../../tailwind.config.js';
import { elementBoxModel, registeredDefaults } from './registeredDefaults';

const run = async (css: string, plugins: postcss.AcceptedPlugin[] = [registeredDefaults()]) => (await postcss(plugins).process(css, { from: undefined })).root;

const SHEET = `
*, ::before, ::after { --tw-translate-x: 0; --tw-ring-inset:  ; --tw-ring-color: rgb(59 130 246 / .5) }
::backdrop { --tw-translate-x: 0; --tw-ring-inset:  ; --tw-ring-color: rgb(59 130 246 / .5) }
*, ::before, ::after { box-sizing: border-box; --tw-kept: 1 }
.card > * { --tw-translate-x: 2px }
.ring { box-shadow: var(--tw-ring-inset) 0 0 0 1px var(--tw-ring-color), var( --tw-ring-inset ) 0 0 0 2px red }
.move { transform: translateX(var(--tw-translate-x)) }
.other { content: var(--tw-content) }
@media (min-width: 1px) { *, ::before, ::after { --tw-translate-x: 0 } }
`;

describe('registered defaults', () => {
  it('moves the per-element defaults to registrations that mean the same', async () => {
    const root = await run(SHEET);
    const props = new Map<string, Record<string, string>>();
    root.walkAtRules('property', (at) => {
      const d: Record<string, string> = {};
      at.walkDecls((x) => {
        d[x.prop] = x.value;
      });
      props.set(at.params, d);
    });
    expect([...props.keys()].sort()).toEqual(['--tw-ring-color', '--tw-ring-inset', '--tw-translate-x']);
    expect(props.get('--tw-translate-x')).toEqual({ syntax: "'*'", inherits: 'false', 'initial-value': '0' });
    expect(props.get('--tw-ring-color')?.['initial-value']).toBe('rgb(59 130 246 / .5)');
    // An empty default has no initial value: its readers fall back to nothing instead.
    expect(props.get('--tw-ring-inset')).toEqual({ syntax: "'*'", inherits: 'false' });
    const text = root.toString();
    expect(text).toContain('box-shadow: var(--tw-ring-inset,) 0 0 0 1px var(--tw-ring-color), var(--tw-ring-inset,) 0 0 0 2px red');
    expect(text).toContain('transform: translateX(var(--tw-translate-x))');
    expect(text).toContain('content: var(--tw-content)');
    // Only the top-level rules made of defaults alone go.
    expect(text).not.toContain('::backdrop');
    expect(text).toContain('box-sizing: border-box; --tw-kept: 1');
    expect(text).toContain('.card > * { --tw-translate-x: 2px }');
    expect(text).toMatch(/@media \(min-width: 1px\) \{ \*, ::before, ::after \{ --tw-translate-x: 0 \} \}/);
  });

  it('leaves a sheet without defaults as it is', async () => {
    const css = '.a { color: red; transform: translateX(var(--tw-translate-x)) }';
    expect((await run(css)).toString()).toBe(css);
  });

  it('keeps the box model reset for elements only', async () => {
    const root = await run(
      `*, ::before, ::after { /* reset */ box-sizing: border-box; border-width: 0; border-style: solid }
       *, ::before, ::after { box-sizing: border-box; color: red }
       .a::before { border-width: 1px }`,
      [elementBoxModel()],
    );
    const selectors: string[] = [];
    root.walkRules((r) => void selectors.push(r.selector));
    expect(selectors).toEqual(['*', '*, ::before, ::after', '.a::before']);
  });

  it("leaves no rule that styles every element's pseudo-elements, and registers every default it reads", async () => {
    const root = await run('@tailwind base; @tailwind components; @tailwind utilities;', [tailwindcss(tailwindConfig), registeredDefaults(), elementBoxModel()]);
    const registered = new Set<string>();
    const withInitial = new Set<string>();
    root.walkAtRules('property', (at) => {
      registered.add(at.params);
      at.walkDecls('initial-value', () => void withInitial.add(at.params));
    });
    expect(registered.size).toBeGreaterThan(20);
    root.walkRules((rule) => {
      for (const sel of rule.selectors.map((x) => x.trim())) {
        expect(sel, rule.toString()).not.toMatch(/^\*?::?(before|after|backdrop)$/);
        if (sel !== '*') continue;
        rule.walkDecls((d) => {
          expect(registered.has(d.prop), `${rule.selector} still sets ${d.prop}`).toBe(false);
        });
      }
    });
    // A registered default that is empty is never read without a fallback.
    root.walkDecls((d) => {
      for (const [, name] of d.value.matchAll(/var\((--tw-[\w-]+)\)/g)) {
        if (registered.has(name)) expect(withInitial.has(name), `${d.prop}: ${d.value}`).toBe(true);
      }
    });
  });
});
