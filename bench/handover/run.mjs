#!/usr/bin/env node
// Hand-over of a later start: from spawning `velunor-portal tel:NUMBER` while
// an instance runs to the dial event reaching the running instance's portal
// page. The page stamps each event as it arrives; the later starts run one
// after the other. Figures are printed, never asserted.
//
//   node bench/handover/run.mjs [--runs N] [--warmup N]
//
// The binary comes from VELUNOR_BIN_DIR (default build/bin).

import { spawn } from 'node:child_process';
import { access, constants } from 'node:fs/promises';
import { createConnection } from 'node:net';
import { join } from 'node:path';
import { wholeNumberOptions } from '../options.mjs';
import { startDesktop } from '../../tests/e2e/desktop.mjs';
import { binDir, instanceSocketPath, makeHome, startApp } from '../../tests/e2e/app.mjs';
import { startDemoPortal } from '../../tools/demo-portal/portal.mjs';

const TARGET_MEDIAN_MS = 100;
const ARRIVAL_TIMEOUT_MS = 15_000;
const program = join(binDir, 'velunor-portal');

// Stamps every dial event with the page's wall clock as its listener sees it,
// and lets a caller wait for one number's stamp without polling. Event
// listeners run in order of adding, so the portal's own listener runs first,
// as it would in the product.
const STAMPER = `(() => {
  window.__handoverArrivals = new Map();
  window.__handoverWaiters = new Map();
  window.addEventListener('velunor-desktop', (event) => {
    if (event.detail?.type !== 'dial') return;
    const at = Date.now();
    window.__handoverArrivals.set(event.detail.number, at);
    window.__handoverWaiters.get(event.detail.number)?.(at);
  });
  return true;
})()`;

const arrivalOf = (number) => `new Promise((arrived) => {
  const at = window.__handoverArrivals.get(${JSON.stringify(number)});
  if (at !== undefined) arrived(at);
  else window.__handoverWaiters.set(${JSON.stringify(number)}, arrived);
})`;

// One later start with the running instance's environment; answers the
// hand-over and the later process's own lifetime, in milliseconds.
async function handOver(page, env, number) {
  const arrival = page.evaluate(arrivalOf(number), ARRIVAL_TIMEOUT_MS);
  // Let the waiter be installed before the process starts.
  await page.evaluate('true');
  const spawnedAt = Date.now();
  const child = spawn(program, [`tel:${number}`], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const exited = new Promise((done) => child.once('exit', (code, signal) =>
    done({ code, signal, at: Date.now() })));
  const [arrivedAt, exit] = await Promise.all([arrival, exited]);
  if (exit.code !== 0) {
    throw new Error(`the later start ended with ${exit.signal ?? exit.code}: ${stderr.trim()}`);
  }
  return { handOverMs: arrivedAt - spawnedAt, exitMs: exit.at - spawnedAt };
}

// The running instance's half alone: the hand-over message a later start
// sends (a 4-byte big-endian length, then {"args", "cwd"} as JSON) written
// straight to the single-instance socket, timed to the page's event. Beside
// the full figure it shows what process start costs.
async function handOverOnSocket(page, socketPath, number) {
  const body = Buffer.from(JSON.stringify({ args: [program, `tel:${number}`], cwd: process.cwd() }));
  const header = Buffer.alloc(4);
  header.writeUInt32BE(body.length);
  const arrival = page.evaluate(arrivalOf(number), ARRIVAL_TIMEOUT_MS);
  await page.evaluate('true');
  const sentAt = Date.now();
  await new Promise((acknowledged, fail) => {
    const socket = createConnection(socketPath, () => socket.write(Buffer.concat([header, body])));
    socket.once('data', () => { socket.destroy(); acknowledged(); });
    socket.once('error', fail);
  });
  return { handOverMs: (await arrival) - sentAt };
}

// Median (middle pair averaged), nearest-rank p90, minimum and maximum.
function describe(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (rank) => sorted[Math.min(sorted.length - 1, Math.max(0, rank))];
  const half = sorted.length / 2;
  return {
    median: Number.isInteger(half) ? (at(half - 1) + at(half)) / 2 : at(Math.floor(half)),
    p90: at(Math.ceil(0.9 * sorted.length) - 1),
    min: sorted[0],
    max: sorted[sorted.length - 1],
  };
}

function printTable(samples, direct, warmup) {
  const row = (cells) => cells.map((cell, i) => (i === 0 ? cell.padEnd(24) : cell.padStart(10))).join('');
  const ms = (value) => `${value.toFixed(0)} ms`;
  console.log(`\nlater start with tel:NUMBER, ${samples.length} runs one after the other, ` +
              `after ${warmup} warm-up`);
  console.log(row(['', 'median', 'p90', 'min', 'max', 'target']));
  const figures = [
    ['hand-over (to the page)', samples.map((sample) => sample.handOverMs), `< ${TARGET_MEDIAN_MS} ms`],
    ['later process exit', samples.map((sample) => sample.exitMs), ''],
    ['socket only (no process)', direct.map((sample) => sample.handOverMs), ''],
  ];
  for (const [name, values, target] of figures) {
    const { median, p90, min, max } = describe(values);
    console.log(row([name, ms(median), ms(p90), ms(min), ms(max), target]));
  }
  const met = describe(samples.map((sample) => sample.handOverMs)).median < TARGET_MEDIAN_MS;
  console.log(`median hand-over ${met ? 'meets' : 'misses'} the target`);
}

async function main() {
  const { runs, warmup } = wholeNumberOptions({ runs: 30, warmup: 2 }, ['runs']);
  await access(program, constants.X_OK).catch(() => {
    throw new Error(`${program} is missing: build velunor-portal first, or set VELUNOR_BIN_DIR`);
  });
  const desktop = await startDesktop({ width: 1920, height: 1200 });
  const portal = await startDemoPortal();
  const home = await makeHome();
  let app;
  let page;
  try {
    const portalEnv = { VELUNOR_PORTAL_URL: portal.dashboard };
    app = await startApp(desktop, home, { env: portalEnv });
    page = await app.page(portal.dashboard);
    // The portal's script has run once its event list exists.
    await page.waitFor('Array.isArray(window.__desktopEvents)', 30_000);
    await page.evaluate(STAMPER);
    const env = {
      ...desktop.env,
      ...home.env,
      ...portalEnv,
      ...(process.getuid?.() === 0 ? { QTWEBENGINE_DISABLE_SANDBOX: '1' } : {}),
    };
    const samples = [];
    // The warm-up starts also prove the page called desktop_ready: their
    // events only arrive once it did.
    for (let round = 0; round < warmup + runs; round++) {
      const sample = await handOver(page, env, String(5550000 + round));
      const counted = round >= warmup;
      if (counted) samples.push(sample);
      const label = counted ? `run ${round - warmup + 1}` : `warm-up ${round + 1}`;
      process.stderr.write(`${label}: hand-over ${sample.handOverMs} ms, ` +
                           `later process exit ${sample.exitMs} ms\n`);
    }
    const delivered = await page.evaluate(
        'window.__desktopEvents.filter((event) => event.type === "dial").length');
    if (delivered !== warmup + runs) {
      throw new Error(`the page received ${delivered} dial events, expected ${warmup + runs}`);
    }
    const direct = [];
    for (let round = 0; round < runs; round++) {
      direct.push(await handOverOnSocket(page, instanceSocketPath(home), String(5560000 + round)));
    }
    printTable(samples, direct, warmup);
  } finally {
    page?.close();
    await app?.kill();
    await home.remove();
    await portal.close();
    await desktop.stop();
  }
}

main().catch((error) => {
  console.error(error.message ?? error);
  process.exit(1);
});
