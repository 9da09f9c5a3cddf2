// The title bar in the real application: its buttons act on the portal page
// and the window, the drag region moves and maximises the window, and only
// granted views reach the commands.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { startDesktopAndPortal, stopDesktopAndPortal } from './fixture.mjs';
import { makeHome, startApp, waitUntil } from './app.mjs';
import { startDemoPortal } from '../../tools/demo-portal/portal.mjs';
import { sleep } from '../support/cdp.mjs';

let desktop;
let portal;
before(async () => ({ desktop, portal } = await startDesktopAndPortal()));
after(() => stopDesktopAndPortal({ desktop, portal }));

async function withApp(env, body) {
  const home = await makeHome();
  const app = await startApp(desktop, home, { env: { VELUNOR_PORTAL_URL: portal.dashboard, ...env } });
  const clients = [];
  try {
    const windowId = await app.mainWindow();
    const bar = await app.bar();
    clients.push(bar);
    await bar.waitFor('typeof window.velunorBar === "object"');
    // Real pointer input through the X server onto the title bar.
    const pointAt = async (selector) => {
      const { x, y } = await bar.centreOf(selector);
      const g = await desktop.geometry(windowId);
      return [Math.round(g.x + x), Math.round(g.y + y)];
    };
    const clickBar = async (selector, repeat = 1) => {
      const [x, y] = await pointAt(selector);
      await desktop.xdotool('mousemove', String(x), String(y));
      await desktop.xdotool('click', '--repeat', String(repeat), '--delay', '80', '1');
    };
    await body({ app, bar, windowId, clickBar, pointAt, track: (c) => clients.push(c) });
  } finally {
    for (const client of clients) client.close();
    await app.kill();
    await home.remove();
  }
}

const invokeFrom = (client, command, args) => client.evaluate(
    `window.__VELUNOR_HOST__.invoke(${JSON.stringify(command)}, ${JSON.stringify(args ?? {})})
       .then((value) => ({ value }), (error) => ({ error }))`);

test('navigation buttons act on the portal page and give it the focus', async () => {
  await withApp({}, async ({ app, clickBar, track }) => {
    const page = await app.page(portal.dashboard);
    track(page);
    await page.evaluate('document.getElementById("orders-link").click()');
    await page.waitFor('location.pathname === "/orders/" && document.readyState === "complete"');
    const steps = [
      ['[data-nav="back"]', '/dashboard/'],
      ['[data-nav="forward"]', '/orders/'],
      ['[data-nav="home"]', '/dashboard/'],
    ];
    for (const [button, path] of steps) {
      await clickBar(button);
      await page.waitFor(`location.pathname === ${JSON.stringify(path)} &&
                          document.readyState === "complete"`);
      await page.waitFor('document.hasFocus()');
    }
    await page.evaluate('window.__marker = 1');
    await clickBar('[data-nav="reload"]');
    await page.waitFor('window.__marker === undefined && document.readyState === "complete"');
  });
});

test('window buttons act on the window and the maximise icon follows', async () => {
  await withApp({}, async ({ app, bar, windowId, clickBar }) => {
    const maximizedIcon = 'document.getElementById("maximize").classList.contains("maximized")';
    await clickBar('[data-window="maximize"]');
    await waitUntil(async () => (await desktop.netState(windowId)).includes('MAXIMIZED_HORZ'),
                    { what: 'maximised' });
    await bar.waitFor(maximizedIcon);
    await clickBar('[data-window="maximize"]');
    await waitUntil(async () => !(await desktop.netState(windowId)).includes('MAXIMIZED'),
                    { what: 'restored' });
    await bar.waitFor(`!${maximizedIcon}`);

    // A double press on the drag region toggles maximised, a press on a
    // button inside it does not.
    await clickBar('#title', 2);
    await waitUntil(async () => (await desktop.netState(windowId)).includes('MAXIMIZED_HORZ'),
                    { what: 'maximised by a double press' });
    await bar.waitFor(maximizedIcon);
    await clickBar('#title', 2);
    await bar.waitFor(`!${maximizedIcon}`);

    await clickBar('[data-window="fullscreen"]');
    await waitUntil(async () => (await desktop.netState(windowId)).includes('FULLSCREEN'),
                    { what: 'full screen' });
    await bar.waitFor('document.getElementById("fullscreen").title === "Volledig scherm sluiten"');
    await clickBar('[data-window="fullscreen"]');
    await waitUntil(async () => !(await desktop.netState(windowId)).includes('FULLSCREEN'),
                    { what: 'full screen off' });

    await clickBar('[data-window="minimize"]');
    await waitUntil(async () => (await desktop.netState(windowId)).includes('HIDDEN'),
                    { what: 'minimised' });
    await desktop.xdotool('windowactivate', '--sync', windowId);

    await clickBar('[data-window="close"]');
    await waitUntil(async () => (await desktop.visibleWindows(app.pid)).length === 0,
                    { what: 'hidden by close' });
    assert.equal(await Promise.race([app.exited.then(() => 'ended'), sleep(300).then(() => 'runs')]),
                 'runs');
  });
});

test('dragging the title moves the window, dragging a button does not', async () => {
  await withApp({}, async ({ windowId, pointAt }) => {
    const drag = async (selector) => {
      const [x, y] = await pointAt(selector);
      await desktop.xdotool('mousemove', String(x), String(y));
      await desktop.xdotool('mousedown', '1');
      for (let step = 1; step <= 10; step++) {
        await desktop.xdotool('mousemove', String(x - step * 15), String(y + step * 10));
        await sleep(30);
      }
      await desktop.xdotool('mouseup', '1');
    };
    const start = await desktop.geometry(windowId);
    await drag('[data-nav="home"]');
    await sleep(300);
    assert.deepEqual(await desktop.geometry(windowId), start);
    const before = start;
    await drag('#title');
    const after = await waitUntil(async () => {
      const g = await desktop.geometry(windowId);
      return g.x !== before.x || g.y !== before.y ? g : undefined;
    }, { what: 'moved window' });
    assert.ok(Math.abs(after.x - (before.x - 150)) <= 20, `x ${before.x} → ${after.x}`);
    assert.ok(Math.abs(after.y - (before.y + 100)) <= 20, `y ${before.y} → ${after.y}`);
  });
});

const MISSING_NOTICE = 'invalid args `notice` for command `desktop_notify`: missing required key';

test('the portal page is refused the title bar commands and host operations', async () => {
  await withApp({}, async ({ app, track }) => {
    const page = await app.page(portal.dashboard);
    track(page);
    for (const command of ['window_action', 'install_update', 'portal_nav', 'start_window_drag',
                           'toggle_maximize', 'toast_action']) {
      assert.deepEqual(await invokeFrom(page, command, { action: 'maximize' }),
                       { error: `Command ${command} not allowed by ACL` }, command);
    }
    // Granted: the call reaches the command handler, which reads its arguments.
    assert.deepEqual(await invokeFrom(page, 'desktop_notify', {}), { error: MISSING_NOTICE });
  });
});

test('a portal address on another loopback host stays in the view but reaches nothing', async () => {
  const other = await startDemoPortal({ host: '127.0.0.2' });
  try {
    await withApp({ VELUNOR_PORTAL_URL: other.dashboard }, async ({ app, track }) => {
      const page = await app.page(other.dashboard);
      track(page);
      await page.evaluate('document.getElementById("orders-link").click()');
      await page.waitFor(`location.href === ${JSON.stringify(`${other.origin}/orders/`)}`);
      for (const command of ['desktop_ready', 'desktop_notify', 'desktop_set_badge']) {
        assert.deepEqual(await invokeFrom(page, command, { count: 1 }),
                         { error: `Command ${command} not allowed by ACL` }, command);
      }
    });
  } finally {
    await other.close();
  }
});

test('an iframe of another origin inside the portal page cannot invoke anything', async () => {
  // The frame's page tries every way in and reports to its parent.
  const framePage = `<!doctype html><script>
    const report = (result) => parent.postMessage(result, '*');
    const tries = {};
    tries.ownApi = typeof window.__VELUNOR_HOST__;
    try { tries.parentApi = typeof parent.__VELUNOR_HOST__; } catch (e) { tries.parentApi = e.name; }
    const transport = window.qt && window.qt.webChannelTransport;
    tries.transport = typeof transport;
    let answered = false;
    if (transport) {
      transport.onmessage = () => { answered = true; };
      transport.send(JSON.stringify({ type: 3, id: 1 }));
      transport.send(JSON.stringify({ type: 6, object: 'velunorHost', method: 'invoke',
                                      args: [1, 'desktop_notify', '{}'], id: 2 }));
    }
    setTimeout(() => report({ ...tries, answered }), 1000);
  </script>`;
  const frameServer = http.createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html' });
    response.end(framePage);
  });
  // Served on 127.0.0.1 but addressed as localhost: another origin than the
  // portal's, which the engine resolves itself.
  await new Promise((resolve) => frameServer.listen(0, '127.0.0.1', resolve));
  const frameUrl = `http://localhost:${frameServer.address().port}/`;
  try {
    await withApp({}, async ({ app, track }) => {
      const page = await app.page(portal.dashboard);
      track(page);
      const report = await page.evaluate(`new Promise((resolve) => {
        addEventListener('message', (event) => resolve(event.data));
        const frame = document.createElement('iframe');
        frame.src = ${JSON.stringify(frameUrl)};
        document.body.append(frame);
      })`);
      assert.equal(report.ownApi, 'undefined');
      assert.equal(report.parentApi, 'SecurityError');
      assert.equal(report.answered, false);
      // The page itself still reaches the host.
      assert.deepEqual(await invokeFrom(page, 'desktop_notify', {}), { error: MISSING_NOTICE });
    });
  } finally {
    frameServer.close();
  }
});

test('the title bar is drawn and its buttons work while the portal has not answered', async (t) => {
  // A portal that takes the request and holds it until the test ends.
  const held = [];
  const slowPortal = http.createServer((request, response) => { held.push(response); });
  await new Promise((resolve) => slowPortal.listen(0, '127.0.0.1', resolve));
  const firstPaint = await desktop.watch('watch-first-paint', 30);
  try {
    await withApp({ VELUNOR_PORTAL_URL: `http://127.0.0.1:${slowPortal.address().port}/` },
                  async ({ bar, windowId, clickBar }) => {
      // Something is drawn along the window's top: the bar, not a blank strip.
      const [map, paint] = await waitUntil(async () => (firstPaint.lines.length >= 2
        ? firstPaint.lines.map((line) => Number(line.split(' ')[1])) : undefined),
      { what: 'first paint of the title bar' });
      t.diagnostic(`title bar drawn ${(paint - map).toFixed(0)} ms after the window appeared`);
      assert.equal(await bar.evaluate(`[...document.querySelectorAll('.controls button, .nav button')]
          .every((button) => button.getBoundingClientRect().width > 0)`), true);
      await clickBar('[data-window="minimize"]');
      await waitUntil(async () => (await desktop.netState(windowId)).includes('HIDDEN'),
                      { what: 'minimised' });
      assert.ok(held.length >= 1 && held.every((response) => !response.writableEnded),
                'the portal has not answered yet');
    });
  } finally {
    firstPaint.stop();
    for (const response of held) response.destroy();
    slowPortal.close();
  }
});
