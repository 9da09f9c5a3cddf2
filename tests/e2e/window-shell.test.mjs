// The main portal window in the real application: views, the page object,
// closing, layout at scale 1.5, the window-state store (also one that asks
// for more than the screen) and the packaged pages' security policy.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { startDesktopAndPortal, stopDesktopAndPortal } from './fixture.mjs';
import { makeHome, startApp, waitUntil, processTreePssKiB, PACKAGED_BAR } from './app.mjs';
import { sleep } from '../support/cdp.mjs';

let desktop;
let portal;
before(async () => ({ desktop, portal } = await startDesktopAndPortal()));
after(() => stopDesktopAndPortal({ desktop, portal }));

async function withApp(options, body) {
  const home = options.home ?? await makeHome();
  const app = await startApp(desktop, home, {
    env: { VELUNOR_PORTAL_URL: portal.dashboard, QT_SCALE_FACTOR: '1.5', ...options.env },
  });
  try {
    await body(app, home);
  } finally {
    await app.kill();
    if (!options.home) await home.remove();
  }
}

test('views show the packaged title bar and the portal, with the desktop object', async () => {
  await withApp({}, async (app) => {
    const bar = await app.bar();
    const page = await app.page(portal.dashboard);
    await bar.waitFor('document.readyState === "complete" && typeof window.velunorBar === "object"');
    await page.waitFor('document.readyState === "complete"');
    const desktopObject = await page.evaluate(`(() => {
      'use strict';
      const d = window.__VELUNOR_DESKTOP__;
      let changed = true;
      try { d.platform = 'windows'; } catch { changed = false; }
      return { json: JSON.stringify(d), frozen: Object.isFrozen(d), changed };
    })()`);
    assert.deepEqual(desktopObject, {
      json: '{"platform":"linux","popout":false,"version":"0.3.1"}', frozen: true, changed: false,
    });
    assert.equal(await bar.evaluate('window.__VELUNOR_POPOUT__'), false);
    // The shortened page title reaches the bar.
    await bar.waitFor('document.getElementById("title").textContent === "Dashboard"');
    // The window manager gets the page's title as it is, markers included.
    const windowId = await app.mainWindow();
    for (const title of ['Orders [*] open', '[*][*] x [*', 'Één — 注文']) {
      await page.evaluate(`document.title = ${JSON.stringify(title)}`);
      await waitUntil(async () => (await desktop.xprop('-id', windowId, '_NET_WM_NAME'))
        .endsWith(` = ${JSON.stringify(title)}`), { what: `window title ${title}` });
    }
    bar.close();
    page.close();
  });
});

test('at scale 1.5 the bar and the page get their logical bounds', async () => {
  await withApp({}, async (app) => {
    const windowId = await app.mainWindow();
    const geometry = await desktop.geometry(windowId);
    assert.deepEqual([geometry.width, geometry.height], [2160, 1350]);
    const bar = await app.bar();
    const page = await app.page(portal.dashboard);
    await page.waitFor('document.readyState === "complete"');
    assert.deepEqual(await bar.evaluate('[innerWidth, innerHeight, devicePixelRatio]'), [1440, 36, 1.5]);
    assert.deepEqual(await page.evaluate('[innerWidth, innerHeight]'), [1440, 864]);
    // The page starts 36 logical (54 physical) pixels down: the pointer just
    // below that line is over the page, just above it over the bar.
    const recordMoves = `window.__moves = []; addEventListener('mousemove',
        (e) => window.__moves.push([e.clientX, e.clientY]));`;
    await bar.evaluate(recordMoves);
    await page.evaluate(recordMoves);
    for (const [y, view] of [[geometry.y + 57, page], [geometry.y + 51, bar], [geometry.y + 60, page]]) {
      await desktop.xdotool('mousemove', String(geometry.x + 300), String(y));
      await view.waitFor('window.__moves.length > 0', 5000);
    }
    const [pageY] = (await page.evaluate('window.__moves[0]')).slice(1);
    assert.equal(pageY, 2);  // (57 - 54) / 1.5, floored by the engine
    bar.close();
    page.close();
  });
});

test('closing the main window hides it and the process runs on', async () => {
  await withApp({}, async (app) => {
    const windowId = await app.mainWindow();
    await desktop.wmctrl('-i', '-c', windowId);
    await waitUntil(async () => (await desktop.visibleWindows(app.pid)).length === 0,
                    { what: 'main window hidden' });
    await sleep(300);
    const alive = await Promise.race([app.exited.then(() => false), sleep(200).then(() => true)]);
    assert.ok(alive, 'the process ended');
    assert.ok((await app.targets()).some((t) => t.url === PACKAGED_BAR));
  });
});

test('size, position and maximised state come back after a quit', async () => {
  const home = await makeHome();
  try {
    await withApp({ home }, async (app) => {
      const windowId = await app.mainWindow();
      await desktop.xdotool('windowsize', windowId, '1650', '1050');
      await desktop.xdotool('windowmove', windowId, '120', '90');
      await waitUntil(async () => {
        const g = await desktop.geometry(windowId);
        return g.width === 1650 && g.x === 120;
      }, { what: 'moved window' });
      const { code } = await app.quit();
      assert.equal(code, 0);
    });
    const saved = JSON.parse(await readFile(join(home.configDir, '.window-state.json'), 'utf8'));
    assert.equal(saved.main.width, 1100);  // logical pixels at scale 1.5
    assert.equal(saved.toast, undefined);
    await withApp({ home }, async (app) => {
      const windowId = await app.mainWindow();
      const g = await waitUntil(async () => {
        const current = await desktop.geometry(windowId);
        return current.width === 1650 ? current : undefined;
      }, { what: 'restored size' });
      assert.deepEqual([g.x, g.y, g.width, g.height], [120, 90, 1650, 1050]);
      await desktop.wmctrl('-i', '-r', windowId, '-b', 'add,maximized_vert,maximized_horz');
      await waitUntil(async () => (await desktop.netState(windowId)).includes('MAXIMIZED_HORZ'),
                      { what: 'maximised' });
      // The title bar hears of it.
      const bar = await app.bar();
      await bar.waitFor('document.getElementById("maximize").classList.contains("maximized")');
      bar.close();
      await app.quit();
    });
    await withApp({ home }, async (app) => {
      const windowId = await app.mainWindow();
      await waitUntil(async () => (await desktop.netState(windowId)).includes('MAXIMIZED_HORZ'),
                      { what: 'restored maximised state' });
      const bar = await app.bar();
      await bar.waitFor('document.getElementById("maximize").classList.contains("maximized")');
      bar.close();
    });
  } finally {
    await home.remove();
  }
});

test('a saved size or place beyond the screen gives a window on the screen', async (t) => {
  const screen = { width: 2560, height: 1600 };
  const cases = [
    { what: 'the largest size there is', x: 0, y: 0, width: 2147483647, height: 2147483647 },
    { what: 'too large and off every screen', x: -40000, y: 90000, width: 30000, height: 30000 },
  ];
  for (const c of cases) {
    const home = await makeHome();
    try {
      await mkdir(home.configDir, { recursive: true });
      const { what, ...place } = c;
      await writeFile(join(home.configDir, '.window-state.json'), JSON.stringify({
        main: { ...place, maximized: false, visible: true, decorations: false, fullscreen: false },
      }));
      await withApp({ home }, async (app) => {
        const page = await app.page(portal.dashboard);
        const g = await desktop.geometry(await app.mainWindow());
        assert.ok(g.x >= 0 && g.y >= 0 && g.x + g.width <= screen.width &&
                  g.y + g.height <= screen.height, `${what}: ${JSON.stringify(g)}`);
        const pssMiB = (await processTreePssKiB(app.pid)) / 1024;
        assert.ok(pssMiB < 400, `${what}: ${Math.round(pssMiB)} MiB`);
        t.diagnostic(`${what}: ${JSON.stringify(g)}, ${Math.round(pssMiB)} MiB`);
        page.close();
        assert.equal((await app.quit()).code, 0, what);
      });
      // What is saved again is what was shown (logical pixels at scale 1.5).
      const saved = JSON.parse(await readFile(join(home.configDir, '.window-state.json'), 'utf8'));
      assert.ok(saved.main.width <= Math.ceil(screen.width / 1.5) &&
                saved.main.height <= Math.ceil(screen.height / 1.5),
                `${what}: ${JSON.stringify(saved.main)}`);
    } finally {
      await home.remove();
    }
  }
});

test('the packaged pages run no inline script but take inline styles', async () => {
  await withApp({}, async (app) => {
    const bar = await app.bar();
    await bar.waitFor('document.readyState === "complete" && document.body !== null');
    const outcome = await bar.evaluate(`(async () => {
      const script = document.createElement('script');
      script.textContent = 'window.__inline = true';
      document.body.append(script);
      const styled = document.createElement('div');
      styled.setAttribute('style', 'width: 123px');
      document.body.append(styled);
      await new Promise((r) => setTimeout(r, 100));
      return { inline: window.__inline === true, width: getComputedStyle(styled).width,
               policy: document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.content };
    })()`);
    assert.deepEqual(outcome, {
      inline: false, width: '123px',
      policy: "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; script-src 'self'",
    });
    // A path outside the packaged set is not served.
    const missing = await bar.evaluate(
        `fetch('velunor://localhost/secret.txt').then((r) => r.status, () => 'refused')`);
    assert.equal(missing, 'refused');
    bar.close();
  });
});

test('a corrupt window-state file and unusable portal addresses still start', async () => {
  const fallback = 'https://portaal.velunor.nl/dashboard/';
  const cases = [
    { name: 'corrupt state file', address: portal.dashboard, corrupt: true, expect: portal.dashboard },
    { name: 'unset address', address: undefined, expect: fallback },
    { name: 'empty address', address: '', expect: fallback },
    { name: 'garbage address', address: 'http://[::1 \u00ff', expect: fallback },
  ];
  for (const c of cases) {
    const home = await makeHome();
    if (c.corrupt) {
      await mkdir(home.configDir, { recursive: true });
      await writeFile(join(home.configDir, '.window-state.json'), '{"main": {"x": [}}\u0000');
    }
    // An undefined value leaves the variable out of the environment.
    const app = await startApp(desktop, home, { env: { VELUNOR_PORTAL_URL: c.address } });
    try {
      await app.mainWindow();
      // Without a network the default address ends on the engine's error
      // page; the page view still asked for it.
      await waitUntil(async () => (await app.targets()).some((t) => t.url === c.expect),
                      { what: `${c.name}: page view on ${c.expect}` });
    } finally {
      await app.kill();
      await home.remove();
    }
  }
});
