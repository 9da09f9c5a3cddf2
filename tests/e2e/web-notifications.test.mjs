// A page's own notifications (the web's Notification API) in the real
// application: after "Toestaan" each becomes a card in the notification
// window, a tag replaces its card, a real click on the card runs the page's
// onclick and brings the hidden main window back, no tray icon of the
// engine's own appears beside the program's, and after a restart the page
// reads its permission as granted from the start.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import { startDesktopAndPortal, stopDesktopAndPortal } from './fixture.mjs';
import { makeHome, startApp, waitUntil } from './app.mjs';
import { sleep } from '../support/cdp.mjs';

const run = promisify(execFile);
const DIALOG = '^Toestemming – Velunor$';
// The X11 tray in trayer: no desktop bus, so no StatusNotifierItem.
const NO_BUS = 'unix:path=/nonexistent/velunor-test-bus';

let desktop;
let portal;
let trayer;
before(async () => {
  ({ desktop, portal } = await startDesktopAndPortal());
  trayer = spawn('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'request',
                            '--height', '32', '--SetDockType', 'true', '--transparent', 'false'],
                 { env: desktop.env, stdio: 'ignore' });
});
after(async () => {
  trayer?.kill();
  await stopDesktopAndPortal({ desktop, portal });
});

async function mapped(windowId) {
  const { stdout } = await run('xwininfo', ['-id', windowId], { env: desktop.env });
  return stdout.includes('Map State: IsViewable');
}

// The program's icons docked in the tray: its small windows inside the panel.
async function dockedIcons(pid) {
  const icons = [];
  for (const id of await desktop.visibleWindows(pid)) {
    const g = await desktop.geometry(id);
    if (g.width <= 64 && g.height <= 64) icons.push(id);
  }
  return icons;
}

async function withApp(home, body) {
  const app = await startApp(desktop, home, { env: { VELUNOR_PORTAL_URL: portal.dashboard,
                                                     DBUS_SESSION_BUS_ADDRESS: NO_BUS } });
  const views = [];
  try {
    const page = await app.page(portal.dashboard);
    views.push(page);
    await body(app, page, views);
  } finally {
    for (const view of views) view.close();
    await app.kill();
  }
}

// The page asks, and the user answers "Toestaan" in the Dutch dialog.
async function allowNotifications(page) {
  await page.evaluate('void (window.asked = Notification.requestPermission())');
  const dialog = await waitUntil(() => desktop.xdotool('search', '--onlyvisible', '--name', DIALOG),
                                 { what: 'the dialog' });
  await desktop.xdotool('windowactivate', '--sync', dialog.split('\n')[0]);
  await desktop.xdotool('key', 'alt+t');
  assert.equal(await page.evaluate('window.asked'), 'granted');
}

const webCards = (toast) => toast.evaluate(`[...document.querySelectorAll('.card')]
  .filter((card) => card.dataset.id.startsWith('web:'))
  .map((card) => ({ title: card.querySelector('.title').textContent,
                    text: card.querySelector('.text')?.textContent ?? null,
                    eyebrow: card.querySelector('.eyebrow').textContent }))`);

// Clicks the element's centre with the real pointer, through the X server.
async function clickInToast(app, toast, selector) {
  const window = await desktop.geometry(await app.toastWindow());
  const scale = await toast.evaluate('window.devicePixelRatio');
  const { x, y } = await toast.centreOf(selector);
  await desktop.xdotool('mousemove', '--sync', String(Math.round(window.x + x * scale)),
                        String(Math.round(window.y + y * scale)));
  await desktop.xdotool('click', '1');
}

test('a page notification is a card: a tag replaces it, a click runs onclick and shows the window',
     async () => {
  const home = await makeHome();
  try {
    await withApp(home, async (app, page, views) => {
      const icon = await waitUntil(async () => (await dockedIcons(app.pid))[0],
                                   { what: 'the program\'s tray icon' });
      assert.equal(await page.evaluate('Notification.permission'), 'default');
      await allowNotifications(page);

      const toast = await app.toast();
      views.push(toast);
      await page.evaluate(`void (window.clicks = [], window.shown = 0,
        window.first = new Notification('Gemiste oproep', { body: 'Van 0201234567', tag: 'call' }),
        window.first.onshow = () => window.shown++)`);
      await waitUntil(async () => (await webCards(toast)).length === 1, { what: 'the card' });
      assert.deepEqual(await webCards(toast), [{
        title: 'Gemiste oproep', text: 'Van 0201234567',
        eyebrow: `Melding van ${new URL(portal.origin).host}`,
      }]);
      await page.waitFor('window.shown === 1');

      // The same tag: the card is replaced, and the new one's onclick runs.
      await page.evaluate(`void (window.second = new Notification('Twee gemiste oproepen',
                                                                  { tag: 'call' }),
        window.second.onclick = () => window.clicks.push('second'),
        window.first.onclick = () => window.clicks.push('first'))`);
      await waitUntil(async () => (await webCards(toast))[0]?.title === 'Twee gemiste oproepen',
                      { what: 'the card replaced' });
      assert.equal((await webCards(toast)).length, 1);
      // Qt's own presenter would have docked a second icon of its own.
      assert.deepEqual(await dockedIcons(app.pid), [icon]);

      // Hidden in the tray, another program in front: the card is clicked.
      const mainWindow = await app.mainWindow();
      await desktop.wmctrl('-i', '-c', mainWindow);
      await waitUntil(async () => !(await mapped(mainWindow)), { what: 'main window hidden' });
      await sleep(300);
      await clickInToast(app, toast, '.card[data-id^="web:"] .title');
      await page.waitFor('window.clicks.length > 0');
      assert.deepEqual(await page.evaluate('window.clicks'), ['second']);
      await waitUntil(async () => await mapped(mainWindow) &&
                                  !(await desktop.netState(mainWindow)).includes('HIDDEN'),
                      { what: 'the main window shown again' });
      await waitUntil(async () => (await webCards(toast)).length === 0,
                      { what: 'the card gone after its click' });
    });

    // The answer holds from the page's first script after a restart.
    await withApp(home, async (app, page) => {
      assert.equal(await page.evaluate('Notification.permission'), 'granted');
      assert.equal(await desktop.xdotool('search', '--onlyvisible', '--name', DIALOG)
        .catch(() => ''), '');
    });
  } finally {
    await home.remove();
  }
});

test('a card closed by the user closes the notification; the page\'s close removes the card',
     async () => {
  const home = await makeHome();
  try {
    await withApp(home, async (app, page, views) => {
      await allowNotifications(page);
      const toast = await app.toast();
      views.push(toast);

      await page.evaluate(`void (window.closings = [],
        window.a = new Notification('Door de gebruiker gesloten'),
        window.a.onclose = () => window.closings.push('a'),
        window.b = new Notification('Door de pagina gesloten'),
        window.b.onclose = () => window.closings.push('b'))`);
      await waitUntil(async () => (await webCards(toast)).length === 2, { what: 'two cards' });
      await clickInToast(app, toast, '.card[data-id^="web:"]:last-child .dismiss');
      await page.waitFor(`window.closings.includes('a')`);
      await page.evaluate('window.b.close()');
      await waitUntil(async () => (await webCards(toast)).length === 0, { what: 'no cards' });
      assert.deepEqual(await page.evaluate('window.closings'), ['a', 'b']);
    });
  } finally {
    await home.remove();
  }
});
