import type { ReactNode } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';

export interface FormFieldProps {
  label?: ReactNode;
  description?: ReactNode;
  error?: ReactNode;
  htmlFor?: string;
  children: ReactNode;
  className?: string;
}

export function FormField({ label, description, error, htmlFor, children, className }: FormFieldProps) {
  return (
    <div className={cn('flex flex-col gap-1.5', className)}>
      {label && (
        <label htmlFor={htmlFor} className="text-xs font-medium text-text-faint">
          {label}
        </label>
      )}
      {children}
      {error ? (
        <p className="text-xs text-prio-p1">{error}</p>
      ) : (
        description && <p className="text-xs text-text-faint">{description}</p>
      )}
    </div>
  );
}
