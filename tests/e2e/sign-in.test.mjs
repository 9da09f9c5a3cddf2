// Sign-in prompts and certificate errors in the real application: a portal
// page behind HTTP basic authentication, or a proxy that wants its own sign-in,
// asks in a Dutch dialog and loads once a user name and password are typed
// into it; a foreign frame's request gets no dialog; a server with a
// self-signed certificate gets the Dutch page with no way to go on.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import http from 'node:http';
import { createServer } from 'node:https';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { startDesktopAndPortal, stopDesktopAndPortal } from './fixture.mjs';
import { makeHome, startApp, waitUntil } from './app.mjs';
import { CdpClient, sleep } from '../support/cdp.mjs';
import { startDemoPortal } from '../../tools/demo-portal/portal.mjs';

let setting;
before(async () => { setting = await startDesktopAndPortal(); });
after(() => stopDesktopAndPortal(setting));

async function withApp(address, body, env = {}) {
  const home = await makeHome();
  const app = await startApp(setting.desktop, home,
                             { env: { VELUNOR_PORTAL_URL: address, ...env } });
  try {
    await body(app, home);
  } finally {
    await app.kill();
    await home.remove();
  }
}

// The X id of the sign-in dialog on screen, or ''.
async function signInDialog() {
  const found = await setting.desktop.xdotool(
      'search', '--onlyvisible', '--name', '^Aanmelden – Velunor$').catch(() => '');
  return found.split('\n')[0];
}

async function signIn() {
  const { desktop } = setting;
  const dialog = await waitUntil(signInDialog, { what: 'the sign-in dialog' });
  await desktop.xdotool('windowactivate', '--sync', dialog);
  await desktop.xdotool('type', '--delay', '20', 'demo');
  await desktop.xdotool('key', 'Tab');
  await desktop.xdotool('type', '--delay', '20', 'geheim');
  await desktop.xdotool('key', 'Return');
}

test('basic authentication asks in a Dutch dialog and the page loads with the answer', async () => {
  const address = `${setting.portal.origin}/secure/`;
  await withApp(address, async (app) => {
    await signIn();
    const page = await app.page(address);
    await page.waitFor(`document.querySelector('h1')?.textContent === 'Aangemeld'`);
    page.close();
  });
});

test("a foreign frame's sign-in request gets no dialog; the portal's own frame's does",
     async () => {
  const other = await startDemoPortal({ host: '127.0.0.2' });
  try {
    await withApp(setting.portal.dashboard, async (app) => {
      const page = await app.page(setting.portal.dashboard);
      const addFrame = (src) => page.evaluate(`void document.body.append(Object.assign(
          document.createElement('iframe'), { src: ${JSON.stringify(src)},
                                              onload: () => { window.framesLoaded += 1; } }))`);
      await page.evaluate('window.framesLoaded = 0');
      // Refused at once, the frame shows the server's 401 page.
      await addFrame(`${other.origin}/secure/`);
      await waitUntil(async () => (await signInDialog()) !== '' ||
                                  (await page.evaluate('window.framesLoaded')) === 1,
      { what: 'the foreign frame loaded or a dialog' });
      await sleep(1000);
      assert.equal(await signInDialog(), '', 'no dialog for the foreign frame');
      await addFrame(`${setting.portal.origin}/secure/`);
      await signIn();
      await page.waitFor('window.framesLoaded === 2');
      page.close();
    });
  } finally {
    await other.close();
  }
});

// A forwarding proxy that wants user "demo", password "geheim" (407 until then).
function startProxy() {
  const expected = `Basic ${Buffer.from('demo:geheim').toString('base64')}`;
  const proxy = { forwarded: 0 };
  proxy.server = http.createServer((request, response) => {
    if (request.headers['proxy-authorization'] !== expected) {
      response.writeHead(407, { 'Proxy-Authenticate': 'Basic realm="Velunor proxy"' });
      response.end();
      return;
    }
    proxy.forwarded++;
    const headers = { ...request.headers };
    delete headers['proxy-authorization'];
    const onward = http.request(request.url, { method: request.method, headers }, (answer) => {
      response.writeHead(answer.statusCode, answer.headers);
      answer.pipe(response);
    });
    onward.on('error', () => response.destroy());
    request.pipe(onward);
  });
  return new Promise((resolve) => proxy.server.listen(0, '127.0.0.1', () => resolve(proxy)));
}

test("a proxy's sign-in request asks in the Dutch dialog and the portal loads through it",
     async () => {
  const proxy = await startProxy();
  try {
    await withApp(setting.portal.dashboard, async (app) => {
      await signIn();
      const page = await app.page(setting.portal.dashboard);
      await page.waitFor(`document.querySelector('h1')?.textContent === 'Dashboard'`);
      page.close();
      assert.ok(proxy.forwarded > 0, 'the page came through the proxy');
    }, {
      // The engine goes around a proxy for loopback unless told otherwise.
      QTWEBENGINE_CHROMIUM_FLAGS: `--proxy-server=http://127.0.0.1:${proxy.server.address().port} ` +
                                  '--proxy-bypass-list=<-loopback>',
    });
  } finally {
    proxy.server.closeAllConnections?.();
    proxy.server.close();
  }
});

test('a self-signed certificate gets the Dutch page and no way past it', async () => {
  const home = await makeHome();
  const run = promisify(execFile);
  const key = join(home.path, 'key.pem');
  const cert = join(home.path, 'cert.pem');
  await run('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', key,
                        '-out', cert, '-days', '1', '-subj', '/CN=localhost']);
  const server = createServer({ key: await readFile(key), cert: await readFile(cert) },
                              (request, response) => response.end('<h1>Onveilig</h1>'));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const address = `https://localhost:${server.address().port}/dashboard/`;
  try {
    await withApp(address, async (app) => {
      const target = await waitUntil(async () => (await app.targets()).find(
          (t) => t.type === 'page' && t.url === address && t.title === 'Verbinding niet veilig'),
      { what: 'the Dutch page' });
      const client = await CdpClient.connect(target);
      const seen = await client.waitFor(`document.readyState === 'complete' && ({
        text: document.body.innerText,
        controls: document.querySelectorAll('button, a, input, form').length })`);
      client.close();
      assert.match(seen.text, /De verbinding is niet veilig/);
      assert.equal(seen.controls, 0);
    });
  } finally {
    server.closeAllConnections?.();
    server.close();
    await home.remove();
  }
});
