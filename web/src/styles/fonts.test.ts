import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';

// Faces the set-up installs (fonts-inter, fonts-dejavu-core, fonts-noto-cjk);
// any other name falls through to whatever fontconfig finds, serif included.
const INSTALLED = new Set(['Inter', 'DejaVu Sans', 'DejaVu Sans Mono', 'Noto Sans CJK SC', 'Noto Sans CJK JP']);
const GENERIC = new Set(['system-ui', 'sans-serif', 'monospace', 'ui-monospace', 'inherit']);

function cssFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) return cssFiles(full);
    return entry.name.endsWith('.css') ? [full] : [];
  });
}

// Every family list the styles give, from font-family and the font shorthand.
function familyLists(css: string): string[][] {
  const lists: string[][] = [];
  for (const m of css.matchAll(/font-family\s*:\s*([^;}]+)/g)) lists.push(split(m[1]!));
  for (const m of css.matchAll(/(?:^|[;{\s])font\s*:\s*([^;}]+)/g)) {
    const value = m[1]!.trim();
    if (value === 'inherit') continue;
    // The families follow the size (and line height).
    const families = value.replace(/^.*?\d(?:px|em|rem|%)(?:\/[\d.]+\w*)?\s+/, '');
    lists.push(split(families));
  }
  return lists;
}

const split = (list: string) =>
  list
    .replace(/var\([^,]+,\s*([^)]+)\)/g, '$1')
    .split(',')
    .map((name) => name.trim().replace(/^['"]|['"]$/g, ''));

it('names only faces the set-up installs, and ends every list with a generic family', () => {
  const root = path.join(__dirname, '..');
  const problems: string[] = [];
  for (const file of cssFiles(root)) {
    for (const list of familyLists(readFileSync(file, 'utf8'))) {
      const unknown = list.filter((name) => !INSTALLED.has(name) && !GENERIC.has(name));
      const last = list[list.length - 1] ?? '';
      if (unknown.length > 0 || !GENERIC.has(last)) problems.push(`${path.relative(root, file)}: ${list.join(', ')}`);
    }
  }
  expect(problems).toEqual([]);
});
