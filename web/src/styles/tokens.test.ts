import { readFileSync } from 'node:fs';
import path from 'node:path';
import expected from '../../tests/unit/design-tokens.json';

const tokensCss = readFileSync(path.join(__dirname, 'tokens.css'), 'utf8');

// Declarations of the first rule whose selector (or media query) matches.
function declarations(css: string, opening: RegExp): Record<string, string> {
  const start = css.search(opening);
  expect(start, String(opening)).toBeGreaterThanOrEqual(0);
  const body = css.slice(css.indexOf('{', start) + 1);
  const block = body.slice(0, body.indexOf('}'));
  const entries = [...block.matchAll(/(--vl-[a-z0-9-]+)\s*:\s*([^;]+);/g)].map((m) => [m[1], m[2]!.trim()]);
  return Object.fromEntries(entries);
}

describe('design tokens', () => {
  const themedDark = Object.fromEntries(expected.themed.map((t) => [t.name, t.dark]));
  const themedLight = Object.fromEntries(expected.themed.map((t) => [t.name, t.light]));
  const fixed = Object.fromEntries(expected.fixed.map((t) => [t.name, t.value]));

  it('defines the dark palette and the fixed scales on the root by default', () => {
    expect(declarations(tokensCss, /^:root \{/m)).toEqual({ ...themedDark, ...fixed });
  });

  it.each([
    ['explicit light', /^:root\[data-theme='light'\] \{/m],
    ['system preferring light', /:root\[data-theme='system'\] \{/m],
  ])('gives the %s page the whole light palette', (_name, opening) => {
    expect(declarations(tokensCss, opening)).toEqual(themedLight);
  });

  it('sets the light system palette only while the system prefers light', () => {
    expect(tokensCss).toMatch(/@media \(prefers-color-scheme: light\) \{\s*:root\[data-theme='system'\]/);
  });
});
