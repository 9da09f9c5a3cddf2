// What a page view gives the user in the real application, through real
// pointer and key events: its own context menu (none on the title bar),
// F5 / Ctrl+R / Alt+Left / Alt+Right, zoom by keys and by Ctrl+wheel that
// leaves the title bar's size alone, and full screen asked for by the page.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startDesktopAndPortal, stopDesktopAndPortal } from './fixture.mjs';
import { makeHome, startApp, waitUntil } from './app.mjs';
import { sleep } from '../support/cdp.mjs';

let setting;
let home;
let app;
let page;
let bar;
let windowId;

before(async () => {
  setting = await startDesktopAndPortal();
  home = await makeHome();
  app = await startApp(setting.desktop, home,
                       { env: { VELUNOR_PORTAL_URL: setting.portal.dashboard } });
  page = await app.page(setting.portal.dashboard);
  bar = await app.bar();
  windowId = await app.mainWindow();
});

after(async () => {
  page?.close();
  bar?.close();
  await app?.kill();
  await home?.remove();
  await stopDesktopAndPortal(setting);
});

const desktop = () => setting.desktop;

// A plain block of text at a known place in the page, marked so that a
// reload shows: the marker is gone in the new document.
async function preparePage() {
  await page.waitFor(`document.readyState === 'complete'`);
  await page.evaluate(`(() => {
    const block = document.createElement('div');
    block.textContent = 'Gewone tekst';
    block.style.cssText = 'position: fixed; left: 0; top: 100px; width: 300px; height: 100px; ' +
                          'background: #eee; z-index: 10';
    document.body.append(block);
    window.marker = 'before';
  })()`);
}

// A point in the page view, in the window's logical pixels below the bar.
async function pagePoint(x, y) {
  const g = await desktop().geometry(windowId);
  return [String(g.x + x), String(g.y + 36 + y)];
}

// Into the prepared block, or where no page has anything to click.
async function clickPage(button = '1', at = [150, 150]) {
  await desktop().xdotool('mousemove', ...(await pagePoint(...at)));
  await desktop().xdotool('click', button);
}

async function focusPage() {
  const g = await desktop().geometry(windowId);
  await clickPage('1', [g.width - 60, g.height - 36 - 60]);
}

async function reloaded() {
  await page.waitFor(`document.readyState === 'complete' && window.marker === undefined`);
}

const popups = async () => (await desktop().visibleWindows(app.pid)).length;

test('the page has its own menu, ending in "Opnieuw laden"; the title bar has none', async () => {
  await preparePage();
  const windows = await popups();
  await clickPage('3');
  await waitUntil(async () => (await popups()) === windows + 1, { what: 'the menu' });
  // The last entry of the menu on plain text reloads; the engine's own menu
  // ends in its page-source entry instead.
  await desktop().xdotool('key', 'Up', 'Return');
  await reloaded();
  await waitUntil(async () => (await popups()) === windows, { what: 'the menu closed' });

  const g = await desktop().geometry(windowId);
  await desktop().xdotool('mousemove', String(g.x + 300), String(g.y + 18));
  await desktop().xdotool('click', '3');
  await sleep(800);
  assert.equal(await popups(), windows, 'a menu on the title bar');
});

test('F5, Ctrl+R reload; Alt+Left, Alt+Right go back and forward', async () => {
  for (const key of ['F5', 'ctrl+r']) {
    await preparePage();
    await focusPage();
    await desktop().xdotool('key', key);
    await reloaded();
  }
  // Followed by a user's click: the engine's back skips entries a script
  // added without one.
  const orders = `${setting.portal.origin}/orders/`;
  await page.evaluate(`document.getElementById('orders-link').scrollIntoView({ block: 'center' })`);
  const link = await page.centreOf('#orders-link');
  await clickPage('1', [Math.round(link.x), Math.round(link.y)]);
  await page.waitFor(`location.href === ${JSON.stringify(orders)} && document.readyState === 'complete'`);
  await focusPage();
  await desktop().xdotool('key', 'alt+Left');
  await page.waitFor(`location.href === ${JSON.stringify(setting.portal.dashboard)}`);
  await page.waitFor(`document.readyState === 'complete'`);
  await focusPage();
  await desktop().xdotool('key', 'alt+Right');
  await page.waitFor(`location.href === ${JSON.stringify(orders)}`);
  await page.evaluate(`location.href = ${JSON.stringify(setting.portal.dashboard)}`);
  await page.waitFor(`location.href === ${JSON.stringify(setting.portal.dashboard)} &&
                      document.readyState === 'complete'`);
});

test('zoom by keys and Ctrl+wheel changes the page, not the title bar', async () => {
  await preparePage();
  await focusPage();
  const ratio = () => page.evaluate('devicePixelRatio');
  const steps = [
    { keys: ['key', 'ctrl+plus'], ratio: 1.1 },
    { keys: ['key', 'ctrl+plus'], ratio: 1.25 },
    { keys: ['key', 'ctrl+minus'], ratio: 1.1 },
    { keys: ['key', 'ctrl+0'], ratio: 1 },
    { keys: ['key', 'ctrl+minus'], ratio: 0.9 },
    { wheel: '4', ratio: 1 },
    { wheel: '4', ratio: 1.1 },
    { wheel: '5', ratio: 1 },
  ];
  for (const step of steps) {
    if (step.keys) {
      await desktop().xdotool(...step.keys);
    } else {
      await desktop().xdotool('mousemove', ...(await pagePoint(150, 150)));
      await desktop().xdotool('keydown', 'ctrl');
      await desktop().xdotool('click', step.wheel);
      await desktop().xdotool('keyup', 'ctrl');
    }
    await waitUntil(async () => Math.abs((await ratio()) - step.ratio) < 0.01,
                    { what: `zoom ${step.ratio}`, timeoutMs: 5000 });
    assert.equal(await bar.evaluate('devicePixelRatio'), 1);
  }
});

test('page content full screen: the window follows, Esc and the page exit leave it', async () => {
  const fullscreen = async () => (await desktop().netState(windowId)).includes('FULLSCREEN');
  const enter = async () => {
    // As a video's button does it: on the user's gesture.
    await page.send('Runtime.evaluate', {
      expression: 'document.documentElement.requestFullscreen()',
      userGesture: true, awaitPromise: true });
    await waitUntil(fullscreen, { what: 'full screen' });
    await page.waitFor('document.fullscreenElement !== null');
  };
  const left = async () => {
    await waitUntil(async () => !(await fullscreen()), { what: 'full screen left' });
    await page.waitFor('document.fullscreenElement === null');
  };
  await enter();
  await focusPage();
  await desktop().xdotool('key', 'Escape');
  await left();
  await enter();
  await page.evaluate('document.exitFullscreen()');
  await left();
  // Esc is the page's own key again.
  await page.evaluate(`window.escapes = 0;
    addEventListener('keydown', (event) => { if (event.key === 'Escape') window.escapes++; })`);
  await focusPage();
  await desktop().xdotool('key', 'Escape');
  await page.waitFor('window.escapes === 1');
});
