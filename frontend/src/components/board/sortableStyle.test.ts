import { describe, expect, it } from 'vitest';
import { sortableTransform } from './sortableStyle';

describe('sortableTransform', () => {
  it.each([
    ['no transform', null, undefined],
    ['the identity a drag hands every item', { x: 0, y: 0, scaleX: 1, scaleY: 1 }, undefined],
    ['a shift down', { x: 0, y: 84, scaleX: 1, scaleY: 1 }, 'translate3d(0px, 84px, 0) scaleX(1) scaleY(1)'],
    ['a scale alone', { x: 0, y: 0, scaleX: 1, scaleY: 0.5 }, 'translate3d(0px, 0px, 0) scaleX(1) scaleY(0.5)'],
  ])('%s', (_name, transform, css) => {
    expect(sortableTransform(transform)).toBe(css);
  });
});
