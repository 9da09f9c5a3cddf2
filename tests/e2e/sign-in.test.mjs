// Sign-in prompts and certificate errors in the real application: a portal
// page behind HTTP basic authentication asks in a Dutch dialog and loads once
// a user name and password are typed into it; a server with a self-signed
// certificate gets the Dutch page with no way to go on.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:https';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { startDesktopAndPortal, stopDesktopAndPortal } from './fixture.mjs';
import { makeHome, startApp, waitUntil } from './app.mjs';
import { CdpClient } from '../support/cdp.mjs';

let setting;
before(async () => { setting = await startDesktopAndPortal(); });
after(() => stopDesktopAndPortal(setting));

async function withApp(address, body) {
  const home = await makeHome();
  const app = await startApp(setting.desktop, home, { env: { VELUNOR_PORTAL_URL: address } });
  try {
    await body(app, home);
  } finally {
    await app.kill();
    await home.remove();
  }
}

test('basic authentication asks in a Dutch dialog and the page loads with the answer', async () => {
  const address = `${setting.portal.origin}/secure/`;
  await withApp(address, async (app) => {
    const { desktop } = setting;
    const dialog = await waitUntil(() => desktop.xdotool(
        'search', '--onlyvisible', '--name', '^Aanmelden – Velunor$').catch(() => ''),
    { what: 'the sign-in dialog' });
    await desktop.xdotool('windowactivate', '--sync', dialog.split('\n')[0]);
    await desktop.xdotool('type', '--delay', '20', 'demo');
    await desktop.xdotool('key', 'Tab');
    await desktop.xdotool('type', '--delay', '20', 'geheim');
    await desktop.xdotool('key', 'Return');
    const page = await app.page(address);
    await page.waitFor(`document.querySelector('h1')?.textContent === 'Aangemeld'`);
    page.close();
  });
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
