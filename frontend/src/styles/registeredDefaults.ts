import type { Plugin, Rule } from 'postcss';

// The utility sheet gives every element and pseudo-element its composing variables' defaults
// (`*, ::before, ::after { --tw-translate-x: 0; …50 more }`), so that each element's style holds
// fifty custom properties of its own: a fifth of the time the engine takes to style a new screen.
// Registered as non-inherited properties with those values as their initial ones, they mean the
// same (an element that sets none has the defaults, and none passes to its children) at no cost
// per element. A default that is empty has no initial value to register, so the places that read
// it get an empty fallback instead.

// Selectors as normalSelector writes them (the pseudo-elements' `--tw-content: ""` among them).
const EVERY_ELEMENT = '*,::after,::before';
const DEFAULTS_SELECTORS = [EVERY_ELEMENT, '::after,::before', '::backdrop'];

function normalSelector(rule: Rule): string {
  return rule.selectors
    .map((s) => s.trim().replace(/^:(before|after)$/, '::$1'))
    .sort()
    .join(',');
}

function isDefaultsRule(rule: Rule): boolean {
  if (rule.parent?.type !== 'root' || !DEFAULTS_SELECTORS.includes(normalSelector(rule))) return false;
  const nodes = (rule.nodes ?? []).filter((n) => n.type !== 'comment');
  return nodes.length > 0 && nodes.every((n) => n.type === 'decl' && n.prop.startsWith('--tw-'));
}

export function registeredDefaults(): Plugin {
  return {
    postcssPlugin: 'registered-defaults',
    OnceExit(root, { AtRule, Declaration }) {
      const defaults = new Map<string, string>();
      root.walkRules((rule) => {
        if (!isDefaultsRule(rule)) return;
        rule.walkDecls((d) => {
          if (!defaults.has(d.prop)) defaults.set(d.prop, d.value.trim());
        });
        rule.remove();
      });
      if (defaults.size === 0) return;
      const empty = new Set([...defaults].filter(([, v]) => v === '').map(([k]) => k));
      if (empty.size > 0) {
        root.walkDecls((d) => {
          if (!d.value.includes('var(')) return;
          d.value = d.value.replace(/var\(\s*(--tw-[\w-]+)\s*\)/g, (whole, name: string) => (empty.has(name) ? `var(${name},)` : whole));
        });
      }
      const registrations = [...defaults].map(([name, value]) => {
        const at = new AtRule({ name: 'property', params: name });
        at.append(new Declaration({ prop: 'syntax', value: "'*'" }), new Declaration({ prop: 'inherits', value: 'false' }));
        if (value !== '') at.append(new Declaration({ prop: 'initial-value', value }));
        return at;
      });
      root.prepend(...registrations);
    },
  };
}
registeredDefaults.postcss = true as const;

// The reset of the box model (`*, ::before, ::after { box-sizing: border-box; border-width: 0; … }`)
// makes the engine work out a ::before and an ::after style for every element it styles, to find
// that neither has content: another quarter of the time a new screen takes. Here it holds for
// elements only. The app's few pseudo-elements (quote marks, the editor's tooltip arrows and
// completion icons) are text or set their borders in full, and draw the same with the engine's
// own box model; one that draws a border of its own must set its style too.
export function elementBoxModel(): Plugin {
  return {
    postcssPlugin: 'element-box-model',
    OnceExit(root) {
      root.walkRules((rule) => {
        if (rule.parent?.type !== 'root' || normalSelector(rule) !== EVERY_ELEMENT) return;
        const props = (rule.nodes ?? []).flatMap((n) => (n.type === 'decl' ? [n.prop] : n.type === 'comment' ? [] : ['']));
        if (props.includes('box-sizing') && props.every((p) => p === 'box-sizing' || p.startsWith('border-'))) rule.selector = '*';
      });
    },
  };
}
elementBoxModel.postcss = true as const;
