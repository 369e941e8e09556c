#!/usr/bin/env node
// Checks the include and import directions that layers.txt writes down: every
// `#include "..."` of a C++ source and every relative import of a TypeScript
// source is resolved to a file, and the arrow from the file's area to the
// target's area must point down (or stay inside the area), and from one program
// only into a program its line names. What fails is printed as
// `from -> to  (area -> area)`; lines listed under `exception` are allowed and
// reported when they no longer occur, so the list can only shrink.
//
//   scripts/check-layers.mjs               check, exit 1 on a new arrow
//   scripts/check-layers.mjs --exceptions  print today's arrows as exception lines

import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, normalize, relative } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = normalize(join(dirname(fileURLToPath(import.meta.url)), '..'));
const rulesFile = join(root, 'layers.txt');

function readRules(text) {
  const programs = [];
  const exceptions = new Set();
  for (const [index, raw] of text.split('\n').entries()) {
    const line = raw.replace(/#.*/, '').trim();
    if (!line) continue;
    const [keyword, ...words] = line.split(/\s+/);
    const fail = (why) => {
      throw new Error(`layers.txt:${index + 1}: ${why}`);
    };
    if (keyword === 'program') {
      const [name, folder, uses, ...used] = words;
      if (!name || !folder?.endsWith('/') || (uses !== undefined && uses !== 'uses')) fail('expected: program NAME FOLDER/ [uses NAME...]');
      programs.push({ name, folder, uses: new Set(used), areas: [] });
    } else if (keyword === 'area') {
      const [programName, name, ...patterns] = words;
      const program = programs.find((p) => p.name === programName);
      if (!program) fail(`area of an unknown program "${programName}"`);
      if (!name || patterns.length === 0) fail('expected: area PROGRAM NAME PATH...');
      program.areas.push({ name, rank: program.areas.length, patterns });
    } else if (keyword === 'exception') {
      const arrow = words.join(' ');
      if (!/^\S+ -> \S+$/.test(arrow)) fail('expected: exception FROM -> TO');
      exceptions.add(arrow);
    } else fail(`unknown keyword "${keyword}"`);
  }
  return { programs, exceptions };
}

// A folder pattern ends in "/"; a file pattern may hold "*" for any characters
// but "/". The most specific pattern wins: a file before a folder, a longer
// folder before a shorter one.
function matches(pattern, path) {
  if (pattern.endsWith('/')) return path.startsWith(pattern) ? pattern.length : -1;
  const expression = new RegExp(`^${pattern.split('*').map((part) => part.replace(/[.+?^${}()|[\]\\]/g, '\\$&')).join('[^/]*')}$`);
  return expression.test(path) ? 100000 + pattern.length : -1;
}

function areaOf(program, path) {
  const inside = path.slice(program.folder.length);
  let best = null;
  let bestScore = -1;
  for (const area of program.areas)
    for (const pattern of area.patterns) {
      const score = matches(pattern, inside);
      if (score > bestScore) [best, bestScore] = [area, score];
    }
  return best;
}

const programOf = (programs, path) => programs.find((p) => path.startsWith(p.folder)) ?? null;

function* sourceFiles(folder) {
  for (const entry of readdirSync(join(root, folder), { withFileTypes: true })) {
    const path = `${folder}${entry.name}`;
    if (entry.isDirectory()) {
      if (entry.name !== 'node_modules' && entry.name !== 'testdata') yield* sourceFiles(`${path}/`);
    } else if (/\.(h|cpp)$/.test(entry.name) || (/\.tsx?$/.test(entry.name) && !/\.(test|mock)\.tsx?$/.test(entry.name))) yield path;
  }
}

const isFile = (path) => existsSync(join(root, path)) && statSync(join(root, path)).isFile();

// Quoted includes are found beside the including file, then under its
// program's folder, then from the repository root (core's headers).
function resolveInclude(from, program, name) {
  for (const base of [dirname(from), program.folder, '']) {
    const candidate = normalize(join(base, name));
    if (isFile(candidate)) return candidate;
  }
  return null;
}

function resolveImport(from, specifier) {
  const base = normalize(join(dirname(from), specifier));
  for (const candidate of [base, `${base}.ts`, `${base}.tsx`, `${base}/index.ts`, `${base}/index.tsx`])
    if (isFile(candidate)) return candidate;
  return null;
}

function* arrows(path, program) {
  const text = readFileSync(join(root, path), 'utf8');
  if (/\.(h|cpp)$/.test(path)) {
    for (const [, name] of text.matchAll(/^\s*#\s*include\s+"([^"]+)"/gm)) {
      const target = resolveInclude(path, program, name);
      if (target) yield target;
    }
  } else {
    const pattern = /(?:^|\s)(?:import|export)\s[^'"]*?from\s*['"](\.[^'"]*)['"]|import\(\s*['"](\.[^'"]*)['"]\s*\)|^\s*import\s+['"](\.[^'"]*)['"]/gm;
    for (const match of text.matchAll(pattern)) {
      const target = resolveImport(path, match[1] ?? match[2] ?? match[3]);
      if (target && !/\.css$/.test(target)) yield target;
    }
  }
}

function check({ programs, exceptions }) {
  const found = [];
  const unplaced = [];
  for (const program of programs) {
    if (!existsSync(join(root, program.folder))) continue;
    for (const path of sourceFiles(program.folder)) {
      const area = program.areas.length ? areaOf(program, path) : null;
      if (program.areas.length && !area) unplaced.push(path);
      for (const target of arrows(path, program)) {
        const targetProgram = programOf(programs, target);
        if (!targetProgram) continue;
        let why = null;
        if (targetProgram !== program) {
          if (!program.uses.has(targetProgram.name)) why = `${program.name} -> ${targetProgram.name}`;
        } else if (area) {
          const targetArea = areaOf(program, target);
          if (targetArea && targetArea.rank > area.rank) why = `${area.name} -> ${targetArea.name}`;
        }
        if (why) found.push({ arrow: `${path} -> ${target}`, why });
      }
    }
  }
  return { found, unplaced };
}

const rules = readRules(readFileSync(rulesFile, 'utf8'));
const { found, unplaced } = check(rules);
if (process.argv.includes('--exceptions')) {
  for (const { arrow, why } of found) console.log(`exception ${arrow}  # ${why}`);
  process.exit(0);
}
const fresh = found.filter(({ arrow }) => !rules.exceptions.has(arrow));
const seen = new Set(found.map(({ arrow }) => arrow));
const gone = [...rules.exceptions].filter((arrow) => !seen.has(arrow));
for (const path of unplaced) console.log(`no area holds ${path}: add it to an area line of layers.txt`);
for (const { arrow, why } of fresh) console.log(`upward: ${arrow}  (${why})`);
for (const arrow of gone) console.log(`exception no longer needed, remove it from layers.txt: ${arrow}`);
console.log(`layers: ${found.length - fresh.length} listed exceptions, ${fresh.length} new arrows, ${unplaced.length} unplaced files`);
process.exit(fresh.length || unplaced.length || gone.length ? 1 : 0);
