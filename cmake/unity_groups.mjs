// Groups a library's or a test program's units into unity batches that
// cannot change what any of them means. Units of one batch share one
// translation unit, so a unit's internal names (its anonymous namespace, its
// static functions) become visible to the units after it: two same-named
// helpers would then be one overload set, and a call could silently reach the
// other file's helper. Two units land in one batch only when neither declares
// an internal name the other declares or calls. A unit stays alone when it
// reaches the X11 headers (their macros None, Bool, Status, Success rewrite
// later units), defines a macro it does not undefine, or puts a
// using-directive at namespace scope (other than of a standard literal
// namespace).
//
//   node unity_groups.mjs [--by-reach] [--across-folders] [--by-lookup] <batch size> <project dir> <include dir>... -- <source>...
//
// --by-reach is for a library whose programs each link only the archive
// members they reach: a batch is one member, so a program that needs one of
// its units links them all, and with them the outside libraries they reach.
// With it, a unit that brings outside libraries through other units stays
// alone, and the others share batches only with units including the same
// outside libraries (see reachedLibrariesOf).
//
// A batch stays within one folder (the first three levels of its path),
// whose units share most of their headers; --across-folders lets a program's
// units of any folder share one, for units whose heavy headers come from a
// precompiled header anyway (the test programs').
//
// Without --by-lookup a unit's internal name keeps it apart from every unit
// that mentions the name; with it, only from units whose lookups could find
// the name (see onlyInFirst).
//
// Prints "<group> <source>" for every batched unit; units not printed are
// compiled alone. The same input always gives the same groups.

import { readFileSync, existsSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';

const args = process.argv.slice(2);
const flags = new Set();
while (['--by-reach', '--across-folders', '--by-lookup'].includes(args[0])) flags.add(args.shift());
const byReach = flags.has('--by-reach');
const acrossFolders = flags.has('--across-folders');
const byLookup = flags.has('--by-lookup');
const split = args.indexOf('--');
if (split < 2) {
  console.error('usage: unity_groups.mjs [--by-reach] [--across-folders] [--by-lookup] <batch size> <project dir> <include dir>... -- <source>...');
  process.exit(2);
}
const batchSize = Number(args[0]);
const projectDir = args[1];
const includeDirs = args.slice(2, split);
const sources = args.slice(split + 1).sort();

// The text with comments, string and character literals and preprocessor
// lines blanked, so braces and names are the code's own.
function codeOf(text) {
  let out = '';
  let i = 0;
  const n = text.length;
  while (i < n) {
    const c = text[i];
    if (text.startsWith('//', i)) {
      const end = text.indexOf('\n', i);
      i = end < 0 ? n : end;
    } else if (text.startsWith('/*', i)) {
      const end = text.indexOf('*/', i + 2);
      i = end < 0 ? n : end + 2;
      out += ' ';
    } else if (c === 'R' && text[i + 1] === '"' && !/\w/.test(text[i - 1] ?? '')) {
      const open = text.indexOf('(', i);
      const delimiter = text.slice(i + 2, open);
      const end = text.indexOf(')' + delimiter + '"', open);
      i = end < 0 ? n : end + delimiter.length + 2;
      out += '""';
    } else if (c === '"' || (c === "'" && !/[0-9A-Fa-f]/.test(text[i - 1] ?? ''))) {
      let j = i + 1;
      while (j < n && text[j] !== c && text[j] !== '\n') j += text[j] === '\\' ? 2 : 1;
      out += '""';
      i = j + 1;
    } else if (c === '#' && /(^|\n)[ \t]*$/.test(text.slice(Math.max(0, i - 80), i))) {
      let end = i;
      for (;;) {
        end = text.indexOf('\n', end);
        if (end < 0) { end = n; break; }
        if (text[end - 1] === '\\') { end += 1; continue; }
        break;
      }
      i = end;
    } else {
      out += c;
      i += 1;
    }
  }
  return out;
}

const lastName = /([A-Za-z_]\w*)\s*(<[^<>]*>)?\s*$/;

// The class a GoogleTest case's macro defines (Suite_Name_Test), or the
// generator functions of a parameterised suite's instantiation: the macro's
// own name is no name of the unit's.
const testMacro = /\b(?:(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P|GTEST_TEST)|INSTANTIATE_(?:TYPED_)?TEST_SUITE_P)\s*\(\s*(\w+)\s*,\s*(\w+)/g;
const testMacroName = ([, test, first, second]) => (test ? `${first}_${second}_Test` : `gtest_${first}${second}_EvalGenerator_`);

// The names a unit gives internal linkage at namespace scope, and whether it
// has a using-directive or using-declaration there.
function internalNamesOf(code) {
  const names = new Set();
  const defined = new Set(); // the other names it declares there
  const owners = new Set(); // the classes whose members it defines out of them
  const namespaces = new Set();
  const kinds = []; // 'anonymous' or 'named', one per open namespace
  const path = []; // the names of the open namespaces, one entry per kind
  let leaksUsing = false;
  // What each using-declaration brings (the name as written and the
  // namespace it is written in).
  const brought = new Map();
  const declared = new Set(); // internal names declared otherwise
  // The named namespaces each internal name is declared in, and the names
  // declared directly in a named namespace, which argument-dependent lookup
  // finds from anywhere when they are functions (members of an anonymous
  // namespace it never finds).
  const scopes = new Map();
  const adl = new Set();
  const scope = (name, direct) => {
    if (!scopes.has(name)) scopes.set(name, new Set());
    scopes.get(name).add(path.flat().join('::'));
    if (direct && path.flat().length) adl.add(name);
  };
  let start = 0;
  const declare = (statement) => {
    const s = statement.replace(/\s+/g, ' ').trim();
    if (!s) return;
    // A using-directive at namespace scope would reach every later unit's
    // lookups; a using-declaration there brings one name, which then counts
    // as the unit's own.
    // The standard library's literal namespaces hold only literal operators,
    // whose suffixes without an underscore no other code may declare.
    if (/^using namespace\b/.test(s)) {
      if (!/^using namespace (::)?std::(literals|(chrono|string|string_view|complex)_literals)(::\w+)?$/.test(s)) leaksUsing = true;
      return;
    }
    const declaration = /^using ([\w:]*::(\w+))$/.exec(s);
    if (declaration) {
      const [, target, name] = declaration;
      names.add(name);
      scope(name, !kinds.includes('anonymous'));
      if (!declared.has(name)) brought.set(name, [...(brought.get(name) ?? []), { context: path.flat().join('::'), target }]);
      return;
    }
    const internal = kinds.includes('anonymous') || /^(template ?<.*> ?)?(\[\[.*?\]\] ?)?static\b/.test(s);
    if (/^(namespace|extern|typedef|friend|static_assert)\b/.test(s)) return;
    const into = internal ? names : defined;
    const add = (name) => {
      into.add(name);
      if (internal) { declared.add(name); brought.delete(name); }
      if (internal) scope(name, !kinds.includes('anonymous'));
    };
    const test = [...s.matchAll(testMacro)];
    if (test.length && test[0].index === 0) { add(testMacroName(test[0])); return; }
    const alias = /^using ([A-Za-z_]\w*) ?=/.exec(s);
    if (alias) { add(alias[1]); return; }
    if (s.startsWith('using ')) return;
    const type = /^(?:template ?<.*?> ?)?(?:struct|class|union|enum(?: class| struct)?) (?:\[\[.*?\]\] )?([A-Za-z_]\w*)/.exec(s);
    if (type) { add(type[1]); return; }
    const paren = s.indexOf('(');
    const equals = s.indexOf('=');
    const head = (paren >= 0 && (equals < 0 || paren < equals) ? s.slice(0, paren) : s.slice(0, equals < 0 ? s.length : equals).replace(/\[.*?\]|\{.*/g, '')).trim();
    // A member defined out of its class (Class::member) is reached through
    // its class's name as well.
    const owner = /([A-Za-z_]\w*)\s*(<[^<>]*>)?\s*::\s*~?\s*(operator\b.*|[A-Za-z_]\w*\s*(<[^<>]*>)?)\s*$/.exec(head);
    if (owner && !internal) { defined.add(owner[1]); owners.add(owner[1]); }
    if (/\boperator\b/.test(head)) return;
    const name = lastName.exec(head);
    if (name && !['decltype', 'alignas', 'noexcept', 'requires'].includes(name[1])) add(name[1]);
  };
  let i = 0;
  while (i < code.length) {
    const c = code[i];
    if (c === '{') {
      const before = code.slice(start, i).replace(/\s+/g, ' ').trim();
      const named = /(?:^| )(?:inline )?namespace ([\w:]+)$/.exec(before);
      if (/(^| )namespace$/.test(before)) {
        kinds.push('anonymous');
        path.push([]);
        start = i + 1;
      } else if (named || /^extern ""$/.test(before)) {
        kinds.push('named');
        const parts = named ? named[1].split('::').filter(Boolean) : [];
        path.push(parts);
        const open = path.flat();
        for (let k = open.length - parts.length + 1; k <= open.length; k += 1) namespaces.add(open.slice(0, k).join('::'));
        start = i + 1;
      } else {
        // A body or an initialiser: declared by what comes before it, and
        // skipped whole.
        if (!/=$/.test(before)) declare(before);
        let depth = 1;
        let j = i + 1;
        while (j < code.length && depth) {
          if (code[j] === '{') depth += 1;
          else if (code[j] === '}') depth -= 1;
          j += 1;
        }
        i = j;
        const functionBody = /\)( ?const| ?noexcept| ?override| ?-> ?[^;]*)*$/.test(before) && !/(^| )(struct|class|union|enum)\b/.test(before);
        if (functionBody) start = i;
        continue;
      }
    } else if (c === '}') {
      kinds.pop();
      path.pop();
      start = i + 1;
    } else if (c === ';') {
      declare(code.slice(start, i));
      start = i + 1;
    }
    i += 1;
  }
  return { names, scopes, adl, brought, declared, defined, owners, namespaces, leaksUsing };
}

// Every name the unit mentions other than as a member (after . or ->).
function mentionedNamesOf(code) {
  const mentioned = new Set();
  for (const match of code.matchAll(/(?<![\w.>$])([A-Za-z_]\w*)/g)) mentioned.add(match[1]);
  // Two units defining one test case would define its class twice.
  for (const match of code.matchAll(testMacro)) mentioned.add(testMacroName(match));
  return mentioned;
}

// The names the unit calls unqualified (the calls argument-dependent lookup
// serves).
function calledNamesOf(code) {
  return new Set([...code.matchAll(/(?<![\w.>$:])([A-Za-z_]\w*)\s*(?:<[^<>()]*>)?\s*\(/g)].map((match) => match[1]));
}

function resolveInclude(name, fromDir) {
  for (const dir of [fromDir, ...includeDirs]) {
    const path = join(dir, name);
    if (existsSync(path)) return path;
  }
  return null;
}

// Headers of the C and C++ standard libraries, POSIX and Linux, and the
// header-only or everywhere-linked libraries every unit may use: reaching one
// adds nothing to a program's libraries. Any other bracketed header counts as
// an outside library's (an unknown one too: that only keeps batches apart).
const standardHeader = /^(sys|bits|linux|asm|asm-generic|netinet|arpa|net|nlohmann|asio|fmt|gtest|gmock)\/|^[a-z_0-9]+(\.hpp)?$|^(unistd|fcntl|errno|signal|poll|dirent|elf|dlfcn|pthread|spawn|time|string|strings|stdlib|stdio|stdint|stddef|stdarg|limits|pwd|grp|termios|sched|semaphore|syslog|wchar|locale|math|assert|ctype|inttypes|setjmp|glob|fnmatch|ifaddrs|netdb|libgen|malloc|link|byteswap|endian|iconv|langinfo|paths|regex|execinfo|fenv|cpuid|immintrin|x86intrin|emmintrin|smmintrin|tmmintrin|nmmintrin|xmmintrin|asio)\.h$/;
const isOutsideLibrary = (name) => !standardHeader.test(name);

const x11Header = /^(X11\/|gdk\/gdkx\.h|gdk\/x11\/|gtk\/gtkx\.h)/;
// The project headers a file reaches, and whether it reaches the X11 headers.
const reachMemo = new Map();
function reachOf(path) {
  if (reachMemo.has(path)) return reachMemo.get(path);
  const reach = { headers: new Set(), x11: false, outside: new Set() };
  reachMemo.set(path, reach);
  for (const match of readFileSync(path, 'utf8').matchAll(/^[ \t]*#[ \t]*include[ \t]*([<"])([^>"]+)[>"]/gm)) {
    const [, bracket, name] = match;
    if (x11Header.test(name)) reach.x11 = true;
    if (bracket !== '"') {
      if (isOutsideLibrary(name)) reach.outside.add(name);
      continue;
    }
    const header = resolveInclude(name, dirname(path));
    if (!header) continue;
    reach.headers.add(header);
    const below = reachOf(header);
    for (const h of below.headers) reach.headers.add(h);
    for (const o of below.outside) reach.outside.add(o);
    reach.x11 ||= below.x11;
  }
  return reach;
}

// The names a header gives internal linkage or brings by a using-declaration:
// a later unit of a batch that does not include the header sees them too.
const headerMemo = new Map();
function headerOf(header) {
  if (!headerMemo.has(header)) headerMemo.set(header, internalNamesOf(codeOf(readFileSync(header, 'utf8'))));
  return headerMemo.get(header);
}

function keepsAMacro(text) {
  const defined = new Set();
  for (const match of text.matchAll(/^[ \t]*#[ \t]*(define|undef)[ \t]+(\w+)/gm)) {
    if (match[1] === 'define') defined.add(match[2]);
    else defined.delete(match[2]);
  }
  return defined.size > 0;
}

// The outside libraries a unit may bring into a program that links it: those
// its own includes reach, and those of every unit that defines a name a
// header it reaches declares and it mentions (member names too), and so on.
// Of two units including one header, only the one calling the function whose
// definition needs GTK brings GTK.
const includers = new Map();
for (const source of sources) {
  for (const header of reachOf(source).headers) {
    if (!includers.has(header)) includers.set(header, []);
    includers.get(header).push(source);
  }
}
const unitMemo = new Map();
function unitOf(source) {
  if (!unitMemo.has(source)) {
    const code = codeOf(readFileSync(source, 'utf8'));
    const { defined, owners } = internalNamesOf(code);
    // A unit's mention of a function it defines itself is its definition, not
    // a use of another unit's overload of that name; a class whose members it
    // defines may have members defined elsewhere too.
    const identifiers = new Set((code.match(/[A-Za-z_]\w*/g) ?? []).filter((name) => !defined.has(name) || owners.has(name)));
    unitMemo.set(source, { defined, identifiers });
  }
  return unitMemo.get(source);
}
function reachedLibrariesOf(source) {
  const libraries = new Set();
  const seen = new Set([source]);
  const pending = [source];
  while (pending.length) {
    const current = pending.pop();
    const reach = reachOf(current);
    for (const o of reach.outside) libraries.add(o);
    for (const header of reach.headers) {
      const called = [...headerOf(header).defined].filter((name) => unitOf(current).identifiers.has(name));
      if (!called.length) continue;
      for (const unit of includers.get(header) ?? []) {
        if (seen.has(unit) || !called.some((name) => unitOf(unit).defined.has(name))) continue;
        seen.add(unit);
        pending.push(unit);
      }
    }
  }
  return [...libraries].sort().join(' ');
}

const units = [];
const knownNamespaces = new Set(); // every namespace the units and their headers open
for (const source of sources) {
  const text = readFileSync(source, 'utf8');
  const code = codeOf(text);
  const { names, scopes, adl, brought, declared, namespaces, leaksUsing } = internalNamesOf(code);
  const reach = reachOf(source);
  const opened = new Set(namespaces);
  for (const header of reach.headers) for (const ns of headerOf(header).namespaces) opened.add(ns);
  for (const ns of opened) knownNamespaces.add(ns);
  if (leaksUsing || keepsAMacro(text) || reach.x11) {
    if (process.env.VELMORA_UNITY_WHY) console.error(`alone: ${source}${leaksUsing ? ' using' : ''}${keepsAMacro(text) ? ' macro' : ''}${reach.x11 ? ' x11' : ''}`);
    continue;
  }
  const path = relative(projectDir, source);
  const own = [...reach.outside].sort().join(' ');
  // Only a unit that brings no more than its own includes can share a batch:
  // what it brings through other units may be what a program linking its
  // batch-mates would not otherwise link.
  if (byReach && reachedLibrariesOf(source) !== own) {
    if (process.env.VELMORA_UNITY_WHY) console.error(`alone: ${source} reaches libraries through other units`);
    continue;
  }
  const area = (acrossFolders ? dirname(path).split('/')[0] : dirname(path).split('/').slice(0, 3).join('/')) + (byReach ? `|${own}` : '');
  // What its own and its headers' using-declarations bring, by name.
  const brings = new Map();
  const declaredAlike = new Set(declared);
  for (const found of [brought, ...[...reach.headers].map((header) => headerOf(header).brought)]) {
    for (const [name, declarations] of found) brings.set(name, [...(brings.get(name) ?? []), ...declarations]);
  }
  for (const header of reach.headers) for (const name of headerOf(header).declared) declaredAlike.add(name);
  units.push({ source, area, names, scopes, adl, brings, declared: declaredAlike, own: namespaces, namespaces: opened, called: calledNamesOf(code), headers: reach.headers, mentioned: mentionedNamesOf(code) });
}

// A name one unit declares for itself (internal, or brought by a
// using-declaration) must not appear in the other (with --by-lookup: where
// the other's lookups could find it): in one translation unit it could be
// what they find. So must such a name of a header the one reaches and the
// other does not, and the last name of a namespace only the one opens.
//
// With --by-lookup, a name declared in velmora::x
// (or in an anonymous namespace inside it) is found only from code in
// velmora::x or below it, through a name qualified with x (a using-directive
// in a function names x too), and, a function declared directly in velmora::x,
// by any call's argument-dependent lookup.
//
// A name both bring only by using-declarations of one entity (core::json::Json
// in both) means the same to both (with --by-lookup). The entity's first namespace is looked up
// as the compiler would: in the namespace the declaration is written in, then
// outwards; one the units never open is an outside library's (std, ::testing).
function entityOf({ context, target }) {
  if (target.startsWith('::')) return target.slice(2);
  const [first, ...rest] = target.split('::');
  for (const scope = context.split('::').filter(Boolean); scope.length; scope.pop()) {
    const ns = [...scope, first].join('::');
    if (knownNamespaces.has(ns)) return [ns, ...rest].join('::');
  }
  return target;
}
const entityMemo = new Map();
function broughtEntity(unit, name) {
  const key = `${unit.source}|${name}`;
  if (!entityMemo.has(key)) {
    const entities = new Set((unit.brings.get(name) ?? []).map(entityOf));
    entityMemo.set(key, entities.size === 1 && !unit.declared.has(name) ? [...entities][0] : null);
  }
  return entityMemo.get(key);
}
const sameEntity = (a, b, name) => broughtEntity(a, name) !== null && broughtEntity(a, name) === broughtEntity(b, name);

const lastOf = (ns) => ns.slice(ns.lastIndexOf(':') + 1);
const seenFrom = (b, ns) => ns === '' || b.own.has(ns) || b.mentioned.has(lastOf(ns));
const onlyInFirst = (a, b) => {
  const meets = (name, { scopes, adl }) => b.mentioned.has(name) && (!byLookup || (!sameEntity(a, b, name) &&
    ((adl.has(name) && b.called.has(name)) || [...scopes.get(name)].some((ns) => seenFrom(b, ns)))));
  for (const name of a.names) if (meets(name, a)) return true;
  for (const header of a.headers) {
    if (b.headers.has(header)) continue;
    for (const name of headerOf(header).names) if (meets(name, headerOf(header))) return true;
  }
  // A namespace only the one opens (velmora::recording::commands) would be
  // found first by the other's lookup of that name (commands::AppState) from
  // the namespace around it.
  for (const ns of a.namespaces) {
    if (!b.namespaces.has(ns) && b.mentioned.has(lastOf(ns)) && (!byLookup || seenFrom(b, ns.includes(':') ? ns.slice(0, ns.lastIndexOf('::')) : ''))) return true;
  }
  return false;
};
const clash = (a, b) => onlyInFirst(a, b) || onlyInFirst(b, a);

// Units of one folder share most of their headers: a batch stays in its area.
const groups = [];
for (const unit of units) {
  let group = groups.find((g) => g.area === unit.area && g.units.length < batchSize && !g.units.some((u) => clash(u, unit)));
  if (!group) {
    const folder = unit.area.split('|')[0].replaceAll('/', '_');
    group = { area: unit.area, name: `${folder}_${groups.filter((g) => g.area.split('|')[0] === unit.area.split('|')[0]).length}`, units: [] };
    groups.push(group);
  }
  group.units.push(unit);
}
for (const group of groups) {
  if (group.units.length < 2) continue;
  for (const unit of group.units) console.log(`${group.name} ${unit.source}`);
}
