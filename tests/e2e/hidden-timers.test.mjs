// The main page's timers while the main window is hidden in the tray: the
// engine, after five minutes hidden, would wake a page's chained timers once
// a minute; the portal must keep polling (and ring) on time. The grace
// period could not be shortened from the command line (the feature's
// grace_period_seconds parameter, also through a forced field trial, and
// QuickIntensiveWakeUpThrottlingAfterLoading changed nothing), so this takes
// nine minutes and runs only when asked, with a time limit to match:
//   VELUNOR_LONG_TESTS=1 node --test --test-timeout=720000 tests/e2e/hidden-timers.test.mjs
// How the switch is composed is a unit test (tests/qt/engine_switches_test.cpp).

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startDesktopAndPortal, stopDesktopAndPortal } from './fixture.mjs';
import { makeHome, startApp, waitUntil } from './app.mjs';
import { sleep } from '../support/cdp.mjs';

let setting;
before(async () => { setting = await startDesktopAndPortal(); });
after(() => stopDesktopAndPortal(setting));

// Hides the main window in the tray with a one-second timer running in its
// page, waits `hiddenMs`, then counts the timer's runs over `measureMs`.
async function runsWhileHidden({ hiddenMs, measureMs }) {
  const home = await makeHome();
  const app = await startApp(setting.desktop, home, {
    env: { VELUNOR_PORTAL_URL: setting.portal.dashboard } });
  let page;
  try {
    page = await app.page(setting.portal.dashboard);
    await page.evaluate(`void (window.ticks = [],
      setInterval(() => window.ticks.push(performance.now()), 1000))`);
    const mainWindow = await app.mainWindow();
    await setting.desktop.wmctrl('-i', '-c', mainWindow);
    await waitUntil(() => page.evaluate(`document.visibilityState === 'hidden'`),
                    { what: 'the page hidden' });
    await sleep(hiddenMs);
    const from = await page.evaluate('performance.now()');
    await sleep(measureMs);
    return await page.evaluate(`window.ticks.filter((t) => t >= ${from}).length`);
  } finally {
    page?.close();
    await app.kill();
    await home.remove();
  }
}

test('after eight minutes hidden a one-second timer still runs at least 50 times a minute',
     { skip: process.env.VELUNOR_LONG_TESTS !== '1' && 'nine minutes: set VELUNOR_LONG_TESTS=1' },
     async () => {
  const runs = await runsWhileHidden({ hiddenMs: 8 * 60_000, measureMs: 60_000 });
  process.stdout.write(`# hidden for 8 minutes: ${runs} runs in the 9th minute\n`);
  assert.ok(runs >= 50, `${runs} runs in the 9th minute`);
});
