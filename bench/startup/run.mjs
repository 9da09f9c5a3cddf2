#!/usr/bin/env node
// Start-up and idle memory of velunor-portal against a bare one-view Qt
// WebEngine program loading the same local page, measured in one run, side
// by side. Start-up is spawn to the page's `load` beacon reaching our server,
// so both programs are timed from outside in the same way. Memory is the PSS
// of the process and every descendant (the engine's helper processes) after
// a few idle seconds. Figures are printed, never asserted.
//
//   node bench/startup/run.mjs [--runs N] [--warmup N] [--idle-ms MS] [--fresh-home]
//
// Binaries come from VELUNOR_BIN_DIR (default build/bin).

import { execFileSync, spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { access, constants, mkdtemp, readFile, readdir, rm, mkdir } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { parseArgs } from 'node:util';

const repoRoot = resolve(new URL('../..', import.meta.url).pathname);
const binDir = resolve(process.env.VELUNOR_BIN_DIR ?? join(repoRoot, 'build', 'bin'));
const TARGETS = { startup: 1.15, memory: 1.3 };
const LOAD_TIMEOUT_MS = 60_000;
const EXIT_TIMEOUT_MS = 10_000;

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// A rejection after `ms` that can be called off, so no timer outlives its run.
function deadline(ms, makeError) {
  let timer;
  const expired = new Promise((_, fail) => { timer = setTimeout(() => fail(makeError()), ms); });
  expired.catch(() => {});
  return { expired, cancel: () => clearTimeout(timer) };
}

function options() {
  const { values } = parseArgs({
    options: {
      runs: { type: 'string', default: '10' },
      warmup: { type: 'string', default: '1' },
      'idle-ms': { type: 'string', default: '3000' },
      'fresh-home': { type: 'boolean', default: false },
    },
  });
  const whole = (name) => {
    const value = Number(values[name]);
    if (!Number.isInteger(value) || value < 0) throw new Error(`--${name} wants a whole number`);
    return value;
  };
  return { runs: Math.max(1, whole('runs')), warmup: whole('warmup'), idleMs: whole('idle-ms'),
           freshHome: values['fresh-home'] };
}

// A small portal-like page; its load handler reports back with the run's token.
const PAGE = `<!doctype html>
<html lang="nl"><head><meta charset="utf-8"><title>Dashboard</title>
<style>body{font-family:sans-serif;margin:2rem}nav a{margin-right:1rem}</style>
</head><body>
<h1>Dashboard</h1>
<nav><a href="/berichten">Berichten</a><a href="/agenda">Agenda</a></nav>
<p>Welkom terug.</p>
<script>
addEventListener('load', () => {
  fetch('/loaded' + location.search, { method: 'POST', keepalive: true });
});
</script>
</body></html>
`;

// Resolves a run's token to the moment its beacon arrived.
function startPageServer() {
  const waiting = new Map();
  const server = createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    if (url.pathname === '/loaded') {
      const arrivedAt = process.hrtime.bigint();
      waiting.get(url.searchParams.get('run'))?.(arrivedAt);
      response.writeHead(204).end();
    } else if (url.pathname === '/') {
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
      response.end(PAGE);
    } else {
      response.writeHead(404).end();
    }
  });
  return new Promise((ready) => {
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      ready({
        pageUrl: (token) => `http://127.0.0.1:${port}/?run=${token}`,
        beacon: (token) => new Promise((arrived) => waiting.set(token, (at) => {
          waiting.delete(token);
          arrived(at);
        })),
        close: () => new Promise((closed) => server.close(closed)),
      });
    });
  });
}

function startDisplay() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1200x24', '-nolisten', 'tcp'],
                     { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  return new Promise((ready, fail) => {
    let text = '';
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) ready({ display: `:${text.trim()}`, process: xvfb });
    });
    xvfb.once('error', fail);
    xvfb.once('exit', (code) => fail(new Error(`Xvfb exited with ${code}`)));
  });
}

const CLOCK_TICKS_PER_SECOND = (() => {
  try {
    return Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' })) || 100;
  } catch {
    return 100;
  }
})();

// Parent, CPU time used and start time of a process; the start time tells a
// process from a later one that reuses its id.
async function statOf(pid) {
  const stat = await readFile(`/proc/${pid}/stat`, 'utf8');
  // The command name may hold spaces and parentheses: fields follow the last ')'.
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  const cpuTicks = Number(fields[11]) + Number(fields[12]);
  return { parent: Number(fields[1]), cpuMs: (cpuTicks * 1000) / CLOCK_TICKS_PER_SECOND,
           startTime: fields[19] };
}

async function processTree(rootPid) {
  const children = new Map();
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = await statOf(entry).catch(() => undefined);
    if (stat === undefined) continue;
    if (!children.has(stat.parent)) children.set(stat.parent, []);
    children.get(stat.parent).push({ pid: Number(entry), ...stat });
  }
  const tree = [];
  const pending = [{ pid: rootPid, cpuMs: (await statOf(rootPid)).cpuMs }];
  while (pending.length > 0) {
    const member = pending.pop();
    tree.push(member);
    pending.push(...(children.get(member.pid) ?? []));
  }
  return tree;
}

// PSS shares pages between the engine's processes fairly, so it sums; RSS
// counts shared pages once per process and is only the fallback.
async function memoryKiB(pid) {
  const rollup = await readFile(`/proc/${pid}/smaps_rollup`, 'utf8').catch(() => '');
  const pss = /^Pss:\s+(\d+) kB/m.exec(rollup);
  if (pss) return { kib: Number(pss[1]), kind: 'PSS' };
  const status = await readFile(`/proc/${pid}/status`, 'utf8').catch(() => '');
  const rss = /^VmRSS:\s+(\d+) kB/m.exec(status);
  return { kib: rss ? Number(rss[1]) : 0, kind: 'RSS' };
}

async function treeMemory(tree) {
  const parts = await Promise.all(tree.map((member) => memoryKiB(member.pid)));
  return {
    mib: parts.reduce((sum, part) => sum + part.kib, 0) / 1024,
    kinds: new Set(parts.map((part) => part.kind)),
  };
}

async function stopTree(child, helpers) {
  const exited = child.exitCode !== null || child.signalCode !== null
    ? Promise.resolve()
    : new Promise((done) => child.once('exit', done));
  child.kill('SIGTERM');
  const grace = deadline(EXIT_TIMEOUT_MS, () => new Error('no exit'));
  const inTime = await Promise.race([exited.then(() => true), grace.expired.catch(() => false)]);
  grace.cancel();
  if (!inTime) child.kill('SIGKILL');
  await exited;
  // Helpers normally leave with their parent; any that linger are ours to end.
  for (const { pid, startTime } of helpers) {
    const stat = await statOf(pid).catch(() => undefined);
    if (stat?.startTime === startTime) process.kill(pid, 'SIGKILL');
  }
}

const programs = {
  app: {
    name: 'velunor-portal',
    command: (url) => ({ file: join(binDir, 'velunor-portal'), args: [], env: { VELUNOR_PORTAL_URL: url } }),
  },
  bare: {
    name: 'bare_webview',
    command: (url) => ({ file: join(binDir, 'bare_webview'), args: [url], env: {} }),
  },
};

let runCounter = 0;

async function makeHome() {
  const home = await mkdtemp(join(tmpdir(), 'velunor-bench-'));
  await Promise.all(['config', 'data', 'runtime'].map((folder) =>
    mkdir(join(home, folder), { mode: 0o700 })));
  return home;
}

// `keptHome`: the program's home from its earlier runs, as on a user's
// everyday start; without it a fresh home, as on the very first start.
async function measureOnce(program, server, display, idleMs, keptHome) {
  const token = `${program.name}-${++runCounter}`;
  const home = keptHome ?? await makeHome();
  const { file, args, env } = program.command(server.pageUrl(token));
  const beacon = server.beacon(token);
  let stderr = '';
  const startedAt = process.hrtime.bigint();
  const child = spawn(file, args, {
    env: {
      ...process.env,
      DISPLAY: display,
      HOME: home,
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_DATA_HOME: join(home, 'data'),
      XDG_RUNTIME_DIR: join(home, 'runtime'),
      // Chromium refuses to start as root with its sandbox on; the bench
      // often runs as root in containers. Both programs get the same setting.
      ...(process.getuid?.() === 0 ? { QTWEBENGINE_DISABLE_SANDBOX: '1' } : {}),
      ...env,
    },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  let exitedEarly;
  const failure = new Promise((_, fail) => {
    child.once('error', fail);
    child.once('exit', (code, signal) => {
      exitedEarly = new Error(`${program.name} exited (${code ?? signal}) before it was measured:\n${stderr}`);
      fail(exitedEarly);
    });
  });
  failure.catch(() => {});  // reported through the race or runningTree
  // The tree is read while the program runs; a program that left is a failed run.
  const runningTree = async () => {
    const tree = await processTree(child.pid).catch(() => undefined);
    if (exitedEarly || !tree) throw exitedEarly ?? new Error(`${program.name} vanished:\n${stderr}`);
    return tree;
  };
  const timeout = deadline(LOAD_TIMEOUT_MS, () =>
    new Error(`${program.name}: no load beacon within ${LOAD_TIMEOUT_MS} ms:\n${stderr}`));
  let tree = [];
  try {
    const loadedAt = await Promise.race([beacon, failure, timeout.expired]);
    // CPU time spent by the whole tree up to the load: less swayed than the
    // wall clock by whatever else the machine is doing.
    const cpuMs = (await runningTree()).reduce((sum, member) => sum + member.cpuMs, 0);
    await sleep(idleMs);
    tree = await runningTree();
    const memory = await treeMemory(tree);
    return { startupMs: Number(loadedAt - startedAt) / 1e6, cpuMs, memoryMib: memory.mib,
             kinds: memory.kinds, processes: tree.length };
  } finally {
    timeout.cancel();
    await stopTree(child, tree.slice(1));
    if (!keptHome) await rm(home, { recursive: true, force: true });
  }
}

function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  const rank = Math.ceil(q * sorted.length) - 1;
  return sorted[Math.min(sorted.length - 1, Math.max(0, rank))];
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

function summarise(samples) {
  const startups = samples.map((sample) => sample.startupMs);
  const memories = samples.map((sample) => sample.memoryMib);
  return {
    startupMedian: median(startups),
    startupP90: quantile(startups, 0.9),
    cpuMedian: median(samples.map((sample) => sample.cpuMs)),
    memoryMedian: median(memories),
    kinds: [...new Set(samples.flatMap((sample) => [...sample.kinds]))].join('+'),
    processes: median(samples.map((sample) => sample.processes)),
  };
}

function printTable(results, runs, warmup, idleMs) {
  const app = summarise(results.app);
  const bare = summarise(results.bare);
  const row = (cells) => cells.map((cell, i) => (i === 0 ? cell.padEnd(16) : cell.padStart(15))).join('');
  console.log(`\nstart-up (spawn to page load) and memory after ${idleMs} ms idle; ` +
              `${runs} runs each, alternating, after ${warmup} warm-up`);
  console.log(row(['', 'start-up med', 'start-up p90', 'CPU to load', 'memory med', 'processes']));
  for (const [name, figures] of [['velunor-portal', app], ['bare_webview', bare]]) {
    console.log(row([name, `${figures.startupMedian.toFixed(0)} ms`, `${figures.startupP90.toFixed(0)} ms`,
                     `${figures.cpuMedian.toFixed(0)} ms`, `${figures.memoryMedian.toFixed(1)} MiB`,
                     String(figures.processes)]));
  }
  const ratio = (a, b) => (a / b).toFixed(2);
  console.log(row(['app / bare', `${ratio(app.startupMedian, bare.startupMedian)}×`,
                   `${ratio(app.startupP90, bare.startupP90)}×`, `${ratio(app.cpuMedian, bare.cpuMedian)}×`,
                   `${ratio(app.memoryMedian, bare.memoryMedian)}×`, '']));
  console.log(row(['target', `≤ ${TARGETS.startup}×`, '', '', `≤ ${TARGETS.memory}×`, '']));
  console.log(`memory is the sum over each process tree (${app.kinds} for the app, ${bare.kinds} for bare)`);
}

async function main() {
  const { runs, warmup, idleMs, freshHome } = options();
  for (const program of Object.values(programs)) {
    const { file } = program.command('');
    await access(file, constants.X_OK).catch(() => {
      throw new Error(`${file} is missing: build ${program.name} first, or set VELUNOR_BIN_DIR`);
    });
  }
  const server = await startPageServer();
  const xvfb = await startDisplay();
  const results = { app: [], bare: [] };
  const homes = freshHome ? {} : { app: await makeHome(), bare: await makeHome() };
  process.stderr.write(freshHome ? 'a fresh home each run (first starts)\n'
                                 : 'one home per program, kept across runs (everyday starts)\n');
  try {
    for (let round = 0; round < warmup + runs; round++) {
      // Alternate which goes first too, so neither always follows the other.
      const order = round % 2 === 0 ? ['app', 'bare'] : ['bare', 'app'];
      for (const key of order) {
        const sample = await measureOnce(programs[key], server, xvfb.display, idleMs, homes[key]);
        const counted = round >= warmup;
        if (counted) results[key].push(sample);
        const label = counted ? `run ${round - warmup + 1}` : `warm-up ${round + 1}`;
        process.stderr.write(`${label} ${programs[key].name}: ${sample.startupMs.toFixed(0)} ms, ` +
                             `${sample.cpuMs.toFixed(0)} ms CPU, ${sample.memoryMib.toFixed(1)} MiB\n`);
      }
    }
  } finally {
    xvfb.process.kill('SIGTERM');
    await server.close();
    await Promise.all(Object.values(homes).map((home) => rm(home, { recursive: true, force: true })));
  }
  printTable(results, runs, warmup, idleMs);
}

main().catch((error) => {
  console.error(error.message ?? error);
  process.exit(1);
});
