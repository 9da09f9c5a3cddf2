// Prints url_bench's parse rate beside Node's URL on the same inputs.
// Usage: node bench/url/compare.mjs [path/to/url_bench]
//        (default: $VELUNOR_BIN_DIR/url_bench, else build/bin/url_bench)

import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, '..', '..');
const bench = process.argv[2] ??
  path.join(process.env.VELUNOR_BIN_DIR ?? path.join(repoRoot, 'build', 'bin'), 'url_bench');
const inputs = readFileSync(path.join(here, 'inputs.txt'), 'utf8').split('\n').filter(Boolean);

function nodeRate() {
  let sink = 0;
  const run = (rounds) => {
    for (let r = 0; r < rounds; r += 1) {
      for (const input of inputs) sink += new URL(input).href.length;
    }
  };
  run(20000);  // warm up the JIT
  const rounds = 200000;
  const start = process.hrtime.bigint();
  run(rounds);
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  if (sink === 0) throw new Error('unreachable');
  return (rounds * inputs.length) / seconds;
}

const result = spawnSync(bench, ['--benchmark_format=json', '--benchmark_min_time=1'],
  { encoding: 'utf8' });
if (result.status !== 0) {
  console.error(`cannot run ${bench}: ${result.error ?? result.stderr}`);
  process.exit(1);
}
const ours = JSON.parse(result.stdout).benchmarks;
const node = nodeRate();
const format = (rate) => `${(rate / 1e6).toFixed(2)} M/s`;
console.log(`inputs: ${inputs.length} typical portal addresses`);
console.log(`Node ${process.version} new URL(...).href : ${format(node)}`);
for (const entry of ours) {
  const rate = entry.items_per_second;
  console.log(`${entry.name.padEnd(36)}: ${format(rate)}  (${(rate / node).toFixed(2)}x Node)`);
}
