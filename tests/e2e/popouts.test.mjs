// Pop-out windows in the real application, on a desktop of two monitors of
// different sizes side by side: a 1920 x 1080 primary on the left and a
// 2560 x 1440 one on its right.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { startDesktop } from './desktop.mjs';
import { PACKAGED_BAR, makeHome, startApp, waitUntil } from './app.mjs';
import { startDemoPortal } from '../../tools/demo-portal/portal.mjs';
import { CdpClient, listTargets, sleep } from '../support/cdp.mjs';

const BIG = { x: 1920, y: 0, width: 2560, height: 1440 };
const POPOUT = { width: 900, height: 820 };

let desktop;
let portal;

before(async () => {
  desktop = await startDesktop({ monitors: ['1920x1080', '2560x1440'] });
  portal = await startDemoPortal();
});

after(async () => {
  await portal?.close();
  await desktop?.stop();
});

const fileOf = (home) => join(home.env.XDG_DATA_HOME, 'com.velunor.portal', 'popouts.json');
const readRecords = async (home) => JSON.parse(await readFile(fileOf(home), 'utf8'));

async function writeRecords(home, text) {
  await mkdir(join(home.env.XDG_DATA_HOME, 'com.velunor.portal'), { recursive: true });
  await writeFile(fileOf(home), text);
}

// The app with its main portal page ready to call commands.
async function launch(home, env = {}) {
  const app = await startApp(desktop, home, {
    env: { VELUNOR_PORTAL_URL: portal.dashboard, ...env },
  });
  const main = await app.page(portal.dashboard);
  await main.waitFor('typeof window.__VELUNOR_HOST__?.invoke === "function"');
  return { app, main };
}

const open = (main, path) => main.evaluate(
    `window.__VELUNOR_HOST__.invoke('desktop_open_window', ${JSON.stringify({ path })})`);

// The pop-out's X window, found by the page title it shows.
function windowTitled(app, title) {
  return waitUntil(async () => (await desktop.xdotool(
      'search', '--all', '--onlyvisible', '--pid', String(app.pid), '--name', `Portaal - ${title}$`))
      .split('\n')[0], { what: `window titled ${title}` });
}

async function settledGeometry(windowId) {
  let last;
  return waitUntil(async () => {
    const now = await desktop.geometry(windowId);
    const same = last && JSON.stringify(now) === JSON.stringify(last);
    last = now;
    return same && now;
  }, { intervalMs: 150, what: 'window geometry settled' });
}

// The title bar of the pop-out whose page shows `title`.
async function barShowing(app, title) {
  return waitUntil(async () => {
    for (const target of await listTargets(app.debugPort)) {
      if (target.type !== 'page' || target.url !== PACKAGED_BAR) continue;
      const bar = await CdpClient.connect(target);
      if (await bar.evaluate(`window.__VELUNOR_POPOUT__ === true &&
                              document.body.textContent.includes(${JSON.stringify(title)})`)) {
        return bar;
      }
      bar.close();
    }
    return undefined;
  }, { what: `title bar showing ${title}` });
}

async function stop(app, home, ...clients) {
  for (const client of clients) client?.close();
  await app?.kill();
  await home?.remove();
}

test('Qt sees both monitors, and pop-outs open centred on the larger other one, 32 px apart',
     async () => {
  const home = await makeHome();
  const { app, main } = await launch(home);
  try {
    assert.equal(await main.evaluate('screen.width'), 1920, 'main window on the primary');
    assert.equal(await open(main, '/dashboard/orders/'), null);
    const first = await settledGeometry(await windowTitled(app, 'Orders'));
    assert.deepEqual({ x: first.x, y: first.y }, {
      x: BIG.x + (BIG.width - POPOUT.width) / 2, y: BIG.y + (BIG.height - POPOUT.height) / 2,
    });
    assert.equal(await open(main, '/dashboard/chat/'), null);
    const second = await settledGeometry(await windowTitled(app, 'Chat'));
    assert.deepEqual({ x: second.x - first.x, y: second.y - first.y }, { x: 32, y: 32 });
    const page = await app.page(`${portal.origin}/dashboard/chat/`);
    assert.equal(await page.evaluate('window.__VELUNOR_DESKTOP__.popout'), true);
    assert.equal(await page.evaluate('screen.width'), BIG.width, 'Qt put it on the second monitor');
    page.close();
    assert.deepEqual(await readRecords(home), [
      { label: 'popout-1', path: '/dashboard/orders/' },
      { label: 'popout-2', path: '/dashboard/chat/' },
    ]);
  } finally {
    await stop(app, home, main);
  }
});

test('at scale 1.5 on the larger monitor the step is 48 physical px', async () => {
  const home = await makeHome();
  const { app, main } = await launch(home, { QT_SCREEN_SCALE_FACTORS: '1;1.5' });
  try {
    assert.equal(await open(main, '/dashboard/orders/'), null);
    const first = await settledGeometry(await windowTitled(app, 'Orders'));
    assert.equal(await open(main, '/dashboard/chat/'), null);
    const second = await settledGeometry(await windowTitled(app, 'Chat'));
    assert.deepEqual({ x: second.x - first.x, y: second.y - first.y }, { x: 48, y: 48 });
  } finally {
    await stop(app, home, main);
  }
});

test('the close button and a close through the window manager both forget the pop-out',
     async () => {
  const home = await makeHome();
  const { app, main } = await launch(home);
  let bar;
  try {
    await open(main, '/dashboard/orders/');
    await open(main, '/dashboard/chat/');
    bar = await barShowing(app, 'Orders');
    assert.equal(await bar.evaluate('document.querySelector(".close").title'), 'Venster sluiten');
    const { x, y } = await bar.centreOf('.close');
    // The bar goes away with its window, maybe before the click is answered.
    await bar.click(x, y).catch(() => {});
    await waitUntil(async () => (await readRecords(home)).length === 1, { what: 'record removed' });
    const chat = await windowTitled(app, 'Chat');
    await desktop.wmctrl('-i', '-c', chat);
    await waitUntil(async () => (await readRecords(home)).length === 0, { what: 'record removed' });
    // A search that runs while the closed window is being destroyed fails and
    // finds nothing, so the count is waited for rather than read once.
    await waitUntil(async () => (await desktop.visibleWindows(app.pid)).length === 1,
                    { what: 'only the main window left on screen' });
  } finally {
    await stop(app, home, main, bar);
  }
});

test('the record follows the page; at the next start both reopen where they were, on their last pages',
     async () => {
  const home = await makeHome();
  let { app, main } = await launch(home);
  try {
    await open(main, '/dashboard/orders/');
    await open(main, '/dashboard/chat/');
    const orders = await app.page(`${portal.origin}/dashboard/orders/`);
    await orders.navigate(`${portal.origin}/dashboard/orders/detail?id=42#regels`);
    await waitUntil(async () => (await readRecords(home))[0].path === '/dashboard/orders/detail?id=42',
                    { what: 'path followed' });
    orders.close();
    const before = {
      order: await settledGeometry(await windowTitled(app, 'Order 42')),
      chat: await settledGeometry(await windowTitled(app, 'Chat')),
    };
    main.close();
    await app.quit();

    ({ app, main } = await launch(home));
    const after = {
      order: await settledGeometry(await windowTitled(app, 'Order 42')),
      chat: await settledGeometry(await windowTitled(app, 'Chat')),
    };
    assert.deepEqual(after, before);
    assert.deepEqual(await readRecords(home), [
      { label: 'popout-1', path: '/dashboard/orders/detail?id=42' },
      { label: 'popout-2', path: '/dashboard/chat/' },
    ]);
  } finally {
    await stop(app, home, main);
  }
});

test('a corrupt file restores nothing and the next open writes a fresh one', async () => {
  const home = await makeHome();
  await writeRecords(home, '[{"label": "popout-1", "path": "/dashboard/chat/"');
  const { app, main } = await launch(home);
  try {
    await sleep(1500);
    assert.equal((await desktop.visibleWindows(app.pid)).length, 1);
    await open(main, '/dashboard/orders/');
    assert.equal(await readFile(fileOf(home), 'utf8'),
                 '[\n  {\n    "label": "popout-1",\n    "path": "/dashboard/orders/"\n  }\n]');
  } finally {
    await stop(app, home, main);
  }
});

test('a restored record naming a foreign host opens at the portal address', async () => {
  const home = await makeHome();
  await writeRecords(home, '[{"label":"popout-3","path":"//example.com/dashboard/"}]');
  const { app, main } = await launch(home);
  try {
    await waitUntil(async () => (await listTargets(app.debugPort))
        .filter((t) => t.url === portal.dashboard).length === 2, { what: 'second portal page' });
    assert.deepEqual(await home.opened(), []);
  } finally {
    await stop(app, home, main);
  }
});

test('20 opens fired at once give popout-1 to popout-20 and a file of 20 records', async () => {
  const home = await makeHome();
  const { app, main } = await launch(home);
  try {
    const paths = Array.from({ length: 20 }, (_, i) => `/dashboard/orders/detail?id=${i + 1}`);
    const answers = await main.evaluate(`Promise.all(${JSON.stringify(paths)}.map((path) =>
        window.__VELUNOR_HOST__.invoke('desktop_open_window', { path })))`, 180_000);
    assert.deepEqual(answers, paths.map(() => null));
    const records = await readRecords(home);
    assert.deepEqual(records.map((r) => r.label).sort(),
                     paths.map((_, i) => `popout-${i + 1}`).sort());
    assert.deepEqual(records.map((r) => r.path).sort(), [...paths].sort());
    await waitUntil(async () => (await desktop.visibleWindows(app.pid)).length === 21,
                    { timeoutMs: 60_000, what: '21 windows' });
  } finally {
    await stop(app, home, main);
  }
});

test('SIGKILL at random moments during 200 rounds never leaves a file that fails to parse',
     { timeout: 900_000 }, async () => {
  const home = await makeHome();
  const paths = ['/dashboard/orders/', '/dashboard/chat/', '/dashboard/orders/detail?id=7',
                 '/dashboard/orders/detail?id=8', '/dashboard/orders/detail?id=9'];
  const pick = (list) => list[Math.floor(Math.random() * list.length)];
  let run = await launch(home);
  let kills = 0;
  try {
    for (let round = 0; round < 200; round++) {
      const { app, main } = run;
      const action = Math.random();
      if (action < 0.5) {
        open(main, pick(paths)).catch(() => {});
      } else if (action < 0.75) {
        const ids = await desktop.visibleWindows(app.pid);
        if (ids.length > 1) await desktop.wmctrl('-i', '-c', pick(ids.slice(1))).catch(() => {});
      } else {
        const popouts = (await listTargets(app.debugPort)).filter((t) => t.type === 'page' &&
            t.url.startsWith(portal.origin) && t.url !== portal.dashboard);
        if (popouts.length > 0) {
          const page = await CdpClient.connect(pick(popouts)).catch(() => undefined);
          await page?.evaluate(`location.href = ${JSON.stringify(pick(paths))}`).catch(() => {});
          page?.close();
        }
      }
      await sleep(Math.random() * 60);
      if (Math.random() < 0.08 || round === 199) {
        await sleep(Math.random() * 40);
        main.close();
        await app.kill();
        kills++;
        const text = await readFile(fileOf(home), 'utf8').catch(() => null);
        if (text !== null) {
          const records = JSON.parse(text);
          assert.ok(Array.isArray(records), text);
          for (const record of records) {
            assert.deepEqual(Object.keys(record), ['label', 'path'], text);
          }
        }
        if (round < 199) run = await launch(home);
      }
    }
    assert.ok(kills >= 2);
  } finally {
    await stop(run.app, home);
  }
});
