// Prints url_bench's rates beside Node's URL on the same inputs.
// Usage: node bench/url/compare.mjs [path/to/url_bench] [--rounds N]
//        (default: $VELUNOR_BIN_DIR/url_bench, else build/bin/url_bench; 5 rounds)
//
// Each round measures Node and then runs url_bench once, so both sides share
// whatever else the machine is doing at the time; the figures printed are
// the medians over the rounds, and each ratio is the median of the rounds'
// ratios.

import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, '..', '..');
const args = process.argv.slice(2);
const roundsAt = args.indexOf('--rounds');
const rounds = roundsAt >= 0 ? Number(args.splice(roundsAt, 2)[1]) : 5;
if (!Number.isInteger(rounds) || rounds < 1) {
  console.error('--rounds needs a whole number of at least 1');
  process.exit(2);
}
const bench = args[0] ??
  path.join(process.env.VELUNOR_BIN_DIR ?? path.join(repoRoot, 'build', 'bin'), 'url_bench');
const inputs = readFileSync(path.join(here, 'inputs.txt'), 'utf8').split('\n').filter(Boolean);

const PORTAL_HOSTNAME = new URL('https://portaal.velunor.nl/dashboard/').hostname;
const ALLOWED_HOSTS = ['portaal.velunor.nl', 'portaal.velunor.be', 'localhost', '127.0.0.1'];

// Node's side of each figure: parse and read href, and parse and run the
// same host check the navigation hook runs.
const nodeWork = {
  href: (input) => new URL(input).href.length,
  allowed: (input) => {
    const url = new URL(input);
    const web = url.protocol === 'http:' || url.protocol === 'https:';
    return web && (url.hostname === PORTAL_HOSTNAME || ALLOWED_HOSTS.includes(url.hostname))
      ? 1 : 0;
  },
};

function nodeRate(work) {
  let sink = 0;
  const run = (count) => {
    for (let r = 0; r < count; r += 1) {
      for (const input of inputs) sink += work(input);
    }
  };
  run(20000);  // warm up the JIT
  const count = 100000;
  const start = process.hrtime.bigint();
  run(count);
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  if (sink < 0) throw new Error('unreachable');
  return (count * inputs.length) / seconds;
}

function oursRates() {
  const result = spawnSync(bench, ['--benchmark_format=json', '--benchmark_min_time=0.5'],
    { encoding: 'utf8' });
  if (result.status !== 0) {
    console.error(`cannot run ${bench}: ${result.error ?? result.stderr}`);
    process.exit(1);
  }
  return Object.fromEntries(JSON.parse(result.stdout).benchmarks
    .map((entry) => [entry.name, entry.items_per_second]));
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// Each of ours beside the Node figures it is measured against.
const PAIRS = [
  ['BM_ParsePortalAddresses', ['href']],
  ['BM_ParseAndReadHref', ['href']],
  ['BM_IsAllowedUrl', ['href', 'allowed']],
];
const NODE_LABELS = { href: 'new URL(s).href', allowed: 'new URL(s) + host check' };
const samples = { node: { href: [], allowed: [] }, ours: {}, ratios: {} };
for (let round = 0; round < rounds; round += 1) {
  const node = { href: nodeRate(nodeWork.href), allowed: nodeRate(nodeWork.allowed) };
  const ours = oursRates();
  for (const key of Object.keys(node)) samples.node[key].push(node[key]);
  for (const [name, nodeKeys] of PAIRS) {
    if (ours[name] === undefined) continue;
    (samples.ours[name] ??= []).push(ours[name]);
    for (const key of nodeKeys) (samples.ratios[`${name} ${key}`] ??= []).push(ours[name] / node[key]);
  }
}

const format = (rate) => `${(rate / 1e6).toFixed(2)} M/s`;
console.log(`inputs: ${inputs.length} typical portal addresses; ` +
  `medians of ${rounds} alternating round(s)`);
for (const key of Object.keys(NODE_LABELS)) {
  console.log(`${`Node ${process.version} ${NODE_LABELS[key]}`.padEnd(38)}: ` +
    format(median(samples.node[key])));
}
for (const [name, nodeKeys] of PAIRS) {
  if (!samples.ours[name]) continue;
  const ratios = nodeKeys.map((key) =>
    `${median(samples.ratios[`${name} ${key}`]).toFixed(2)}x Node's ${NODE_LABELS[key]}`);
  console.log(`${name.padEnd(38)}: ${format(median(samples.ours[name]))}  (${ratios.join(', ')})`);
}
