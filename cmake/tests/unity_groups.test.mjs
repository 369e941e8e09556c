// The batching rules of unity_groups.mjs on small sources: which units may
// share a translation unit and which must not.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const script = join(dirname(fileURLToPath(import.meta.url)), '..', 'unity_groups.mjs');

// Writes the files (path -> text) below a fresh folder and answers, for each
// .cpp, the group it landed in (undefined: compiled alone).
function groupsOf(files, batchSize = 8, flags = []) {
  const top = mkdtempSync(join(tmpdir(), 'unity-groups-'));
  try {
    for (const [path, text] of Object.entries(files)) {
      mkdirSync(dirname(join(top, path)), { recursive: true });
      writeFileSync(join(top, path), text);
    }
    const sources = Object.keys(files).filter((p) => p.endsWith('.cpp')).map((p) => join(top, p));
    const out = execFileSync('node', [script, ...flags, String(batchSize), top, top, join(top, 'lib'), '--', ...sources], { encoding: 'utf8' });
    const groups = {};
    for (const line of out.trim().split('\n').filter(Boolean)) {
      const [group, source] = line.split(' ');
      groups[source.slice(top.length + 1)] = group;
    }
    return groups;
  } finally {
    rmSync(top, { recursive: true, force: true });
  }
}

const helper = (ns, name, type) => `namespace ${ns} {\nnamespace {\nint ${name}(${type} v) { return 0; }\n}  // namespace\n}\n`;
const caller = (ns, name) => `namespace ${ns} {\nint use() { return ${name}(1); }\n}\n`;

test('units with unrelated internal names share a batch', () => {
  const groups = groupsOf({
    'lib/a/one.cpp': helper('x', 'parse_one', 'int'),
    'lib/a/two.cpp': helper('x', 'parse_two', 'long'),
    'lib/a/three.cpp': 'namespace x {\nstatic int count = 3;\nstruct Local {};\n}\n',
  });
  assert.equal(Object.keys(groups).length, 3);
  assert.equal(new Set(Object.values(groups)).size, 1);
});

test('a name one unit keeps internal never meets a unit that declares or mentions it', () => {
  const cases = [
    ['two helpers of one name (a silent overload)', helper('x', 'failed', 'int'), helper('x', 'failed', 'const char*')],
    ['a helper and a call of another function of that name', helper('x', 'describe', 'int'), caller('x', 'describe')],
    ['a static function and a type named alike', 'namespace x {\nstatic int Options() { return 1; }\n}\n', 'namespace x {\nstruct Options {};\n}\n'],
    ['a using-declaration and a use of the name', 'namespace y { struct Control {}; }\nnamespace x {\nusing y::Control;\n}\n', 'namespace x {\nint Control = 0;\n}\n'],
    ['an internal constant and a use of it', 'namespace {\nconstexpr int kEntries = 4;\n}\n', 'int f() { return kEntries; }\n'],
    ['a nested namespace and a use of an outer one of that name',
     'namespace v::recording::commands { int copy(); }\n',
     'namespace v::commands { struct AppState {}; }\nnamespace v::recording::windows { commands::AppState* state; }\n'],
  ];
  for (const [name, first, second] of cases) {
    const groups = groupsOf({ 'lib/a/first.cpp': first, 'lib/a/second.cpp': second, 'lib/a/third.cpp': 'int third() { return 3; }\n' });
    assert.notEqual(groups['lib/a/first.cpp'], groups['lib/a/second.cpp'], name);
  }
});

// Where a name is declared decides which units' lookups could find it.
test('by lookup, an internal name meets only the units whose lookups could find it', () => {
  const json = 'namespace v::core { struct Json; }\n';
  const cases = [
    // [name, first, second, together]
    ['an anonymous-namespace helper and a use of that name in another namespace',
     helper('v::x', 'describe', 'int'), caller('v::y', 'describe'), true],
    ['... and in a namespace inside its own', helper('v::x', 'describe', 'int'), caller('v::x::inner', 'describe'), false],
    ['... and in the namespace around its own, qualified by its namespace',
     helper('v::x', 'describe', 'int'), 'namespace v {\nint use() { return x::describe(1); }\n}\n', false],
    ['a static function directly in a namespace and a call elsewhere (argument-dependent lookup)',
     'namespace v::x {\nstruct T {};\nstatic int describe(T) { return 0; }\n}\n', caller('v::y', 'describe'), false],
    ['a static constant directly in a namespace and a use elsewhere',
     'namespace v::x {\nstatic const int limit = 1;\n}\n', 'namespace v::y {\nint use() { return limit; }\n}\n', true],
    ['one entity brought by a using-declaration into both',
     `${json}namespace v::x {\nnamespace {\nusing core::Json;\n}\nJson a();\n}\n`,
     `${json}namespace v::x {\nusing v::core::Json;\nJson b();\n}\n`, true],
    ['one spelling that names two entities (x::core is not v::core)',
     `${json}namespace v::x::core { struct Json; }\nnamespace v::x {\nnamespace {\nusing core::Json;\n}\nJson a();\n}\n`,
     `${json}namespace v::x::core { struct Json; }\nnamespace v::x {\nusing v::core::Json;\nJson b();\n}\n`, false],
    ['a nested namespace and a use of an outside one of that name from elsewhere',
     'namespace v::capture::testing { int fake(); }\n', 'namespace v::recording {\nint use() { return testing::value(); }\n}\n', true],
    ['... and from a namespace beside it',
     'namespace v::capture::testing { int fake(); }\n', 'namespace v::capture::session {\nint use() { return testing::value(); }\n}\n', false],
  ];
  for (const [name, first, second, together] of cases) {
    const files = { 'lib/a/first.cpp': first, 'lib/a/second.cpp': second, 'lib/a/third.cpp': 'int third() { return 3; }\n' };
    const groups = groupsOf(files, 8, ['--by-lookup']);
    assert.equal(groups['lib/a/first.cpp'] === groups['lib/a/second.cpp'], together, name);
    // Without --by-lookup every mention keeps them apart.
    const strict = groupsOf(files);
    assert.equal(strict['lib/a/first.cpp'] === strict['lib/a/second.cpp'], false, `${name}, without --by-lookup`);
  }
});

test('test cases share a batch unless they define the same case or fixture', () => {
  const unit = (suite, name, fixture = '') => `#include <gtest/gtest.h>\nnamespace v::x {\nnamespace {\n${fixture}TEST(${suite}, ${name}) { EXPECT_TRUE(true); }\n}  // namespace\n}\n`;
  const cases = [
    // [name, first, second, together]
    ['two cases (TEST is no name of theirs)', unit('Parser', 'ReadsNumbers'), unit('Writer', 'WritesNumbers'), true],
    ['one case defined twice', unit('Parser', 'ReadsNumbers'), unit('Parser', 'ReadsNumbers'), false],
    ['two fixtures of one name', unit('Parser', 'ReadsNumbers', 'struct Fixture {};\n'), unit('Writer', 'WritesNumbers', 'struct Fixture {};\n'), false],
  ];
  for (const [name, first, second, together] of cases) {
    const groups = groupsOf({ 'lib/a/first_test.cpp': first, 'lib/a/second_test.cpp': second, 'lib/a/third.cpp': 'int third() { return 3; }\n' });
    assert.equal(groups['lib/a/first_test.cpp'] === groups['lib/a/second_test.cpp'], together, name);
  }
});

test('a using-directive of a standard literal namespace keeps nothing alone', () => {
  const groups = groupsOf({
    'lib/a/waits.cpp': '#include <chrono>\nnamespace v {\nnamespace {\nusing namespace std::chrono_literals;\n}\nauto wait() { return 5ms; }\n}\n',
    'lib/a/matchers.cpp': 'namespace v {\nnamespace {\nusing namespace testing;\n}\n}\n',
    'lib/a/plain.cpp': 'int plain() { return 1; }\n',
  });
  assert.equal(groups['lib/a/waits.cpp'], groups['lib/a/plain.cpp']);
  assert.notEqual(groups['lib/a/waits.cpp'], undefined);
  assert.equal(groups['lib/a/matchers.cpp'], undefined);
});

test('a name a header keeps internal stays out of units that do not include the header', () => {
  const groups = groupsOf({
    'lib/a/helpers.h': '#pragma once\nnamespace core { using Json = int; }\nnamespace x {\nusing core::Json;\n}\n',
    'lib/a/reader.cpp': '#include "a/helpers.h"\nnamespace x { Json read() { return 0; } }\n',
    'lib/a/writer.cpp': '#include "a/helpers.h"\nnamespace x { Json write() { return 1; } }\n',
    'lib/a/other.cpp': 'namespace x { struct Json {}; }\n',
  });
  assert.equal(groups['lib/a/reader.cpp'], groups['lib/a/writer.cpp']);
  assert.notEqual(groups['lib/a/other.cpp'], groups['lib/a/reader.cpp']);
});

test('units that would change later units stay alone', () => {
  const groups = groupsOf({
    'lib/a/x11_headers.h': '#pragma once\n#include <X11/Xlib.h>\n',
    'lib/a/window.cpp': '#include "a/x11_headers.h"\nint window() { return None; }\n',
    'lib/a/gdk.cpp': '#include <gdk/gdkx.h>\nint gdk() { return 0; }\n',
    'lib/a/macro.cpp': '#define TABLE "t"\nconst char* table() { return TABLE; }\n',
    'lib/a/undone.cpp': '#define CALLS(X) X\n#undef CALLS\nint undone() { return 0; }\n',
    'lib/a/directive.cpp': 'namespace y { int z; }\nusing namespace y;\nint directive() { return z; }\n',
    'lib/a/plain.cpp': 'int plain() { return 1; }\n',
  });
  for (const alone of ['window', 'gdk', 'macro', 'directive']) assert.equal(groups[`lib/a/${alone}.cpp`], undefined, alone);
  assert.equal(groups['lib/a/undone.cpp'], groups['lib/a/plain.cpp']);
  assert.notEqual(groups['lib/a/plain.cpp'], undefined);
});

test('a batch holds at most the batch size and stays in its folder', () => {
  const files = {};
  for (let i = 0; i < 5; i += 1) files[`lib/a/u${i}.cpp`] = `int a${i}() { return ${i}; }\n`;
  files['lib/b/u0.cpp'] = 'int b0() { return 0; }\n';
  files['lib/b/u1.cpp'] = 'int b1() { return 1; }\n';
  const groups = groupsOf(files, 2);
  const sizes = {};
  for (const group of Object.values(groups)) sizes[group] = (sizes[group] ?? 0) + 1;
  assert.ok(Object.values(sizes).every((n) => n <= 2), JSON.stringify(sizes));
  assert.equal(groups['lib/b/u0.cpp'], groups['lib/b/u1.cpp']);
  assert.ok(!Object.entries(groups).some(([p, g]) => p.startsWith('lib/a/') && g === groups['lib/b/u0.cpp']));
  assert.equal(groups['lib/a/u4.cpp'], undefined, 'the fifth unit of a folder with batches of two is left alone');
  const across = groupsOf(files, 8, ['--across-folders']);
  assert.equal(new Set(Object.values(across)).size, 1, '--across-folders: one batch for both folders');
  assert.equal(Object.keys(across).length, 7);
});

// With --by-reach a batch is one archive member that a program links whole
// when it needs any of its units: a unit that needs none of a library must
// never share a batch with one that brings it, however it comes to. A unit
// that brings libraries through other units (by calling what they define)
// stays alone; the others share batches by the libraries they include.
test('by reach, units share a batch only when they bring the same outside libraries, and only by their own includes', () => {
  const files = {
    'lib/a/main_loop.h': '#pragma once\nvoid run_gtk_loop();\nvoid run_glib_loop();\n',
    'lib/a/gtk_loop.cpp': '#include "a/main_loop.h"\n#include <gtk/gtk.h>\nvoid run_gtk_loop() { gtk_main(); }\n',
    'lib/a/glib_loop.cpp': '#include "a/main_loop.h"\n#include <glib.h>\n#include <unistd.h>\nvoid run_glib_loop() {}\n',
    'lib/a/window.h': '#pragma once\nstruct Window { void show(); };\n',
    'lib/a/window.cpp': '#include "a/window.h"\n#include <gtk/gtk.h>\nvoid Window::show() {}\n',
    'lib/a/shows_window.cpp': '#include "a/window.h"\nvoid shows() { Window w; w.show(); }\n',
    'lib/a/calls_glib_loop.cpp': '#include "a/main_loop.h"\n#include <vector>\nvoid some() { run_glib_loop(); }\n',
    'lib/a/includes_only.cpp': '#include "a/main_loop.h"\n#include <string>\nint other() { return 3; }\n',
    'lib/a/renderer.h': '#pragma once\nstruct Renderer { void draw(); void frame(); };\n',
    'lib/a/renderer.cpp': '#include "a/renderer.h"\nvoid Renderer::frame() { draw(); }\n',
    'lib/a/cairo_renderer.cpp': '#include "a/renderer.h"\n#include <cairo.h>\nvoid Renderer::draw() {}\n',
    'lib/a/plain.cpp': '#include <vector>\nint plain() { return 1; }\n',
    'lib/a/plain_too.cpp': '#include <sys/stat.h>\n#include <nlohmann/json.hpp>\nint plain_too() { return 2; }\n',
  };
  const byReach = groupsOf(files, 8, ['--by-reach']);
  const cases = [
    // [first, second, together]
    ['plain', 'plain_too', true], // standard, POSIX and header-only libraries bring nothing
    ['plain', 'includes_only', true], // a header whose other implementer needs GTK, nothing called
    ['plain', 'gtk_loop', false], // its own include
    ['gtk_loop', 'window', true], // both include GTK themselves
    ['gtk_loop', 'glib_loop', false],
  ];
  for (const [first, second, together] of cases) {
    const a = byReach[`lib/a/${first}.cpp`];
    const b = byReach[`lib/a/${second}.cpp`];
    assert.equal(a !== undefined && a === b, together, `${first} and ${second}`);
  }
  // Through the unit defining a member it calls, a function it calls, or
  // another member of its own class.
  for (const alone of ['shows_window', 'calls_glib_loop', 'renderer']) assert.equal(byReach[`lib/a/${alone}.cpp`], undefined, alone);
  const plainly = groupsOf(files);
  assert.equal(plainly['lib/a/plain.cpp'], plainly['lib/a/gtk_loop.cpp'], 'without --by-reach, libraries do not part units');
});
