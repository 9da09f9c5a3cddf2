// Client certificates in the real application: a portal served over TLS that
// asks for a client certificate brings the Dutch list of the user's own
// certificates (the NSS database in the home folder, where the engine reads
// them on Linux), and the one picked reaches the server. The test makes its
// own certificate authority, server and user certificates with openssl.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import { createServer } from 'node:https';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { startDesktop } from './desktop.mjs';
import { makeHome, startApp, waitUntil } from './app.mjs';

const run = promisify(execFile);

let desktop;
let home;
let server;
before(async () => {
  desktop = await startDesktop();
  home = await makeHome();
});
after(async () => {
  server?.closeAllConnections?.();
  server?.close();
  await home?.remove();
  await desktop?.stop();
});

// A test authority that signs the server's certificate (for localhost) and
// the user's; the user's goes into the home's NSS database with its key, the
// authority as trusted for servers.
async function makeCertificates(folder) {
  const file = (name) => join(folder, name);
  const openssl = (...args) => run('openssl', args, { cwd: folder });
  await openssl('req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-keyout', 'ca.key',
                '-out', 'ca.pem', '-subj', '/CN=Velunor Test CA');
  await writeFile(file('server.ext'), 'subjectAltName=DNS:localhost\n');
  await writeFile(file('user.ext'), 'extendedKeyUsage=clientAuth\n');
  for (const [name, subject] of [['server', '/CN=localhost'], ['user', '/CN=Demo Gebruiker']]) {
    await openssl('req', '-newkey', 'rsa:2048', '-nodes', '-keyout', `${name}.key`,
                  '-out', `${name}.csr`, '-subj', subject);
    await openssl('x509', '-req', '-in', `${name}.csr`, '-CA', 'ca.pem', '-CAkey', 'ca.key',
                  '-CAcreateserial', '-days', '1', '-out', `${name}.pem`, '-extfile', `${name}.ext`);
  }
  await openssl('pkcs12', '-export', '-in', 'user.pem', '-inkey', 'user.key', '-out', 'user.p12',
                '-passout', 'pass:', '-name', 'Demo Gebruiker');
  const database = join(home.path, '.pki', 'nssdb');
  await mkdir(database, { recursive: true });
  await run('certutil', ['-N', '-d', `sql:${database}`, '--empty-password']);
  await run('certutil', ['-A', '-d', `sql:${database}`, '-n', 'Velunor Test CA', '-t', 'C,,',
                         '-i', file('ca.pem')]);
  await run('pk12util', ['-i', file('user.p12'), '-d', `sql:${database}`, '-W', '']);
  return { ca: await readFile(file('ca.pem')), key: await readFile(file('server.key')),
           cert: await readFile(file('server.pem')) };
}

test('a request for a client certificate lets the user pick theirs, which the server gets',
     async () => {
  const folder = join(home.path, 'certificates');
  await mkdir(folder);
  const { ca, key, cert } = await makeCertificates(folder);
  server = createServer({ key, cert, ca, requestCert: true, rejectUnauthorized: false },
                        (request, response) => {
    const name = request.socket.getPeerCertificate()?.subject?.CN ?? 'niemand';
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    response.end(`<!doctype html><title>Velunor - Portaal - Certificaat</title><h1>${name}</h1>`);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const address = `https://localhost:${server.address().port}/dashboard/`;
  const app = await startApp(desktop, home, { env: { VELUNOR_PORTAL_URL: address } });
  try {
    const dialog = await waitUntil(() => desktop.xdotool(
        'search', '--onlyvisible', '--name', '^Certificaat kiezen – Velunor$').catch(() => ''),
    { what: 'the certificate list' });
    await desktop.xdotool('windowactivate', '--sync', dialog.split('\n')[0]);
    await desktop.xdotool('key', 'Return');
    const page = await app.page(address);
    await page.waitFor(`document.querySelector('h1')?.textContent === 'Demo Gebruiker'`);
    page.close();
  } finally {
    await app.kill();
  }
});
