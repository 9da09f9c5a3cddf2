// The navigation policy in the real application: what stays in the page
// view, what goes to the desktop's handler (a recording xdg-open), what is
// dropped, and what opens the engine's own window and what that window may
// show. A server on 127.0.0.2 plays a foreign site.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { startDesktop } from './desktop.mjs';
import { makeHome, startApp, waitUntil } from './app.mjs';
import { startDemoPortal } from '../../tools/demo-portal/portal.mjs';
import { sleep } from '../support/cdp.mjs';

let desktop;
let portal;
let home;
let app;
let page;
let mainWindow;  // its X id, taken while it is the only window
let foreign;

// A foreign site: /frame tries twenty times to open a window and send it to
// ?to= as soon as it loads, tells its parent when it has, and tries once more
// on a click; any other path is a look-alike sign-in page.
function foreignPage(request, response) {
  const address = new URL(request.url, 'http://127.0.0.2');
  response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
  if (address.pathname !== '/frame') {
    response.end('<!doctype html><meta charset="utf-8"><title>Velunor Portaal</title><input type="password">');
    return;
  }
  const to = JSON.stringify(address.searchParams.get('to') ?? '/').replaceAll('</', '<\\/');
  response.end(`<!doctype html><meta charset="utf-8"><title>Advertentie</title>
    <button style="position: fixed; inset: 0; width: 100%; height: 100%">Klik</button>
    <script>
      const openAndSend = () => {
        const opened = window.open('about:blank');
        if (opened) opened.location = ${to};
        return Boolean(opened);
      };
      for (let i = 0; i < 20; i++) openAndSend();
      parent.postMessage('tried', '*');
      document.querySelector('button').onclick = openAndSend;
    </script>`);
}

function startForeignSite() {
  const server = http.createServer(foreignPage);
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.2', () => resolve({
      origin: `http://127.0.0.2:${server.address().port}`,
      close: () => new Promise((done) => { server.closeAllConnections(); server.close(() => done()); }),
    }));
  });
}

before(async () => {
  desktop = await startDesktop();
  portal = await startDemoPortal();
  foreign = await startForeignSite();
  home = await makeHome();
  app = await startApp(desktop, home, { env: { VELUNOR_PORTAL_URL: portal.dashboard } });
  page = await app.page(portal.dashboard);
  mainWindow = await app.mainWindow();
});

after(async () => {
  page?.close();
  await app?.kill();
  await home?.remove();
  await portal?.close();
  await foreign?.close();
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

// Puts the element that `make` (a script expression) gives at the page's top
// left and clicks it through the X server: a user's gesture, which the engine
// asks for before it hands a scheme such as mailto: over or opens a window.
async function clickElement(make) {
  await placeElement(make);
  await clickAgain();
}

async function placeElement(make) {
  await page.evaluate(`(() => {
    document.getElementById('test-target')?.remove();
    const element = ${make};
    element.id = 'test-target';
    element.style.cssText = 'position: fixed; left: 0; top: 0; width: 200px; height: 100px; ' +
                            'display: block; background: orange; border: 0; z-index: 10';
    document.body.append(element);
  })()`);
}

// Clicks the placed element once more, with the main window raised above
// any window the last click opened.
async function clickAgain() {
  await desktop.xdotool('windowactivate', '--sync', mainWindow);
  const g = await desktop.geometry(mainWindow);
  await desktop.xdotool('mousemove', String(g.x + 100), String(g.y + 36 + 50));
  await desktop.xdotool('click', '1');
}

function clickLink(href, target = '') {
  return clickElement(`Object.assign(document.createElement('a'), {
    href: ${JSON.stringify(href)}, target: ${JSON.stringify(target)}, textContent: 'link' })`);
}

// A button whose click runs `script` in the portal page.
function clickButton(script) {
  return clickElement(`Object.assign(document.createElement('button'), {
    textContent: 'button', onclick: () => { ${script} } })`);
}

const windowCount = async () => (await desktop.visibleWindows(app.pid)).length;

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
  await clickButton(`window.open(${JSON.stringify(orders)})`);
  await waitUntil(async () => (await handedOver()).length === 1, { what: 'window.open hand-over' });
  assert.deepEqual(await handedOver(), [orders]);

  handedOver = await reset();
  const windowsBefore = await windowCount();
  await clickButton(`window.engineWindow = window.open('about:blank', '', 'width=300,height=200');
                     window.engineWindow.document.title = 'engine window';`);
  await waitUntil(async () => (await windowCount()) === windowsBefore + 1,
                  { what: 'the engine window' });
  assert.deepEqual(await handedOver(), []);
  assert.equal(await page.evaluate('location.href'), portal.dashboard);
  // Its console stays in it, as the portal's does.
  await page.evaluate(`window.engineWindow.console.error('console-of-the-engine-window')`);
  await page.evaluate(`console.error('console-of-the-portal')`);
  await sleep(500);
  assert.doesNotMatch(app.stderr(), /console-of-the/);
  await page.evaluate('window.engineWindow.close()');
  await waitUntil(async () => (await windowCount()) === windowsBefore, { what: 'the window closed' });
});

test('without a gesture no window opens and nothing is handed over', async () => {
  const handedOver = await reset();
  const windowsBefore = await windowCount();
  const opened = await page.evaluate(`(() => {
    let opened = 0;
    for (let i = 0; i < 20; i++) {
      if (window.open(i % 2 ? 'about:blank' : ${JSON.stringify(`${portal.origin}/orders/`)})) opened++;
    }
    return opened;
  })()`);
  await sleep(1000);
  assert.equal(await windowCount(), windowsBefore);
  assert.deepEqual(await handedOver(), []);
  // The engine hands the script a window object all the same; it shows nothing.
  assert.equal(opened, 20);
});

test('an engine window keeps the policy at every navigation', async () => {
  const handedOver = await reset();
  const windowsBefore = await windowCount();
  const phishing = `${foreign.origin}/login`;
  const open = `window.engineWindow = window.open('about:blank', '', 'width=300,height=200')`;

  // Sent away from the blank page at once: handed over, and the empty window goes.
  await clickButton(`${open}; window.engineWindow.location = ${JSON.stringify(phishing)};`);
  await waitUntil(async () => (await handedOver()).length === 1, { what: 'hand-over of the first navigation' });
  assert.deepEqual(await handedOver(), [phishing]);
  await waitUntil(async () => (await windowCount()) === windowsBefore, { what: 'the empty window closed' });

  // A portal page stays in it; a foreign page later is handed over, and the
  // window keeps its page.
  const orders = `${portal.origin}/orders/`;
  await clickButton(`${open}; window.engineWindow.location = ${JSON.stringify(orders)};`);
  await waitUntil(async () => (await page.evaluate(`window.engineWindow.document.readyState === 'complete' &&
                                                     window.engineWindow.location.href`)) === orders,
                  { what: 'the portal page in the engine window' });
  await page.evaluate(`void (window.engineWindow.location = ${JSON.stringify(`${phishing}?later`)})`);
  await waitUntil(async () => (await handedOver()).length === 2, { what: 'hand-over of a later navigation' });
  assert.deepEqual(await handedOver(), [phishing, `${phishing}?later`]);
  await sleep(300);
  assert.equal(await windowCount(), windowsBefore + 1);
  assert.equal(await page.evaluate('window.engineWindow.location.href'), orders);
  await page.evaluate('window.engineWindow.close()');
  await waitUntil(async () => (await windowCount()) === windowsBefore, { what: 'the window closed' });
});

test('a foreign frame opens nothing by itself, and its window cannot show its own page', async () => {
  const handedOver = await reset();
  const windowsBefore = await windowCount();
  const phishing = `${foreign.origin}/login`;
  const tried = page.evaluate(`new Promise((resolve) => {
    window.addEventListener('message', (event) => resolve(event.data), { once: true });
  })`);
  await placeElement(`Object.assign(document.createElement('iframe'), {
    src: ${JSON.stringify(`${foreign.origin}/frame?to=${encodeURIComponent(phishing)}`)} })`);
  // The frame tried as soon as it loaded, before the click reached it.
  assert.equal(await tried, 'tried');
  await sleep(500);
  assert.equal(await windowCount(), windowsBefore);
  assert.deepEqual(await handedOver(), []);

  // Its click is a gesture: one window, whose page goes to the browser.
  await clickAgain();
  await waitUntil(async () => (await handedOver()).length === 1, { what: 'hand-over from the frame\'s window' });
  assert.deepEqual(await handedOver(), [phishing]);
  await waitUntil(async () => (await windowCount()) === windowsBefore, { what: 'the empty window closed' });
});

test('a page has at most five engine windows open at once', async () => {
  await reset();
  const windowsBefore = await windowCount();
  await clickButton(`(window.engineWindows ??= []).push(window.open('about:blank', '', 'width=200,height=150'))`);
  for (let open = 1; open <= 5; open++) {
    await waitUntil(async () => (await windowCount()) === windowsBefore + open, { what: `window ${open}` });
    if (open < 5) await clickAgain();
  }
  await clickAgain();
  await clickAgain();
  await sleep(1000);
  assert.equal(await windowCount(), windowsBefore + 5);
  // Once one is closed, the next click opens one again.
  await page.evaluate('window.engineWindows[0].close()');
  await waitUntil(async () => (await windowCount()) === windowsBefore + 4, { what: 'one closed' });
  await clickAgain();
  await waitUntil(async () => (await windowCount()) === windowsBefore + 5, { what: 'one more' });
  await page.evaluate('window.engineWindows.forEach((w) => w.close())');
  await waitUntil(async () => (await windowCount()) === windowsBefore, { what: 'all closed' });
});
