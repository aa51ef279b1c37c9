import { useId } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';

export type QuilloMascotState = 'idle' | 'listening' | 'thinking' | 'speaking' | 'sharing';

export interface QuilloMascotProps {
  state?: QuilloMascotState | (string & {});
  /** Pixels, or any CSS length. */
  size?: number | string;
  className?: string;
}

// Animations hang off data-state; a state outside the five matches no rule and stands still.
export const MASCOT_STYLES = `
.quillo-mascot .qm-body { transform-box: fill-box; transform-origin: 50% 92%; }
.quillo-mascot .qm-mouth, .quillo-mascot .qm-halo, .quillo-mascot .qm-dot, .quillo-mascot .qm-eye-inner {
  transform-box: fill-box; transform-origin: center;
}
.quillo-mascot .qm-halo, .quillo-mascot .qm-dot { opacity: 0; }
@keyframes qm-breathe { 0%, 100% { transform: scale(1); } 50% { transform: scale(1.022); } }
@keyframes qm-bob { 0%, 100% { transform: translateY(0) scale(1); } 50% { transform: translateY(-2px) scale(1.012); } }
@keyframes qm-talk { 0%, 100% { transform: scaleY(1); } 50% { transform: translateY(1px) scaleY(2.2); } }
@keyframes qm-blink { 0%, 92%, 100% { transform: scaleY(1); } 95%, 97% { transform: scaleY(0.08); } }
@keyframes qm-halo { 0% { opacity: 0.55; transform: scale(0.94); } 100% { opacity: 0; transform: scale(1.16); } }
@keyframes qm-bounce { 0%, 100% { opacity: 0.25; transform: translateY(0); } 50% { opacity: 1; transform: translateY(-3px); } }
@keyframes qm-look { 0%, 100% { transform: translateX(0); } 25% { transform: translateX(-1.4px); } 75% { transform: translateX(1.4px); } }
@keyframes qm-scan { 0%, 100% { transform: translateX(0); } 50% { transform: translateX(2px); } }
.quillo-mascot[data-state="idle"] .qm-body { animation: qm-breathe 4.4s ease-in-out infinite; }
.quillo-mascot[data-state="idle"] .qm-eye-inner { animation: qm-blink 5.6s ease-in-out infinite; }
.quillo-mascot[data-state="listening"] .qm-body { animation: qm-breathe 1.6s ease-in-out infinite; }
.quillo-mascot[data-state="listening"] .qm-halo { animation: qm-halo 1.8s ease-out infinite; }
.quillo-mascot[data-state="listening"] .qm-eye-inner { animation: qm-blink 4s ease-in-out infinite; }
.quillo-mascot[data-state="thinking"] .qm-body { animation: qm-breathe 2.4s ease-in-out infinite; }
.quillo-mascot[data-state="thinking"] .qm-dot { opacity: 1; animation: qm-bounce 1.3s ease-in-out infinite; }
.quillo-mascot[data-state="thinking"] .qm-dot-2 { animation-delay: 0.18s; }
.quillo-mascot[data-state="thinking"] .qm-dot-3 { animation-delay: 0.36s; }
.quillo-mascot[data-state="thinking"] .qm-eye-inner { animation: qm-look 2.6s ease-in-out infinite; }
.quillo-mascot[data-state="speaking"] .qm-body { animation: qm-bob 0.62s ease-in-out infinite; }
.quillo-mascot[data-state="speaking"] .qm-mouth { animation: qm-talk 0.34s ease-in-out infinite; }
.quillo-mascot[data-state="sharing"] .qm-body { animation: qm-breathe 2.4s ease-in-out infinite; }
.quillo-mascot[data-state="sharing"] .qm-halo { animation: qm-halo 2.4s ease-out infinite; }
.quillo-mascot[data-state="sharing"] .qm-eye-inner { animation: qm-scan 1.4s ease-in-out infinite; }
@media (prefers-reduced-motion: reduce) {
  .quillo-mascot * { animation: none !important; }
}
`;

const BODY =
  'M110 24 C80 24 64 48 64 72 C40 78 24 116 24 158 C24 200 56 224 110 224 ' +
  'C164 224 196 200 196 158 C196 116 180 78 156 72 C156 48 140 24 110 24 Z';

function Eye({ x }: { x: number }) {
  return (
    <g transform={`translate(${x} 128)`}>
      <g className="qm-eye-inner">
        <ellipse cx={0} cy={0} rx={8} ry={11} fill="#0c0c10" />
        <circle cx={2.6} cy={-4} r={2.6} fill="#fff" />
        <circle cx={-2.6} cy={6} r={1.1} fill="#fff" opacity={0.7} />
      </g>
    </g>
  );
}

/** The co-pilot's character; its animation shows what the co-pilot is doing. */
export function QuilloMascot({ state = 'idle', size = 220, className }: QuilloMascotProps) {
  const id = useId().replace(/:/g, '');
  const body = `qm-body-${id}`;
  const shadow = `qm-shadow-${id}`;
  const length = typeof size === 'number' ? `${size}px` : size;
  return (
    <div
      className={cn('quillo-mascot inline-block select-none', className)}
      data-state={state}
      role="img"
      aria-label={`Co-pilot ${state}`}
      style={{ width: length, height: length }}
    >
      <style>{MASCOT_STYLES}</style>
      <svg viewBox="0 0 220 240" width="100%" height="100%" aria-hidden="true">
        <defs>
          <radialGradient id={shadow}>
            <stop offset="0%" stopColor="rgba(0,0,0,0.30)" />
            <stop offset="100%" stopColor="rgba(0,0,0,0)" />
          </radialGradient>
          <radialGradient id={body} cx="34%" cy="22%" r="92%">
            <stop offset="0%" style={{ stopColor: 'color-mix(in srgb, var(--accent) 55%, white)' }} />
            <stop offset="55%" style={{ stopColor: 'var(--accent)' }} />
            <stop offset="100%" style={{ stopColor: 'color-mix(in srgb, var(--accent) 55%, black)' }} />
          </radialGradient>
        </defs>
        <ellipse cx={110} cy={228} rx={66} ry={6} fill={`url(#${shadow})`} />
        <ellipse className="qm-halo" cx={110} cy={128} rx={100} ry={106} fill="none" stroke="var(--accent)" strokeWidth={2.6} />
        <circle className="qm-dot qm-dot-1" cx={158} cy={32} r={3} fill="var(--accent)" />
        <circle className="qm-dot qm-dot-2" cx={170} cy={22} r={3.5} fill="var(--accent)" />
        <circle className="qm-dot qm-dot-3" cx={184} cy={12} r={4} fill="var(--accent)" />
        <g className="qm-body">
          <path d={BODY} fill={`url(#${body})`} />
          <ellipse cx={78} cy={72} rx={18} ry={11} fill="#fff" opacity={0.18} />
          <ellipse cx={60} cy={130} rx={20} ry={13} fill="#fff" opacity={0.08} />
          <ellipse cx={22} cy={178} rx={9} ry={13} fill={`url(#${body})`} />
          <ellipse cx={198} cy={178} rx={9} ry={13} fill={`url(#${body})`} />
          <ellipse cx={74} cy={142} rx={11} ry={6.5} fill="#f08aa0" opacity={0.55} />
          <ellipse cx={146} cy={142} rx={11} ry={6.5} fill="#f08aa0" opacity={0.55} />
          <Eye x={88} />
          <Eye x={132} />
          <g transform="translate(110 162)">
            <path className="qm-mouth" d="M -10 0 Q 0 9 10 0" stroke="#0c0c10" strokeWidth={2.6} strokeLinecap="round" fill="none" />
          </g>
        </g>
      </svg>
    </div>
  );
}
