#!/usr/bin/env node
// Start-up and idle memory of velunor-portal beside what it is measured
// against, in one alternating run, each with a kept profile (everyday
// starts) and a fresh one (first starts):
//   - bare_two_views: a bare program with the application's two views, a
//     local bar page above the page: the floor of this design (composed as
//     the application composes here, and once more through OpenGL, the
//     engine's default);
//   - bare_webview: a bare one-view program;
//   - Chromium's app mode on the same page, the window a user could pick
//     instead.
// Start-up is spawn to the page's `load` beacon reaching our server, so every
// program is timed from outside in the same way. Memory is the PSS of the
// process and every descendant after a few idle seconds. The screen is read
// off the X server: when the page's first lines show on screen (what the user
// waits for; a load event can come before its frame is drawn), and, for the
// programs with a title bar, the first time the window's top strip shows a
// drawing, once with the local page and once with a portal that answers
// late. Figures are printed, never asserted.
//
//   node bench/startup/run.mjs [--runs N] [--warmup N] [--idle-ms MS] [--slow-ms MS]
//
// Binaries come from VELUNOR_BIN_DIR (default build/bin); Chromium from
// CHROMIUM (default /usr/bin/chromium), left out when it is not installed.

import { execFileSync, spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { access, constants, mkdtemp, readFile, readdir, rm, mkdir } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { wholeNumberOptions } from '../options.mjs';

const repoRoot = resolve(new URL('../..', import.meta.url).pathname);
const binDir = resolve(process.env.VELUNOR_BIN_DIR ?? join(repoRoot, 'build', 'bin'));
const chromium = process.env.CHROMIUM ?? '/usr/bin/chromium';
const barPage = join(repoRoot, 'src', 'shell', 'titlebar', 'index.html');
// Height of the strip along the window's top that holds the title bar.
const BAR_STRIP = 30;
const LOAD_TIMEOUT_MS = 60_000;
const EXIT_TIMEOUT_MS = 10_000;
// After the load beacon, how long the page may take to show on screen.
const SCREEN_TIMEOUT_MS = 10_000;

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// A rejection after `ms` that can be called off, so no timer outlives its run.
function deadline(ms, makeError) {
  let timer;
  const expired = new Promise((_, fail) => { timer = setTimeout(() => fail(makeError()), ms); });
  expired.catch(() => {});
  return { expired, cancel: () => clearTimeout(timer) };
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
function startPageServer(slowMs) {
  const waiting = new Map();
  const server = createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    if (url.pathname === '/loaded') {
      const arrivedAt = process.hrtime.bigint();
      waiting.get(url.searchParams.get('run'))?.(arrivedAt);
      response.writeHead(204).end();
    } else if (url.pathname === '/') {
      // A portal over a slow network: the page comes after a while.
      const delay = url.searchParams.has('slow') ? slowMs : 0;
      setTimeout(() => {
        response.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
        response.end(PAGE);
      }, delay);
    } else {
      response.writeHead(404).end();
    }
  });
  return new Promise((ready) => {
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      ready({
        pageUrl: (token, slow) => `http://127.0.0.1:${port}/?run=${token}${slow ? '&slow' : ''}`,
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
    file: join(binDir, 'velunor-portal'),
    hasBar: true,
    command: (url) => ({ args: [], env: { VELUNOR_PORTAL_URL: url } }),
  },
  floor: {
    name: 'bare_two_views',
    file: join(binDir, 'bare_two_views'),
    hasBar: true,
    command: (url) => ({ args: [barPage, url], env: {} }),
  },
  // The floor as the engine composes by default, through OpenGL: on a
  // machine without a GPU this shows what composing in software saves.
  floorOpenGl: {
    name: 'bare_two_views, OpenGL',
    file: join(binDir, 'bare_two_views'),
    hasBar: true,
    command: (url) => ({ args: [barPage, url], env: { QSG_RHI_BACKEND: 'opengl' } }),
  },
  bare: {
    name: 'bare_webview',
    file: join(binDir, 'bare_webview'),
    command: (url) => ({ args: [url], env: {} }),
  },
  chromium: {
    name: 'chromium --app',
    file: chromium,
    command: (url, home) => ({
      args: [`--app=${url}`, `--user-data-dir=${join(home, 'chromium')}`, '--no-first-run',
             '--no-default-browser-check', '--window-size=1440,900',
             // Chromium, like the engine, refuses its sandbox as root.
             ...(process.getuid?.() === 0 ? ['--no-sandbox'] : [])],
      env: {},
    }),
  },
};

let runCounter = 0;

async function makeHome() {
  const home = await mkdtemp(join(tmpdir(), 'velunor-bench-'));
  await Promise.all(['config', 'data', 'runtime'].map((folder) =>
    mkdir(join(home, folder), { mode: 0o700 })));
  return home;
}

// Waits for the first window to be mapped, for its top strip to be drawn
// (`strip` rows; 0 for a window without a title bar) and for the page's
// first lines to show; resolves to those moments on the monotonic clock, as
// process.hrtime.
function startPaintProbe(display, strip) {
  const probe = spawn(join(binDir, 'velunor-x11-probe'), ['watch-paints', String(strip)],
                      { env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'pipe', 'pipe'] });
  const moments = {};
  let text = '';
  let errors = '';
  probe.stderr.on('data', (chunk) => { errors += chunk; });
  const ready = new Promise((resolveReady, failReady) => {
    probe.once('error', failReady);
    probe.once('exit', (code) => failReady(new Error(`velunor-x11-probe ended (${code}): ${errors}`)));
    probe.stdout.on('data', (chunk) => {
      text += chunk;
      const lines = text.split('\n');
      text = lines.pop();
      for (const line of lines) {
        const [what, ms] = line.split(' ');
        if (what === 'watching') resolveReady();
        else moments[what] = BigInt(Math.round(Number(ms) * 1e6));
      }
    });
  });
  return ready.then(() => ({ moments, stop: () => probe.kill() }));
}

// Seen twice in long runs: after many programs have come and gone, the probe
// could not connect to the display once. It is tried again before the run
// fails.
async function watchPaints(display, strip) {
  for (let attempt = 1; ; attempt++) {
    try {
      return await startPaintProbe(display, strip);
    } catch (error) {
      if (attempt === 3) throw error;
      await sleep(200);
    }
  }
}

// `keptHome`: the program's home from its earlier runs, as on a user's
// everyday start; without it a fresh home, as on the very first start.
async function measureOnce(program, server, display, { idleMs, keptHome, slow }) {
  const token = `${program.name.replace(/\W+/g, '-')}-${++runCounter}`;
  const home = keptHome ?? await makeHome();
  const { args, env } = program.command(server.pageUrl(token, slow), home);
  const beacon = server.beacon(token);
  const paint = await watchPaints(display, program.hasBar ? BAR_STRIP : 0);
  let stderr = '';
  const startedAt = process.hrtime.bigint();
  const child = spawn(program.file, args, {
    env: {
      ...process.env,
      DISPLAY: display,
      HOME: home,
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_DATA_HOME: join(home, 'data'),
      XDG_RUNTIME_DIR: join(home, 'runtime'),
      // Chromium refuses to start as root with its sandbox on; the bench
      // often runs as root in containers. Every program gets the same setting.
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
    const sample = { startupMs: Number(loadedAt - startedAt) / 1e6, cpuMs, memoryMib: memory.mib,
                     kinds: memory.kinds, processes: tree.length };
    // Drawn by now, or soon after the idle wait: the probe saw it or will.
    for (let waited = 0; paint.moments.content === undefined && waited < SCREEN_TIMEOUT_MS;
         waited += 20) {
      await sleep(20);
    }
    const { map, paint: drawn, content } = paint.moments;
    if (content === undefined) throw new Error(`${program.name}: the page never showed on screen`);
    sample.onScreenMs = Number(content - startedAt) / 1e6;
    if (program.hasBar) {
      if (map === undefined || drawn === undefined) {
        throw new Error(`${program.name}: the title bar was never drawn`);
      }
      sample.barAfterMapMs = Number(drawn - map) / 1e6;
      sample.barAfterSpawnMs = Number(drawn - startedAt) / 1e6;
    }
    return sample;
  } finally {
    paint.stop();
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
  const of = (key) => samples.map((sample) => sample[key]);
  return {
    startupMedian: median(of('startupMs')),
    startupP90: quantile(of('startupMs'), 0.9),
    cpuMedian: median(of('cpuMs')),
    onScreenMedian: median(of('onScreenMs')),
    memoryMedian: median(of('memoryMib')),
    barAfterMap: samples[0].barAfterMapMs === undefined ? undefined : median(of('barAfterMapMs')),
    barAfterSpawn: samples[0].barAfterSpawnMs === undefined ? undefined : median(of('barAfterSpawnMs')),
    kinds: [...new Set(samples.flatMap((sample) => [...sample.kinds]))].join('+'),
    processes: median(of('processes')),
  };
}

const ms = (value) => (value === undefined ? '–' : `${value.toFixed(0)} ms`);

function printTable(cases, results, { runs, warmup, idleMs, slowMs }) {
  const figures = new Map(cases.map((c) => [c.key, summarise(results.get(c.key))]));
  const row = (cells) => cells.map((cell, i) => (i === 0 ? cell.padEnd(30) : cell.padStart(13))).join('');
  console.log(`\nstart-up (spawn to page load) and memory after ${idleMs} ms idle; ` +
              `${runs} runs each, alternating, after ${warmup} warm-up`);
  console.log(row(['', 'start-up med', 'start-up p90', 'CPU to load', 'memory med', 'processes',
                   'on screen*', 'bar drawn†']));
  for (const c of cases) {
    const f = figures.get(c.key);
    console.log(row([c.label, ms(f.startupMedian), ms(f.startupP90), ms(f.cpuMedian),
                     `${f.memoryMedian.toFixed(1)} MiB`, String(f.processes), ms(f.onScreenMedian),
                     ms(f.barAfterMap)]));
  }
  console.log('* the page\'s first lines on screen, after spawn (median)');
  console.log('† title bar first drawn, after the window first appeared (median)');
  const ratio = (a, b) => (a === undefined || b === undefined ? '–' : `${(a / b).toFixed(2)}×`);
  const compare = (label, over, under, target) => {
    const a = figures.get(over);
    const b = figures.get(under);
    if (!a || !b) return;
    console.log(row([label, ratio(a.startupMedian, b.startupMedian), ratio(a.startupP90, b.startupP90),
                     ratio(a.cpuMedian, b.cpuMedian), ratio(a.memoryMedian, b.memoryMedian), '',
                     ratio(a.onScreenMedian, b.onScreenMedian), '', target]));
  };
  console.log('\nratios of the start-up medians, p90s, CPU, memory and time to screen');
  for (const profile of ['kept', 'fresh']) {
    compare(`app / two-view floor, ${profile}`, `app-${profile}`, `floor-${profile}`, 'target ≤ 1.05×');
    if (profile === 'kept') {
      compare('app / floor with OpenGL, kept', 'app-kept', 'floorOpenGl-kept', '');
    }
    compare(`app / one view, ${profile}`, `app-${profile}`, `bare-${profile}`, '');
    compare(`app / chromium --app, ${profile}`, `app-${profile}`, `chromium-${profile}`,
            'target < 1×, memory ≤ 1×');
  }
  console.log(`\ntitle bar first drawn (median; after the window appeared / after spawn)`);
  for (const c of cases.filter((c) => figures.get(c.key).barAfterMap !== undefined)) {
    const f = figures.get(c.key);
    console.log(row([c.label, ms(f.barAfterMap), ms(f.barAfterSpawn)]));
  }
  console.log(`slow: the portal answers after ${slowMs} ms; target: drawn ≤ 200 ms after the window appeared`);
  const kinds = [...new Set([...figures.values()].map((f) => f.kinds))].join(', ');
  console.log(`memory is the sum over each process tree (${kinds})`);
}

async function main() {
  const { runs, warmup, 'idle-ms': idleMs, 'slow-ms': slowMs } =
      wholeNumberOptions({ runs: 10, warmup: 1, 'idle-ms': 3000, 'slow-ms': 4000 }, ['runs']);
  const present = {};
  for (const [key, program] of Object.entries(programs)) {
    present[key] = await access(program.file, constants.X_OK).then(() => true, () => false);
    if (!present[key] && key !== 'chromium') {
      throw new Error(`${program.file} is missing: build ${program.name} first, or set VELUNOR_BIN_DIR`);
    }
  }
  if (!present.chromium) process.stderr.write(`${chromium} is not installed: Chromium is left out\n`);
  const probe = join(binDir, 'velunor-x11-probe');
  await access(probe, constants.X_OK).catch(() => {
    throw new Error(`${probe} is missing: build velunor-x11-probe first`);
  });

  const cases = [];
  for (const profile of ['kept', 'fresh']) {
    for (const key of ['app', 'floor', 'bare', 'chromium']) {
      if (!present[key]) continue;
      cases.push({ key: `${key}-${profile}`, program: programs[key], profile,
                   label: `${programs[key].name}, ${profile}` });
    }
  }
  cases.push({ key: 'floorOpenGl-kept', program: programs.floorOpenGl, profile: 'kept',
               label: `${programs.floorOpenGl.name}, kept` });
  for (const key of ['app', 'floor']) {
    cases.push({ key: `${key}-slow`, program: programs[key], profile: 'kept', slow: true,
                 label: `${programs[key].name}, slow portal` });
  }

  const server = await startPageServer(slowMs);
  const xvfb = await startDisplay();
  const results = new Map(cases.map((c) => [c.key, []]));
  const keptHomes = new Map();
  for (const c of cases.filter((c) => c.profile === 'kept')) {
    if (!keptHomes.has(c.program)) keptHomes.set(c.program, await makeHome());
  }
  try {
    for (let round = 0; round < warmup + runs; round++) {
      // Rotate the order too, so that no program always follows the same one.
      const order = cases.map((_, i) => cases[(i + round) % cases.length]);
      for (const c of order) {
        const sample = await measureOnce(c.program, server, xvfb.display, {
          idleMs: c.slow ? 0 : idleMs,
          keptHome: c.profile === 'kept' ? keptHomes.get(c.program) : undefined,
          slow: c.slow,
        });
        const counted = round >= warmup;
        if (counted) results.get(c.key).push(sample);
        const label = counted ? `run ${round - warmup + 1}` : `warm-up ${round + 1}`;
        process.stderr.write(`${label} ${c.label}: ${sample.startupMs.toFixed(0)} ms, ` +
                             `${sample.cpuMs.toFixed(0)} ms CPU, ${sample.memoryMib.toFixed(1)} MiB` +
                             `${sample.barAfterMapMs === undefined ? '' : `, bar ${sample.barAfterMapMs.toFixed(0)} ms`}\n`);
      }
    }
  } finally {
    xvfb.process.kill('SIGTERM');
    await server.close();
    await Promise.all([...keptHomes.values()].map((home) => rm(home, { recursive: true, force: true })));
  }
  for (const c of cases) {
    if (results.get(c.key).length !== runs) throw new Error(`${c.label}: results are missing`);
  }
  printTable(cases, results, { runs, warmup, idleMs, slowMs });
}

main().catch((error) => {
  console.error(error.message ?? error);
  process.exit(1);
});
