#!/usr/bin/env node
// From `desktop_open_window` in the main portal page to the pop-out's page
// having loaded, beside the main window's own start on the same kind of page.
// Figures are printed, never asserted.
//
//   node bench/popout/run.mjs [--runs N] [--starts N]
//
// Clocks: the bench stamps the call (or the spawn of the program) with
// Date.now(); the page's own load event end (performance.timing.loadEventEnd)
// reads the same wall clock. Each pop-out is closed again after its run, so
// every run opens the second window of the program. The binary comes from
// VELUNOR_BIN_DIR (default build/bin).

import { wholeNumberOptions } from '../options.mjs';
import { startDesktop } from '../../tests/e2e/desktop.mjs';
import { makeHome, startApp, waitUntil } from '../../tests/e2e/app.mjs';
import { startDemoPortal } from '../../tools/demo-portal/portal.mjs';
import { CdpClient, listTargets } from '../../tests/support/cdp.mjs';

// Set from the first figures (median 215 ms beside a 432 ms main-window start,
// RelWithDebInfo, two cores): a pop-out should stay well under a start.
const TARGET_MEDIAN_MS = 300;

const { runs, starts } = wholeNumberOptions({ runs: 20, starts: 5 }, ['runs', 'starts']);

const median = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const desktop = await startDesktop({ monitors: ['1920x1080', '2560x1440'] });
const portal = await startDemoPortal();
const home = await makeHome();
const pageUrl = (id) => `${portal.origin}/dashboard/orders/detail?id=${id}`;

// The load event's end in the page at `url`, once it has one.
async function loadedAt(app, url) {
  const target = await waitUntil(async () => (await listTargets(app.debugPort))
      .find((t) => t.type === 'page' && t.url === url), { what: url });
  const page = await CdpClient.connect(target);
  const end = await page.waitFor('performance.timing.loadEventEnd', 60_000);
  page.close();
  return end;
}

try {
  const startTimes = [];
  let app;
  for (let i = 0; i <= starts; i++) {
    const began = Date.now();
    app = await startApp(desktop, home, { env: { VELUNOR_PORTAL_URL: pageUrl(0) } });
    const time = (await loadedAt(app, pageUrl(0))) - began;
    if (i > 0) startTimes.push(time);  // the first start fills the engine's cache
    if (i < starts) await app.quit();
  }

  const main = await CdpClient.connect((await listTargets(app.debugPort))
      .find((t) => t.type === 'page' && t.url === pageUrl(0)));
  const openTimes = [];
  for (let run = 1; run <= runs; run++) {
    const path = `/dashboard/orders/detail?id=${run}`;
    const began = Date.now();
    await main.evaluate(`window.__VELUNOR_HOST__.invoke('desktop_open_window',
                                                         ${JSON.stringify({ path })})`);
    openTimes.push((await loadedAt(app, pageUrl(run))) - began);
    const windowId = await waitUntil(async () => (await desktop.xdotool(
        'search', '--all', '--onlyvisible', '--pid', String(app.pid), '--name', `Portaal - Order ${run}$`))
        .split('\n')[0], { what: `pop-out ${run}` });
    await desktop.wmctrl('-i', '-c', windowId);
    await waitUntil(async () => (await desktop.visibleWindows(app.pid)).length === 1,
                    { what: 'pop-out closed' });
  }
  main.close();
  await app.quit();

  const fmt = (list) => `median ${median(list).toFixed(0)} ms, min ${Math.min(...list)} ms, ` +
                        `max ${Math.max(...list)} ms (n=${list.length})`;
  console.log(`main window start to page loaded:   ${fmt(startTimes)}`);
  console.log(`desktop_open_window to page loaded: ${fmt(openTimes)}; ` +
              `target: median under ${TARGET_MEDIAN_MS} ms`);
} finally {
  await home.remove();
  await portal.close();
  await desktop.stop();
}
