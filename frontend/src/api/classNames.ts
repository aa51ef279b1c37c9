import { clsx, type ClassValue } from 'clsx';
import { twMerge } from 'tailwind-merge';

/**
 * Joins class values (texts, numbers, arrays, objects by truthy key) and lets the later of two
 * conflicting utility classes win. twMerge keeps its own cache of the last 500 inputs.
 */
export function mergeClassNames(...classes: ClassValue[]): string {
  return twMerge(clsx(classes));
}
