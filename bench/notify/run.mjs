#!/usr/bin/env node
// From a ringing `desktop_call` in the portal page to the notification window
// mapped on the screen with the call card painted, while the main window is
// hidden. Figures are printed, never asserted.
//
//   node bench/notify/run.mjs [--runs N] [--warmup N]
//
// Clocks: the portal page stamps the call, the X probe stamps the window's
// MapNotify, the notification page stamps the second animation frame after
// the card entered its stack; all three read the same wall clock. The time
// of a run is the later of the map and the paint, minus the call.
// The binary comes from VELUNOR_BIN_DIR (default build/bin).

import { wholeNumberOptions } from '../options.mjs';
import { startDesktop } from '../../tests/e2e/desktop.mjs';
import { makeHome, startApp, waitUntil } from '../../tests/e2e/app.mjs';
import { startDemoPortal } from '../../tools/demo-portal/portal.mjs';

const TARGET_MEDIAN_MS = 50;
const TARGET_P95_MS = 100;

// In the notification page: the wall-clock time at which each card's second
// frame after insertion ran, by card id.
const PAINT_STAMPER = `(() => {
  window.__painted = new Map();
  new MutationObserver((records) => {
    for (const record of records) {
      for (const node of record.addedNodes) {
        const id = node.dataset?.id;
        if (!id) continue;
        requestAnimationFrame(() => requestAnimationFrame(() => {
          window.__painted.set(id, Date.now());
        }));
      }
    }
  }).observe(document.getElementById('stack'), { childList: true });
  return true;
})()`;

function percentile(sorted, fraction) {
  return sorted[Math.min(sorted.length - 1, Math.ceil(fraction * sorted.length) - 1)];
}

const { runs, warmup } = wholeNumberOptions({ runs: 30, warmup: 3 }, ['runs']);
const desktop = await startDesktop();
const portal = await startDemoPortal();
const home = await makeHome();
const app = await startApp(desktop, home, { env: { VELUNOR_PORTAL_URL: portal.dashboard } });
let maps;
try {
  const page = await app.page(portal.dashboard);
  const toast = await app.toast();
  const mainWindow = await app.mainWindow();
  const toastWindow = await app.toastWindow();
  await desktop.wmctrl('-i', '-c', mainWindow);
  await toast.evaluate(PAINT_STAMPER);
  maps = await desktop.watch('watch-map', toastWindow);

  const times = [];
  for (let run = 0; run < warmup + runs; run++) {
    const callId = `bench-${run}`;
    const mapsBefore = maps.lines.length;
    const calledAt = await page.evaluate(`(() => {
      const at = Date.now();
      window.__VELUNOR_HOST__.invoke('desktop_call', { call: { callId: ${JSON.stringify(callId)},
        state: 'ringing', callerName: 'Anna de Vries', fromNumber: '+31205550142' } });
      return at;
    })()`);
    const paintedAt = await toast.evaluate(`new Promise((resolve) => {
      const look = () => window.__painted.has('call:${callId}')
        ? resolve(window.__painted.get('call:${callId}')) : setTimeout(look, 5);
      look();
    })`);
    const mappedAt = await waitUntil(async () => {
      const mapped = maps.lines.slice(mapsBefore).find((line) => line.startsWith('map '));
      return mapped && Number(mapped.split(' ')[1]);
    }, { intervalMs: 5, what: 'window mapped' });
    const ms = Math.max(paintedAt, mappedAt) - calledAt;
    if (run >= warmup) {
      times.push(ms);
      process.stderr.write(`run ${run - warmup + 1}: ${ms} ms (mapped +${mappedAt - calledAt}, ` +
                           `painted +${paintedAt - calledAt})\n`);
    }
    // Ended: the card goes, the window hides, and the next call starts over.
    await page.evaluate(`window.__VELUNOR_HOST__.invoke('desktop_call',
      { call: { callId: ${JSON.stringify(callId)}, state: 'ended' } })`);
    await waitUntil(async () => (await desktop.xprop('-id', toastWindow, 'WM_STATE'))
      .includes('Withdrawn') || !(await desktop.visibleWindows(app.pid)).includes(toastWindow),
                    { what: 'window hidden' });
  }
  times.sort((a, b) => a - b);
  const median = percentile(times, 0.5);
  const p95 = percentile(times, 0.95);
  console.log(`ringing call to card on screen, ${runs} runs: median ${median} ms ` +
              `(target < ${TARGET_MEDIAN_MS}), p95 ${p95} ms (target < ${TARGET_P95_MS}), ` +
              `min ${times[0]} ms, max ${times.at(-1)} ms`);
} finally {
  maps?.stop();
  await app.kill();
  await home.remove();
  await portal.close();
  await desktop.stop();
}
