// Self-update in the update test executable: a local update host on the
// port that executable has compiled in, a package signed with the test key;
// the title bars offer the verified update and a click hands it to the test
// installer helper, which checks it again and runs the stand-in package
// manager; the stand-in restart is started afterwards as the application
// would be.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { existsSync } from 'node:fs';
import { readFile, readdir } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { startDesktopAndPortal, stopDesktopAndPortal } from './fixture.mjs';
import { binDir, makeHome, PACKAGED_BAR, startApp, waitUntil } from './app.mjs';
import { CdpClient, listTargets } from '../support/cdp.mjs';
import { makeCertificates, makeDeb, releaseComment, sign, startUpdateServer, tempFolder } from '../updates/update-host.mjs';

const UPDATE_PORT = Number(process.env.VELUNOR_TEST_UPDATE_PORT ?? 47443);
const HINT = 'Versie 0.3.2 installeren; Velunor start opnieuw';

let desktop, portal, temp, server, packageBytes;

before(async () => {
  ({ desktop, portal } = await startDesktopAndPortal());
  temp = await tempFolder();
  packageBytes = await makeDeb(temp.folder, { version: '0.3.2', payload: randomBytes(2048) });
  // The executable trusts the authority at this path of its build folder.
  const certificates = await makeCertificates(temp.folder, join(dirname(binDir), 'update-test', 'ca.pem'));
  server = await startUpdateServer(certificates, { port: UPDATE_PORT });
  server.bytes('/velunor-portal_0.3.2_amd64.deb', packageBytes);
  server.json('/linux/latest.json', {
    version: '0.3.2',
    platforms: { 'linux-x86_64-deb': {
      url: `${server.origin}/velunor-portal_0.3.2_amd64.deb`,
      signature: await sign(temp.folder, packageBytes, releaseComment('0.3.2')),
    } },
  });
});

after(async () => {
  await server?.close();
  await temp?.remove();
  await stopDesktopAndPortal({ desktop, portal });
});

const updateButton = (bar) => bar.evaluate(`(() => {
  const button = document.getElementById('update');
  return { hidden: button.hidden, title: button.title, text: button.textContent };
})()`);

test('the verified update shows in every title bar, and a click installs it and starts again', async () => {
  const home = await makeHome();
  const log = join(home.path, 'installer.log');
  const cache = join(home.path, 'cache');
  const kept = join(cache, 'com.velunor.portal', 'updates', 'velunor-portal-update.deb');
  const app = await startApp(desktop, home, {
    binary: 'velunor-portal-update-test',
    env: { VELUNOR_PORTAL_URL: portal.dashboard, VELUNOR_FAKE_INSTALLER_LOG: log, XDG_CACHE_HOME: cache },
  });
  const clients = [];
  try {
    const windowId = await app.mainWindow();
    const bar = await app.bar();
    clients.push(bar);
    await bar.waitFor('!document.getElementById("update").hidden');
    assert.deepEqual(await updateButton(bar), { hidden: false, title: HINT, text: 'Bijwerken' });
    assert.deepEqual(await readFile(kept), packageBytes, 'the verified package is kept in the user\'s cache');

    // A pop-out opened afterwards learns of it by asking.
    const page = await app.page(portal.dashboard);
    clients.push(page);
    await page.waitFor('typeof window.__VELUNOR_HOST__?.invoke === "function"');
    await page.evaluate(`window.__VELUNOR_HOST__.invoke('desktop_open_window', { path: '/dashboard/orders/' })`);
    const popoutTarget = await waitUntil(async () => (await listTargets(app.debugPort)).find(
        (t) => t.type === 'page' && t.url === PACKAGED_BAR && t.id !== bar.targetId), { what: 'pop-out title bar' });
    const popoutBar = await CdpClient.connect(popoutTarget);
    clients.push(popoutBar);
    await popoutBar.waitFor('!document.getElementById("update").hidden');
    assert.equal((await updateButton(popoutBar)).title, HINT);

    // A real click on the main window's button.
    const { x, y } = await bar.centreOf('#update');
    const g = await desktop.geometry(windowId);
    await desktop.xdotool('mousemove', String(Math.round(g.x + x)), String(Math.round(g.y + y)));
    await desktop.xdotool('click', '1');
    const exit = await Promise.race([app.exited, new Promise((done) => setTimeout(() => done('still running'), 15_000))]);
    assert.deepEqual(exit, { code: 0, signal: null });

    const lines = await waitUntil(async () => {
      const text = await readFile(log, 'utf8').catch(() => '');
      const found = text.split('\n').filter(Boolean);
      return found.length >= 2 ? found : undefined;
    }, { what: 'the installer and the restart' });
    const digest = createHash('sha256').update(packageBytes).digest('hex');
    // The helper's own copy, in a fresh private folder.
    assert.match(lines[0], new RegExp(
        `^install install -y (/var/tmp/velunor-install-\\w{6}/velunor-portal-update\\.deb) mode=600 folder=700 sha256=${digest}$`));
    assert.equal(lines[1], 'restart');
    const file = lines[0].split(' ')[3];
    assert.equal(existsSync(dirname(file)), false, 'the private copy is removed after installing');
    assert.equal(existsSync(kept), false, 'the installed package is no longer kept');
    assert.equal(app.stderr().includes('update check failed'), false, app.stderr());
  } finally {
    for (const client of clients) client.close();
    await app.kill();
    await home.remove();
  }
});

// The download helpers among the program's children.
async function fetchHelpers(parentPid) {
  const found = [];
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = await readFile(`/proc/${entry}/stat`, 'utf8').catch(() => '');
    const match = /^\d+ \((.*)\) \S+ (\d+)/.exec(stat);
    if (match && match[1] === 'velunor-fetch' && Number(match[2]) === parentPid) found.push(Number(entry));
  }
  return found;
}

test('a check the update host never answers holds up neither the window nor the exit, and leaves no helper behind', async () => {
  // Accepts the request and never answers it.
  server.routes.set('/linux/latest.json', () => {});
  const home = await makeHome();
  const app = await startApp(desktop, home, {
    binary: 'velunor-portal-update-test',
    env: { VELUNOR_PORTAL_URL: portal.dashboard },
  });
  try {
    await app.mainWindow();
    const helpers = await waitUntil(async () => {
      const running = await fetchHelpers(app.pid);
      return running.length > 0 ? running : undefined;
    }, { what: 'the download helper' });
    const started = Date.now();
    assert.deepEqual(await app.quit(), { code: 0, signal: null });
    assert.ok(Date.now() - started < 5000, `the exit took ${Date.now() - started} ms`);
    for (const pid of helpers) assert.equal(existsSync(`/proc/${pid}`), false, `helper ${pid} still runs`);
  } finally {
    await app.kill();
    await home.remove();
  }
});
