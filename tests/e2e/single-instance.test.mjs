// One running instance: phone links on the first and on later starts reach
// the portal page as dial events, later starts show the main window and end
// at once, and a killed instance does not block the next start. A start
// while the instance is ending (--quit, SIGTERM) waits for its end and
// becomes the instance itself; stalled connections hold no start up.
// VELUNOR_QUIT_ROUNDS sets the rounds of "--quit, then a start" (default 50).

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { realpathSync } from 'node:fs';
import { mkdir, readdir, readFile, readlink, rm } from 'node:fs/promises';
import { createConnection } from 'node:net';
import { join } from 'node:path';
import { startDesktopAndPortal, stopDesktopAndPortal } from './fixture.mjs';
import { binDir, instanceSocketPath, makeHome, startApp, waitUntil } from './app.mjs';
import { sleep } from '../support/cdp.mjs';

let desktop;
let portal;
before(async () => ({ desktop, portal } = await startDesktopAndPortal()));
after(() => stopDesktopAndPortal({ desktop, portal }));

// A later start of the program with the same home; answers its exit code and
// the windows it showed.
function laterStart(home, args, change = (env) => env) {
  return new Promise((resolve) => {
    const started = Date.now();
    const child = spawn(join(binDir, 'velunor-portal'), args, {
      env: change({ ...desktop.env, ...home.env, VELUNOR_PORTAL_URL: portal.dashboard }),
      stdio: 'ignore',
    });
    let windows = 0;
    const look = setInterval(async () => {
      windows = Math.max(windows, (await desktop.visibleWindows(child.pid)).length);
    }, 20);
    child.once('exit', (code) => {
      clearInterval(look);
      resolve({ code, windows, ms: Date.now() - started });
    });
  });
}

const events = (page) => page.evaluate('window.__desktopEvents');

// The application's processes that run with this home, not counting the
// engine's helpers nor a child it forked that has yet to run its program.
async function instancesOf(home) {
  const program = realpathSync(join(binDir, 'velunor-portal'));
  const parents = new Map();
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (await readlink(`/proc/${entry}/exe`) !== program) continue;
      const environment = (await readFile(`/proc/${entry}/environ`, 'latin1')).split('\0');
      if (!environment.includes(`HOME=${home.path}`)) continue;
      const stat = await readFile(`/proc/${entry}/stat`, 'latin1');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // ended meanwhile
    }
  }
  return [...parents].filter(([, parent]) => !parents.has(parent)).map(([pid]) => pid);
}

// The start becomes the instance: its portal page, or a failure as soon as
// it ends instead.
async function becomesInstance(start, portal) {
  return Promise.race([
    start.page(portal.dashboard),
    start.exited.then(({ code, signal }) => {
      throw new Error(`the start ended (${signal ?? code}) instead of becoming the instance: ` +
                      start.stderr());
    }),
  ]);
}

async function withRunningApp(args, body) {
  const home = await makeHome();
  const app = await startApp(desktop, home, { args, env: { VELUNOR_PORTAL_URL: portal.dashboard } });
  let page;
  try {
    page = await app.page(portal.dashboard);
    await body({ app, home, page });
  } finally {
    page?.close();
    await app.kill();
    await home.remove();
  }
}

test('a first start with a phone link dials once the page is ready', async () => {
  await withRunningApp(['tel:123'], async ({ page }) => {
    await page.waitFor('window.__desktopEvents.length > 0');
    assert.deepEqual(await events(page), [{ type: 'dial', number: '123' }]);
  });
});

test('later starts show the hidden main window, dial, and end without a window', async () => {
  await withRunningApp([], async ({ app, home, page }) => {
    const mainWindow = await app.mainWindow();
    await page.waitFor('Array.isArray(window.__desktopEvents)');
    await desktop.wmctrl('-i', '-c', mainWindow);
    await waitUntil(async () => (await desktop.visibleWindows(app.pid)).length === 0,
                    { what: 'main window hidden' });

    const dialled = await laterStart(home, ['callto://+31 (20) 555-0100']);
    assert.equal(dialled.code, 0);
    assert.equal(dialled.windows, 0);
    assert.ok(dialled.ms < 10_000, `the later start took ${dialled.ms} ms`);
    await waitUntil(async () => (await desktop.visibleWindows(app.pid)).length === 1,
                    { what: 'main window shown again' });
    await waitUntil(async () => (await desktop.xdotool('getactivewindow')) === mainWindow,
                    { what: 'main window focused' });
    await page.waitFor('window.__desktopEvents.length === 1');
    assert.deepEqual(await events(page), [{ type: 'dial', number: '+31205550100' }]);

    // Without a link a later start only shows the window.
    await desktop.xdotool('windowminimize', '--sync', mainWindow);
    const plain = await laterStart(home, ['--some-option']);
    assert.equal(plain.code, 0);
    await waitUntil(async () => !(await desktop.netState(mainWindow)).includes('HIDDEN'),
                    { what: 'main window un-minimised' });
    assert.equal((await events(page)).length, 1);
  });
});

test('later starts find the running instance whatever their runtime folder variable says',
     async () => {
  await withRunningApp([], async ({ home, page }) => {
    await page.waitFor('Array.isArray(window.__desktopEvents)');
    // Where an older release looked without the variable: made by someone else.
    const oldFallback = `/tmp/com.velunor.portal-${process.getuid()}`;
    const planted = await mkdir(oldFallback, { mode: 0o777 }).then(() => true, () => false);
    try {
      const variants = {
        unset: ({ XDG_RUNTIME_DIR, ...env }) => env,
        'another folder': (env) => ({ ...env, XDG_RUNTIME_DIR: '/tmp' }),
        'as usual': (env) => env,
      };
      for (const [index, [name, change]] of Object.entries(variants).entries()) {
        const start = await laterStart(home, [`tel:70${index}`], change);
        assert.equal(start.code, 0, name);
        assert.equal(start.windows, 0, name);
      }
      await page.waitFor('window.__desktopEvents.length === 3');
      assert.deepEqual((await events(page)).map((e) => e.number), ['700', '701', '702']);
    } finally {
      if (planted) await rm(oldFallback, { recursive: true, force: true });
    }
  });
});

test('a later start hands over the desktop\'s token, and the main window is activated with it',
     async () => {
  await withRunningApp([], async ({ app, home, page }) => {
    const mainWindow = await app.mainWindow();
    await page.waitFor('Array.isArray(window.__desktopEvents)');
    await desktop.xdotool('windowminimize', '--sync', mainWindow);
    const root = await desktop.watch('watch-root', 0);
    try {
      const token = 'launcher-42-velunor_TIME4242';
      const start = await laterStart(home, ['tel:5'], (env) => ({ ...env,
                                                                  DESKTOP_STARTUP_ID: token }));
      assert.equal(start.code, 0);
      const decimalId = Number(mainWindow);
      await waitUntil(async () => root.lines.some((line) =>
        line === `active-window 0x${decimalId.toString(16)} 1 4242`),
      { what: `activation at the token's time: ${root.lines.join(' | ')}` });
      await waitUntil(async () => root.lines.includes(`startup-info remove: ID="${token}"`),
                      { what: 'the launch feedback ended' });
      assert.match(await desktop.xprop('-id', mainWindow, '_NET_STARTUP_ID'), new RegExp(token));
    } finally {
      root.stop();
    }
  });
});

test('fifty later starts at once all arrive', async () => {
  await withRunningApp([], async ({ home, page }) => {
    await page.waitFor('Array.isArray(window.__desktopEvents)');
    const numbers = Array.from({ length: 50 }, (_, i) => String(1000 + i));
    const results = await Promise.all(numbers.map((n) => laterStart(home, [`tel:${n}`])));
    assert.deepEqual(results.map((r) => r.code), numbers.map(() => 0));
    assert.equal(results.reduce((sum, r) => sum + r.windows, 0), 0);
    await page.waitFor('window.__desktopEvents.length >= 50', 20_000);
    const received = (await events(page)).map((e) => e.number);
    assert.deepEqual([...received].sort(), numbers);
  });
});

test('a killed instance does not block the next start', async () => {
  const home = await makeHome();
  try {
    const first = await startApp(desktop, home, { env: { VELUNOR_PORTAL_URL: portal.dashboard } });
    await first.mainWindow();
    await first.kill();
    const second = await startApp(desktop, home, { args: ['tel:42'],
                                                   env: { VELUNOR_PORTAL_URL: portal.dashboard } });
    try {
      const page = await second.page(portal.dashboard);
      await page.waitFor('window.__desktopEvents.length === 1');
      assert.deepEqual(await events(page), [{ type: 'dial', number: '42' }]);
      page.close();
    } finally {
      await second.kill();
    }
  } finally {
    await home.remove();
  }
});

test('links that replace nothing leave the page listening; a new page waits for its own ready', async () => {
  await withRunningApp([], async ({ home, page }) => {
    await page.waitFor('Array.isArray(window.__desktopEvents)');
    await page.evaluate('window.sameDocument = true');
    // Real clicks: the engine hands mailto: over only on a user's gesture.
    const links = ['mail-link', 'foreign-link', 'tel-script', 'download-link', 'no-content-link'];
    for (const [index, id] of links.entries()) {
      await page.evaluate(`document.getElementById('${id}').scrollIntoView({ block: 'center' })`);
      const { x, y } = await page.centreOf(`#${id}`);
      await page.click(x, y);
      if (id === 'mail-link') {
        await waitUntil(async () => (await home.opened()).includes('mailto:support@velunor.nl'),
                        { what: 'mailto: handed to the desktop' });
      }
      const number = String(500 + index);
      assert.equal((await laterStart(home, [`tel:${number}`])).code, 0);
      await page.waitFor(`window.__desktopEvents.some((e) => e.number === '${number}')`, 10_000)
        .catch(() => assert.fail(`no dial event after a click on ${id}`));
      assert.equal(await page.evaluate('window.sameDocument'), true, `${id} replaced the page`);
    }

    // A new document that is not ready yet gets nothing until it says so.
    await page.evaluate(`location.href = ${JSON.stringify(`${portal.origin}/orders/?ready=later`)}`);
    await page.waitFor(`location.search === '?ready=later' && document.readyState === 'complete'`);
    assert.equal((await laterStart(home, ['tel:600'])).code, 0);
    await sleep(1500);
    assert.deepEqual(await events(page), []);
    await page.evaluate('window.declareReady()');
    await page.waitFor('window.__desktopEvents.length === 1');
    assert.deepEqual(await events(page), [{ type: 'dial', number: '600' }]);
  });
});

test('--quit followed at once by a start leaves exactly one instance, every round', async () => {
  const rounds = Number(process.env.VELUNOR_QUIT_ROUNDS ?? 50);
  const home = await makeHome();
  const env = { VELUNOR_PORTAL_URL: portal.dashboard };
  let running = await startApp(desktop, home, { env });
  const timings = [];
  try {
    (await running.page(portal.dashboard)).close();
    for (let round = 1; round <= rounds; round++) {
      const quit = await laterStart(home, ['--quit']);
      assert.equal(quit.code, 0, `round ${round}: --quit`);
      const started = Date.now();
      const next = await startApp(desktop, home, { env });
      assert.equal((await running.exited).code, 0, `round ${round}: the old instance's exit`);
      const endedMs = Date.now() - started;
      (await becomesInstance(next, portal)).close();
      running = next;
      assert.deepEqual(await instancesOf(home), [running.pid], `round ${round}`);
      timings.push(`${endedMs}/${Date.now() - started}`);
    }
    console.log(`${rounds} rounds of --quit and a start, one instance after each; ` +
                `old instance ended / new page loaded after the start (ms): ${timings.join(' ')}`);
  } finally {
    await running.kill();
    await home.remove();
  }
});

test('a phone link started 0-500 ms after a SIGTERM dials in the instance that runs afterwards',
     async () => {
  const home = await makeHome();
  const env = { VELUNOR_PORTAL_URL: portal.dashboard };
  let running = await startApp(desktop, home, { env });
  try {
    (await running.page(portal.dashboard)).close();
    for (const [index, delay] of [0, 10, 25, 50, 100, 250, 500].entries()) {
      const number = String(800 + index);
      const ended = running.quit();
      await sleep(delay);
      const next = await startApp(desktop, home, { env, args: [`tel:${number}`] });
      assert.equal((await ended).code, 0, `${delay} ms: the old instance's exit`);
      const page = await becomesInstance(next, portal);
      running = next;
      await page.waitFor(`window.__desktopEvents?.some((e) => e.number === '${number}')`, 20_000)
        .catch(() => assert.fail(`${delay} ms: no dial of ${number}`));
      page.close();
      assert.deepEqual(await instancesOf(home), [running.pid], `${delay} ms`);
    }
  } finally {
    await running.kill();
    await home.remove();
  }
});

test('a later start\'s dial arrives while 300 stalled connections are open', async () => {
  await withRunningApp([], async ({ home, page }) => {
    await page.waitFor('Array.isArray(window.__desktopEvents)');
    await page.evaluate(`window.addEventListener('velunor-desktop', (event) => {
      if (event.detail?.type === 'dial') window.__dialledAt ??= Date.now();
    })`);
    const socketPath = instanceSocketPath(home);
    const stalled = await Promise.all(Array.from({ length: 300 }, () => new Promise((open, fail) => {
      const socket = createConnection(socketPath, () => open(socket));
      socket.once('error', fail);
    })));
    try {
      const spawnedAt = Date.now();
      const start = laterStart(home, ['tel:4242']);
      await page.waitFor(`window.__desktopEvents.some((e) => e.number === '4242')`, 10_000);
      const arrivedMs = (await page.evaluate('window.__dialledAt')) - spawnedAt;
      assert.equal((await start).code, 0);
      console.log(`with 300 stalled connections open the dial arrived ${arrivedMs} ms ` +
                  'after the later start was spawned');
      assert.ok(stalled.every((socket) => !socket.destroyed), 'the stalled ones are still open');
    } finally {
      for (const socket of stalled) socket.destroy();
    }
  });
});
