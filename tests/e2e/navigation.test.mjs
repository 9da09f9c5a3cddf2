// The navigation policy in the real application: what stays in the page
// view, what goes to the desktop's handler (a recording xdg-open), what is
// dropped, and what opens the engine's own window.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startDesktop } from './desktop.mjs';
import { makeHome, startApp, waitUntil } from './app.mjs';
import { startDemoPortal } from '../../tools/demo-portal/portal.mjs';
import { sleep } from '../support/cdp.mjs';

let desktop;
let portal;
let home;
let app;
let page;

before(async () => {
  desktop = await startDesktop();
  portal = await startDemoPortal();
  home = await makeHome();
  app = await startApp(desktop, home, { env: { VELUNOR_PORTAL_URL: portal.dashboard } });
  page = await app.page(portal.dashboard);
});

after(async () => {
  page?.close();
  await app?.kill();
  await home?.remove();
  await portal?.close();
  await desktop?.stop();
});

const port = () => new URL(portal.origin).port;

// Brings the view back to the dashboard and clears the record of handed-over
// addresses.
async function reset() {
  const location = await page.evaluate('location.href').catch(() => '');
  if (location !== portal.dashboard) {
    await page.evaluate(`location.href = ${JSON.stringify(portal.dashboard)}`).catch(() => {});
  }
  await page.waitFor(`location.href === ${JSON.stringify(portal.dashboard)} &&
                      document.readyState === 'complete'`);
  const seen = (await home.opened()).length;
  return async () => (await home.opened()).slice(seen);
}

// A link made for the occasion, followed by a real click through the X
// server: the engine hands schemes such as mailto: over only on a user's
// gesture.
async function clickLink(href, target = '') {
  await page.evaluate(`(() => {
    document.getElementById('test-link')?.remove();
    const link = document.createElement('a');
    link.id = 'test-link';
    link.href = ${JSON.stringify(href)};
    link.target = ${JSON.stringify(target)};
    link.textContent = 'link';
    link.style.cssText = 'position: fixed; left: 0; top: 0; width: 200px; height: 100px; ' +
                         'display: block; background: orange; z-index: 10';
    document.body.append(link);
  })()`);
  const g = await desktop.geometry(await app.mainWindow());
  await desktop.xdotool('mousemove', String(g.x + 100), String(g.y + 36 + 50));
  await desktop.xdotool('click', '1');
}

async function viewUrl() {
  const targets = await app.targets();
  return targets.find((t) => t.id === page.targetId)?.url;
}

test('addresses outside the allowed hosts go to the desktop, others are dropped', async () => {
  const cases = [
    { href: 'https://example.com/a?b=1#c', opened: ['https://example.com/a?b=1#c'] },
    { href: 'mailto:support@velunor.nl', opened: ['mailto:support@velunor.nl'] },
    { href: 'https://www.portaal.velunor.nl/', opened: ['https://www.portaal.velunor.nl/'] },
    { href: () => `http://[::1]:${port()}/dashboard/`, opened: () => [`http://[::1]:${port()}/dashboard/`] },
    { href: () => `http://127.0.0.2:${port()}/dashboard/`, opened: () => [`http://127.0.0.2:${port()}/dashboard/`] },
    { href: 'tel:+31205550100', opened: [] },
    { href: 'file:///etc/hostname', opened: [] },
  ];
  for (const c of cases) {
    const href = typeof c.href === 'function' ? c.href() : c.href;
    const expected = typeof c.opened === 'function' ? c.opened() : c.opened;
    const handedOver = await reset();
    await clickLink(href);
    if (expected.length) {
      await waitUntil(async () => (await handedOver()).length > 0, { what: `hand-over of ${href}` });
    } else {
      await sleep(500);
    }
    assert.deepEqual(await handedOver(), expected, href);
    assert.equal(await page.evaluate('location.href'), portal.dashboard, `${href} left the view`);
  }
});

test('with the portal on loopback, loopback hosts stay in the view on any port and either web scheme', async () => {
  const another = await startDemoPortal();  // loopback on another port
  try {
    const cases = [
      { href: `http://localhost:${port()}/orders/`, commands: true },
      { href: `http://LOCALHOST:${port()}/orders/` },
      { href: `${another.origin}/orders/`, commands: true },
      { href: `https://localhost:${port()}/orders/` },  // no TLS there: an error page, but in the view
    ];
    for (const { href, commands } of cases) {
      const handedOver = await reset();
      await clickLink(href);
      const expected = href.replace('LOCALHOST', 'localhost');
      await waitUntil(async () => (await viewUrl()) === expected, { what: `view on ${expected}` });
      assert.deepEqual(await handedOver(), [], href);
      if (!commands) continue;
      await page.waitFor(`location.href === ${JSON.stringify(expected)} && document.readyState === 'complete'`);
      assert.equal(await page.evaluate(`window.__VELUNOR_HOST__.invoke('desktop_set_badge', { count: 0 })
                                            .then(() => 'admitted', String)`), 'admitted', href);
    }
  } finally {
    await another.close();
  }
});

test('with the portal off loopback, loopback pages are foreign', async () => {
  // A portal on 127.0.0.2 stands in for the production address, which is not
  // on loopback either and cannot be reached here.
  const elsewhere = await startDemoPortal({ host: '127.0.0.2' });
  const otherHome = await makeHome();
  const other = await startApp(desktop, otherHome, { env: { VELUNOR_PORTAL_URL: elsewhere.dashboard } });
  let view;
  try {
    view = await other.page(elsewhere.dashboard);
    for (const href of [`${portal.origin}/dashboard/`, `http://localhost:${port()}/dashboard/`]) {
      const seen = (await otherHome.opened()).length;
      // As a foreign frame's script would move the window.
      await view.evaluate(`void (location.href = ${JSON.stringify(href)})`);
      await waitUntil(async () => (await otherHome.opened()).length > seen, { what: `hand-over of ${href}` });
      assert.deepEqual((await otherHome.opened()).slice(seen), [href]);
      assert.equal(await view.evaluate('location.href'), elsewhere.dashboard);
    }
  } finally {
    view?.close();
    await other.kill();
    await otherHome.remove();
    await elsewhere.close();
  }
});

test('new windows: portal pages go to the browser, about:blank opens the engine window', async () => {
  const orders = `${portal.origin}/orders/`;
  let handedOver = await reset();
  await clickLink(orders, '_blank');
  await waitUntil(async () => (await handedOver()).length === 1, { what: 'target _blank hand-over' });
  assert.deepEqual(await handedOver(), [orders]);

  handedOver = await reset();
  await page.evaluate(`void window.open(${JSON.stringify(orders)})`);
  await waitUntil(async () => (await handedOver()).length === 1, { what: 'window.open hand-over' });
  assert.deepEqual(await handedOver(), [orders]);

  handedOver = await reset();
  const windowsBefore = (await desktop.visibleWindows(app.pid)).length;
  const opened = await page.evaluate(`(() => {
    const child = window.open('about:blank');
    if (!child) return false;
    child.document.title = 'engine window';
    window.engineWindow = child;
    return true;
  })()`);
  assert.equal(opened, true);
  await waitUntil(async () => (await desktop.visibleWindows(app.pid)).length === windowsBefore + 1,
                  { what: 'the engine window' });
  assert.deepEqual(await handedOver(), []);
  assert.equal(await page.evaluate('location.href'), portal.dashboard);
  // Its console stays in it, as the portal's does.
  await page.evaluate(`window.engineWindow.console.error('console-of-the-engine-window')`);
  await page.evaluate(`console.error('console-of-the-portal')`);
  await sleep(500);
  assert.doesNotMatch(app.stderr(), /console-of-the/);
});
