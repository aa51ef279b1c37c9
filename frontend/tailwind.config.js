import typography from '@tailwindcss/typography';

// Theme colours are CSS custom properties written by applyTheme; color-mix keeps the
// opacity modifiers (bg-accent/20) working on them.
const token = (name) => ({ opacityValue }) =>
  opacityValue === undefined || opacityValue === '1'
    ? `var(${name})`
    : `color-mix(in srgb, var(${name}) calc(${opacityValue} * 100%), transparent)`;

const ease = 'cubic-bezier(0.2, 0.8, 0.2, 1)';

/** @type {import('tailwindcss').Config} */
export default {
  content: {
    relative: true,
    files: ['./index.html', './src/**/*.{ts,tsx}'],
  },
  darkMode: 'class',
  // Without the opacity variables a plain bg-accent stays var(--accent); bg-accent/20 still mixes.
  corePlugins: {
    backgroundOpacity: false,
    textOpacity: false,
    borderOpacity: false,
    divideOpacity: false,
    placeholderOpacity: false,
    ringOpacity: false,
  },
  theme: {
    extend: {
      colors: {
        bg: {
          DEFAULT: token('--bg'),
          soft: token('--bg-soft'),
          card: token('--bg-card'),
        },
        line: token('--line'),
        text: {
          DEFAULT: token('--text'),
          dim: token('--text-dim'),
          faint: token('--text-faint'),
        },
        accent: token('--accent'),
        'on-accent': token('--on-accent'),
        prio: {
          p1: token('--prio-p1'),
          p2: token('--prio-p2'),
          p3: token('--prio-p3'),
          p4: token('--prio-p4'),
        },
        warn: token('--warn'),
      },
      fontFamily: {
        // The shell sets the lists as this system has the faces; the page's own are the fall-back.
        sans: ['"Quillo Emoji"', 'var(--quillo-text-face, Inter, system-ui, sans-serif)'],
        mono: ['"Quillo Emoji"', 'var(--quillo-mono-face, "JetBrains Mono", monospace)'],
      },
      keyframes: {
        'fade-in': { from: { opacity: '0' }, to: { opacity: '1' } },
        'fade-out': { from: { opacity: '1' }, to: { opacity: '0' } },
        'drawer-in': { from: { transform: 'translateX(100%)' }, to: { transform: 'translateX(0)' } },
        'drawer-out': { from: { transform: 'translateX(0)' }, to: { transform: 'translateX(100%)' } },
        shimmer: { from: { transform: 'translateX(-100%)' }, to: { transform: 'translateX(100%)' } },
        'screen-in': { from: { opacity: '0.6', transform: 'translateY(4px)' }, to: { opacity: '1', transform: 'none' } },
        'compact-in': { from: { opacity: '0', transform: 'scale(0.98)' }, to: { opacity: '1', transform: 'none' } },
        'pop-in': { from: { transform: 'scale(0)' }, to: { transform: 'none' } },
      },
      animation: {
        'fade-in': `fade-in 180ms ${ease} both`,
        'fade-out': `fade-out 140ms ${ease} both`,
        'drawer-in': `drawer-in 220ms ${ease} both`,
        'drawer-out': `drawer-out 180ms ${ease} both`,
        shimmer: 'shimmer 1.4s ease-in-out infinite',
        // Only before and while they run: a transform left on a screen's frame would make it the
        // box its fixed-position children are placed in.
        'screen-in': `screen-in 120ms ${ease} backwards`,
        'compact-in': `compact-in 180ms ${ease} backwards`,
        'pop-in': `pop-in 250ms ${ease} backwards`,
      },
    },
  },
  plugins: [typography],
};
