import { afterEach, describe, expect, it } from 'vitest';
import { applyUiFont } from './uiFont';

const uiFont = () => document.documentElement.style.getPropertyValue('--ui-font');

afterEach(() => document.documentElement.removeAttribute('style'));

describe('applyUiFont', () => {
  it.each([
    ['?w=capture&f=DejaVu%20Sans', '"DejaVu Sans"'],
    ['?f=Cantarell', '"Cantarell"'],
    ['', ''],
    ['?f=', ''],
    ['?f=Evil%22%7Dbody%7B', ''],
    ['?f=Schrift%C3%A4rt', ''],
  ])('%s sets %s', (search, expected) => {
    applyUiFont(search);
    expect(uiFont()).toBe(expected);
  });
});
