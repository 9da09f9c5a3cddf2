// Failures in the real application: a page view whose renderer dies shows
// the Dutch recovery page and then the portal again, and desktop events sent
// meanwhile wait for the new page's desktop_ready; a portal that is down at
// start shows the Dutch page and loads by itself once it answers; a dead title
// bar or notification page loads again by itself.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { join } from 'node:path';
import { startDesktop } from './desktop.mjs';
import { binDir, freePort, makeHome, startApp, waitUntil } from './app.mjs';
import { startDemoPortal } from '../../tools/demo-portal/portal.mjs';
import { CdpClient } from '../support/cdp.mjs';

let desktop;
before(async () => { desktop = await startDesktop(); });
after(() => desktop?.stop());

// The text of the page view once it shows one of the Dutch pages.
async function dutchPageText(app, title) {
  return waitUntil(async () => {
    for (const target of await app.targets()) {
      if (target.type !== 'page' || target.url.startsWith('velunor:')) continue;
      const client = await CdpClient.connect(target);
      try {
        const text = await client.evaluate(
            `document.title === ${JSON.stringify(title)} && document.body.innerText`);
        if (text) return text;
      } finally {
        client.close();
      }
    }
    return undefined;
  }, { what: `the page "${title}"`, intervalMs: 200 });
}

test('a dead renderer brings the recovery page, then the portal, and events wait for it',
     async () => {
  const portal = await startDemoPortal();
  const home = await makeHome();
  const address = `${portal.dashboard}?ready=later`;
  const app = await startApp(desktop, home, { env: { VELUNOR_PORTAL_URL: address } });
  try {
    let page = await app.page(address);
    await page.evaluate('window.declareReady()');
    await page.send('Page.crash').catch(() => {});
    page.close();
    const text = await dutchPageText(app, 'Pagina gestopt');
    assert.match(text, /onverwacht gestopt/);
    assert.match(text, /Opnieuw laden/);

    // A phone link handed over by a later start while the portal is away.
    const later = spawn(join(binDir, 'velunor-portal'), ['tel:123'], {
      env: { ...desktop.env, ...home.env, VELUNOR_PORTAL_URL: address }, stdio: 'ignore' });
    assert.equal(await new Promise((resolve) => later.once('exit', resolve)), 0);

    // The recovery page stands at the portal's address too: wait for the portal.
    page = await app.page(address);
    await page.waitFor(`typeof window.declareReady === 'function'`, 20_000);
    assert.deepEqual(await page.evaluate('window.__desktopEvents'), [],
                     'held until the new page is ready');
    await page.evaluate('window.declareReady()');
    await page.waitFor('window.__desktopEvents.length === 1');
    assert.deepEqual(await page.evaluate('window.__desktopEvents'), [{ type: 'dial', number: '123' }]);
    page.close();
  } finally {
    await app.kill();
    await home.remove();
    await portal.close();
  }
});

test('a portal that is down at start shows the Dutch page and loads once it answers', async () => {
  const port = await freePort();
  const home = await makeHome();
  const dashboard = `http://127.0.0.1:${port}/dashboard/`;
  const app = await startApp(desktop, home, { env: { VELUNOR_PORTAL_URL: dashboard } });
  let portal;
  try {
    const text = await dutchPageText(app, 'Portaal niet bereikbaar');
    assert.match(text, /niet bereikbaar/);
    assert.match(text, /Opnieuw proberen/);
    assert.doesNotMatch(text, /This site can|ERR_/);
    portal = await startDemoPortal({ port });
    const page = await app.page(dashboard);
    assert.equal(await page.evaluate('document.querySelector("h1").textContent.length > 0'), true);
    page.close();
  } finally {
    await app.kill();
    await home.remove();
    await portal?.close();
  }
});

test('a dead title bar or notification page loads again by itself', async () => {
  const portal = await startDemoPortal();
  const home = await makeHome();
  const app = await startApp(desktop, home, { env: { VELUNOR_PORTAL_URL: portal.dashboard } });
  try {
    for (const [what, view] of [['title bar', app.bar], ['notification page', app.toast]]) {
      const before = await view();
      await before.evaluate('window.marker = 1');
      await before.send('Page.crash').catch(() => {});
      before.close();
      // A new document where the old one's marker is gone.
      await waitUntil(async () => {
        const after = await view();
        try {
          return await after.evaluate(`document.readyState === 'complete' &&
                                       window.marker === undefined`);
        } finally {
          after.close();
        }
      }, { what: `the ${what} loaded again`, intervalMs: 200 });
    }
  } finally {
    await app.kill();
    await home.remove();
    await portal.close();
  }
});

// Now and then the engine starts the renderer that replaces a dead one
// without the page's own scripts, and every later document of the view
// would lack the desktop API: no command, no event, no card given back (one
// crash in twenty or so on a two-core machine).
test('after each of thirty renderer crashes the notification page has the desktop API',
     async () => {
  const portal = await startDemoPortal();
  const home = await makeHome();
  const app = await startApp(desktop, home, { env: { VELUNOR_PORTAL_URL: portal.dashboard } });
  try {
    for (let round = 1; round <= 30; round++) {
      const before = await app.toast();
      await before.evaluate('window.marker = 1');
      await before.send('Page.crash').catch(() => {});
      before.close();
      await waitUntil(async () => {
        const after = await app.toast();
        try {
          return await after.evaluate(`document.readyState === 'complete' &&
                                       window.marker === undefined &&
                                       typeof window.__VELUNOR_HOST__?.invoke === 'function'`);
        } finally {
          after.close();
        }
      }, { what: `the page with the API after crash ${round}`, intervalMs: 200, timeoutMs: 10_000 });
    }
  } finally {
    await app.kill();
    await home.remove();
    await portal.close();
  }
});
