// Turns the built web interface (a Vite output folder) into the C++ asset table
// that velmora serves: every file as one brotli stream (window 22 bits), and the
// SHA-256 of every script, which the document's policy lists so that exactly
// the bundle's own scripts run.
//
//   node embed_web_bundle.mjs <dist folder> <output .cpp>

import { createHash } from 'node:crypto';
import { readdirSync, readFileSync, writeFileSync, renameSync } from 'node:fs';
import { join, relative, sep } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';

const [dist, output] = process.argv.slice(2);
if (!dist || !output) {
  console.error('usage: embed_web_bundle.mjs <dist folder> <output .cpp>');
  process.exit(2);
}

function filesBelow(folder) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return filesBelow(path);
    return entry.isFile() ? [path] : [];
  });
}

// Byte-wise order, as the C++ lookup compares string_views.
const byBytes = (a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b));

const assets = filesBelow(dist)
  .map((file) => ({ file, path: '/' + relative(dist, file).split(sep).join('/') }))
  .sort((a, b) => byBytes(a.path, b.path));
if (!assets.some((asset) => asset.path === '/index.html')) {
  console.error(`embed_web_bundle: ${dist} holds no index.html`);
  process.exit(1);
}

const cString = (text) => JSON.stringify(text); // paths are plain ASCII from the bundler
const lines = [
  '// Generated from the built web interface; do not edit.',
  '#include "startup/context/web_bundle.h"',
  '',
  'namespace velmora::startup::context {',
  'namespace {',
  '',
];
const scriptHashes = [];
assets.forEach((asset, index) => {
  const content = readFileSync(asset.file);
  const compressed = brotliCompressSync(content, {
    params: {
      [constants.BROTLI_PARAM_QUALITY]: constants.BROTLI_MAX_QUALITY,
      [constants.BROTLI_PARAM_LGWIN]: 22,
      [constants.BROTLI_PARAM_SIZE_HINT]: content.length,
    },
  });
  asset.symbol = `kAsset${index}`;
  if (asset.path.endsWith('.js')) {
    scriptHashes.push(`'sha256-${createHash('sha256').update(content).digest('base64')}'`);
  }
  const bytes = [];
  for (let i = 0; i < compressed.length; i += 24) {
    bytes.push('    ' + Array.from(compressed.subarray(i, i + 24), (b) => `${b},`).join(''));
  }
  lines.push(`// ${asset.path}: ${content.length} bytes`);
  lines.push(`constexpr std::uint8_t ${asset.symbol}[] = {`, ...bytes, '};', '');
});
lines.push('constexpr WebAssetEntry kAssets[] = {');
for (const asset of assets) lines.push(`    {${cString(asset.path)}, ${asset.symbol}},`);
lines.push('};', '');
lines.push('constexpr PolicyHash kScriptHashes[] = {');
for (const hash of scriptHashes) lines.push(`    {PolicyHashKind::script, ${cString(hash)}},`);
lines.push('};', '');
// The document carries no inline script or style, so its own list is empty.
lines.push('constexpr DocumentHashes kDocumentHashes[] = {', '    {"/index.html", {}},', '};', '');
lines.push('}  // namespace', '');
lines.push('WebAssetBundle embedded_web_bundle() { return {kAssets, kScriptHashes, kDocumentHashes}; }', '');
lines.push('}  // namespace velmora::startup::context', '');

// Written beside the target and renamed, so an interrupted build never leaves a
// half table that a later build would take as up to date.
const temporary = `${output}.tmp`;
writeFileSync(temporary, lines.join('\n'));
renameSync(temporary, output);
