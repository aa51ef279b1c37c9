import { forwardRef, type ButtonHTMLAttributes } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';

export type ButtonVariant = 'primary' | 'secondary' | 'ghost' | 'danger';
export type ButtonSize = 'sm' | 'md';

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  size?: ButtonSize;
  iconOnly?: boolean;
}

const VARIANTS: Record<ButtonVariant, string> = {
  primary: 'bg-accent text-on-accent hover:brightness-110',
  secondary: 'bg-bg-soft text-text-dim hover:bg-bg-card hover:text-text',
  ghost: 'bg-transparent text-text-dim hover:bg-bg-soft hover:text-text',
  danger: 'bg-transparent text-prio-p1 hover:bg-prio-p1/10',
};

const SIZES: Record<ButtonSize, { text: string; icon: string }> = {
  sm: { text: 'h-7 px-2.5 gap-1 text-sm', icon: 'h-7 w-7 p-0' },
  md: { text: 'h-9 px-3 gap-1.5 text-base', icon: 'h-9 w-9 p-0' },
};

export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  { variant = 'secondary', size = 'md', iconOnly = false, className, type = 'button', ...rest },
  ref,
) {
  return (
    <button
      ref={ref}
      type={type}
      className={cn(
        'inline-flex shrink-0 items-center justify-center rounded-lg font-medium transition-colors duration-150',
        'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-accent/50',
        'disabled:cursor-not-allowed disabled:opacity-50',
        VARIANTS[variant],
        iconOnly ? SIZES[size].icon : SIZES[size].text,
        className,
      )}
      {...rest}
    />
  );
});
