// The demo portal's Werkblad page in the real application, driven by real
// keys and clicks: find in page (Ctrl+F, F3, Esc; none in the title bar),
// the languages pages are asked for, Qt's file chooser in Dutch, the page's
// alert, confirm and prompt in Dutch dialogs, "Afsluiten" from the tray menu
// asking first while a draft is unsaved, and the zoom of the main window and
// of a pop-out after a restart. The find bar and the dialogs are Qt widgets,
// read as a screen reader reads them (accessibility.mjs).

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startDesktopAndPortal, stopDesktopAndPortal } from './fixture.mjs';
import { makeHome, startApp, waitUntil } from './app.mjs';
import { startAccessibleDesktopBus } from './accessibility.mjs';
import { sleep } from '../support/cdp.mjs';

let setting;
let bus;
let home;
let app;
let page;
let windowId;
let url;

const desktop = () => setting.desktop;

async function start() {
  app = await startApp(desktop(), home, { env: { VELUNOR_PORTAL_URL: url, ...bus.env } });
  page = await app.page(url);
  windowId = await app.mainWindow();
}

before(async () => {
  setting = await startDesktopAndPortal();
  bus = await startAccessibleDesktopBus(desktop());
  home = await makeHome();
  url = `${setting.portal.origin}/dashboard/werkblad/`;
  await start();
});

after(async () => {
  page?.close();
  await app?.kill();
  await bus?.stop();
  await home?.remove();
  await stopDesktopAndPortal(setting);
});

// The application's widgets on screen with this role (and name).
async function widgets(role, name) {
  return (await bus.widgets(app.pid)).filter((widget) => widget.role === role &&
                                              (name === undefined || widget.name === name));
}

async function waitForWidget(role, name) {
  return waitUntil(async () => (await widgets(role, name))[0],
                   { what: `${role} "${name}"`, timeoutMs: 15_000, intervalMs: 200 });
}

// The find bar's count: the label beside its field.
async function findCount() {
  const labels = await widgets('label');
  return labels.find((label) => /^(\d+ van \d+|geen resultaten)$/.test(label.name))?.name;
}

async function findBarShown() {
  return (await widgets('text', 'Zoeken op pagina')).length > 0;
}

async function click(x, y) {
  await desktop().xdotool('mousemove', String(Math.round(x)), String(Math.round(y)));
  await desktop().xdotool('click', '1');
}

// A real click on an element of the page, below the 36 pixel title bar.
async function clickInPage(selector) {
  await page.evaluate(`document.querySelector('${selector}').scrollIntoView({ block: 'center' })`);
  const centre = await page.centreOf(selector);
  const g = await desktop().geometry(windowId);
  await click(g.x + centre.x, g.y + 36 + centre.y);
}

async function focusPage() {
  const g = await desktop().geometry(windowId);
  await click(g.x + g.width - 60, g.y + g.height - 60);
}

async function pressWidget(widget) {
  await click(widget.x + widget.width / 2, widget.y + widget.height / 2);
}

test('Ctrl+F finds a word three times, F3 steps, Esc closes; the title bar has no find bar',
     async () => {
  await focusPage();
  await desktop().xdotool('key', 'ctrl+f');
  await waitForWidget('text', 'Zoeken op pagina');
  await desktop().xdotool('type', '--delay', '20', 'tulpenbol');
  await waitUntil(async () => (await findCount()) === '1 van 3', { what: '1 van 3' });
  await desktop().xdotool('key', 'F3');
  await waitUntil(async () => (await findCount()) === '2 van 3', { what: '2 van 3' });
  await desktop().xdotool('key', 'shift+F3');
  await waitUntil(async () => (await findCount()) === '1 van 3', { what: 'back to 1 van 3' });
  await pressWidget(await waitForWidget('push button', 'Volgende'));
  await waitUntil(async () => (await findCount()) === '2 van 3', { what: 'Volgende: 2 van 3' });
  await desktop().xdotool('key', 'ctrl+a');
  await desktop().xdotool('type', '--delay', '20', 'narcis');
  await waitUntil(async () => (await findCount()) === 'geen resultaten', { what: 'geen resultaten' });
  await desktop().xdotool('key', 'Escape');
  await waitUntil(async () => !(await findBarShown()), { what: 'the find bar closed' });

  const g = await desktop().geometry(windowId);
  await click(g.x + 300, g.y + 18);
  await desktop().xdotool('key', 'ctrl+f');
  await sleep(1000);
  assert.equal(await findBarShown(), false, 'a find bar from the title bar');
});

test('pages are asked for Dutch first, by the server and in navigator.languages', async () => {
  const header = await page.evaluate(`fetch('/languages').then((answer) => answer.text())`);
  assert.match(header, /^nl-NL,nl;q=0\.9(,|$)/);
  assert.equal(await page.evaluate('navigator.languages[0]'), 'nl-NL');
  assert.equal(await page.evaluate('navigator.language'), 'nl-NL');
});

test("Qt's file chooser speaks Dutch", async () => {
  await clickInPage('#file-choice');
  // Qt's own widget dialog: the desktop here offers no chooser of its own.
  await waitForWidget('dialog', 'Openen');
  const names = (await bus.widgets(app.pid)).map((widget) => widget.name);
  for (const label of ['Zoeken in:', 'Bestandsnaam:', 'Bestanden van type:', 'Annuleren']) {
    assert.ok(names.includes(label), `${label} in ${names.join('|')}`);
  }
  await desktop().xdotool('key', 'Escape');
  await waitUntil(async () => (await widgets('dialog')).length === 0, { what: 'the chooser closed' });
});

const status = () => page.evaluate(`document.getElementById('dialog-status').textContent`);

// The page's dialog, its text and buttons; the page waits while it is open.
async function pageDialog() {
  const dialog = await waitUntil(async () => {
    const ids = await desktop().xdotool('search', '--onlyvisible', '--name', '^Velunor Portaal$')
        .catch(() => '');
    return ids.split('\n')[0];
  }, { what: 'a dialog titled Velunor Portaal' });
  await desktop().xdotool('windowactivate', '--sync', dialog);
  // A screen reader may learn of the dialog's widgets a moment after it shows.
  const shown = await waitUntil(async () => {
    const widgets = await bus.widgets(app.pid);
    return widgets.some((w) => w.role === 'push button') ? widgets : undefined;
  }, { what: "the dialog's buttons", intervalMs: 200 });
  return {
    texts: shown.filter((w) => w.role === 'label').map((w) => w.name),
    buttons: Object.fromEntries(shown.filter((w) => w.role === 'push button')
      .map((w) => [w.name, w])),
  };
}

async function dialogGone() {
  await waitUntil(async () => (await desktop().xdotool(
      'search', '--onlyvisible', '--name', '^Velunor Portaal$').catch(() => '')) === '',
  { what: 'the dialog closed' });
}

test('alert, confirm and prompt ask in Dutch dialogs named after the product', async () => {
  await clickInPage('#alert');
  let dialog = await pageDialog();
  assert.ok(dialog.texts.includes('Dit is een melding van het portaal.'), dialog.texts.join('|'));
  assert.deepEqual(Object.keys(dialog.buttons), ['OK']);
  await desktop().xdotool('key', 'Return');
  await dialogGone();
  await page.waitFor(`document.getElementById('dialog-status').textContent === 'Melding gezien.'`);

  for (const [key, outcome] of [['Escape', 'Geannuleerd.'], ['Return', 'Bevestigd.']]) {
    await clickInPage('#confirm');
    dialog = await pageDialog();
    assert.ok(dialog.texts.includes('Order 42 verwijderen?'), dialog.texts.join('|'));
    assert.deepEqual(Object.keys(dialog.buttons).sort(), ['Annuleren', 'OK']);
    await desktop().xdotool('key', key);
    await dialogGone();
    assert.equal(await status(), outcome);
  }

  await clickInPage('#prompt');
  dialog = await pageDialog();
  assert.ok(dialog.texts.includes('Hoe heet u?'), dialog.texts.join('|'));
  await desktop().xdotool('key', 'ctrl+a');
  await desktop().xdotool('type', '--delay', '20', 'De Vries');
  await desktop().xdotool('key', 'Return');
  await dialogGone();
  assert.equal(await status(), 'Naam: De Vries');
});

test('"Afsluiten" with an unsaved draft asks first: "Blijven" keeps the program and the draft',
     async () => {
  await clickInPage('#draft');
  await desktop().xdotool('type', '--delay', '20', 'Halve zin');
  await page.waitFor(`document.getElementById('draft').value === 'Halve zin'`);

  await bus.trayMenu('Afsluiten');
  let dialog = await pageDialog();
  assert.ok(dialog.texts.includes('Deze pagina verlaten?'), dialog.texts.join('|'));
  assert.deepEqual(Object.keys(dialog.buttons).sort(), ['Blijven', 'Verlaten']);
  await pressWidget(dialog.buttons.Blijven);
  await dialogGone();
  let ended = false;
  app.exited.then(() => { ended = true; });
  await sleep(1500);
  assert.equal(ended, false, 'the program ended');
  assert.equal(await page.evaluate(`document.getElementById('draft').value`), 'Halve zin');

  await bus.trayMenu('Afsluiten');
  dialog = await pageDialog();
  await pressWidget(dialog.buttons.Verlaten);
  assert.deepEqual(await app.exited, { code: 0, signal: null });
});

test('the zoom of the main window and of a pop-out comes back after a restart', async () => {
  await start();
  const ratio = (view) => view.evaluate('devicePixelRatio');
  await focusPage();
  await desktop().xdotool('key', 'ctrl+plus', 'ctrl+plus');
  await waitUntil(async () => Math.abs((await ratio(page)) - 1.25) < 0.01, { what: 'main 125 %' });

  const orders = `${setting.portal.origin}/dashboard/orders/`;
  await page.evaluate(`window.__VELUNOR_HOST__.invoke('desktop_open_window',
                                                      { path: '/dashboard/orders/' })`);
  let popout = await app.page(orders);
  const popoutWindow = await waitUntil(async () => {
    for (const id of await desktop().visibleWindows(app.pid)) {
      if (id !== windowId && (await desktop().geometry(id)).width > 400) return id;
    }
    return undefined;
  }, { what: 'the pop-out window' });
  const p = await desktop().geometry(popoutWindow);
  await click(p.x + p.width - 60, p.y + p.height - 60);
  await desktop().xdotool('key', 'ctrl+minus');
  await waitUntil(async () => Math.abs((await ratio(popout)) - 0.9) < 0.01, { what: 'pop-out 90 %' });
  popout.close();
  page.close();
  assert.deepEqual(await app.quit(), { code: 0, signal: null });

  await start();
  popout = await app.page(orders);
  try {
    await waitUntil(async () => Math.abs((await ratio(page)) - 1.25) < 0.01,
                    { what: 'main 125 % again', timeoutMs: 10_000 });
    await waitUntil(async () => Math.abs((await ratio(popout)) - 0.9) < 0.01,
                    { what: 'pop-out 90 % again', timeoutMs: 10_000 });
  } finally {
    popout.close();
  }
});
