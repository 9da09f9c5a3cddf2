// A local update host for the update tests: a test certificate authority and
// a server certificate for 127.0.0.1 made with openssl, packages signed with
// the minisign tool, and an HTTPS server whose answers each test sets.

import { execFile } from 'node:child_process';
import { mkdtemp, readFile, rm, writeFile, mkdir } from 'node:fs/promises';
import { createServer as createHttpsServer } from 'node:https';
import { createServer as createHttpServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);
const here = dirname(new URL(import.meta.url).pathname);
export const TEST_KEY = join(here, 'keys', 'test.key');
export const TEST_PUBLIC_KEY_FILE = join(here, 'keys', 'test.pub');

async function openssl(...args) {
  await run('openssl', args);
}

// A certificate authority and a server certificate it signed, for 127.0.0.1
// and localhost. `caFile`, when given, is where the authority's certificate
// goes (the update test executable has that path compiled in).
export async function makeCertificates(folder, caFile = join(folder, 'ca.pem')) {
  await mkdir(dirname(caFile), { recursive: true });
  const file = (name) => join(folder, name);
  await openssl('req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes',
                '-keyout', file('ca.key'), '-out', caFile, '-days', '2', '-subj', '/CN=Velunor test CA',
                '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign');
  await openssl('req', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes',
                '-keyout', file('server.key'), '-out', file('server.csr'), '-subj', '/CN=127.0.0.1');
  await writeFile(file('server.ext'), 'subjectAltName=IP:127.0.0.1,DNS:localhost\n' +
                  'extendedKeyUsage=serverAuth\n');
  await openssl('x509', '-req', '-in', file('server.csr'), '-CA', caFile, '-CAkey', file('ca.key'),
                '-CAcreateserial', '-out', file('server.pem'), '-days', '2', '-extfile', file('server.ext'));
  return { caFile, key: await readFile(file('server.key')), cert: await readFile(file('server.pem')) };
}

// The trusted comment a release's signature carries.
export function releaseComment(version, platformKey = 'linux-x86_64-deb', name = 'velunor-portal') {
  return `${name} ${version} ${platformKey}`;
}

// The base64 text of the minisign signature file of `bytes`, as a manifest
// carries it, with `trustedComment` (a release's: releaseComment).
export async function sign(folder, bytes, trustedComment, { secretKey = TEST_KEY } = {}) {
  if (!trustedComment) throw new Error('sign: a trusted comment is needed');
  const file = join(folder, `package-${Math.random().toString(16).slice(2)}.deb`);
  await writeFile(file, bytes);
  await run('minisign', ['-S', '-s', secretKey, '-m', file, '-t', trustedComment]);
  const signature = await readFile(`${file}.minisig`, 'utf8');
  return Buffer.from(signature).toString('base64');
}

// A second key pair, for signatures the configured key must refuse.
export async function otherKey(folder) {
  const secretKey = join(folder, 'other.key');
  await run('minisign', ['-G', '-W', '-f', '-p', join(folder, 'other.pub'), '-s', secretKey]);
  return secretKey;
}

export async function publicKeyBase64() {
  return (await readFile(TEST_PUBLIC_KEY_FILE)).toString('base64');
}

// An HTTPS server on 127.0.0.1 whose routes map a path to a handler
// (request, response); unknown paths answer 404.
export async function startUpdateServer(certificates, { port = 0 } = {}) {
  const routes = new Map();
  const sockets = new Set();
  const server = createHttpsServer({ key: certificates.key, cert: certificates.cert }, (request, response) => {
    const handler = routes.get(request.url);
    if (handler) return handler(request, response);
    response.writeHead(404).end('not found');
  });
  server.on('connection', (socket) => { sockets.add(socket); socket.on('close', () => sockets.delete(socket)); });
  await new Promise((done, fail) => { server.once('error', fail); server.listen(port, '127.0.0.1', done); });
  const origin = `https://127.0.0.1:${server.address().port}`;
  return {
    origin,
    routes,
    json(path, value) { routes.set(path, (_, response) => response.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(value))); },
    bytes(path, bytes) { routes.set(path, (_, response) => response.writeHead(200, { 'Content-Type': 'application/octet-stream' }).end(bytes)); },
    close() {
      for (const socket of sockets) socket.destroy();
      return new Promise((done) => server.close(done));
    },
  };
}

// A plain-HTTP server answering everything with `body`.
export async function startPlainServer(body) {
  const server = createHttpServer((_, response) => response.end(body));
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return { origin: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((done) => server.close(done)) };
}

// A Debian package file made with dpkg-deb: control fields as given, and
// `payload` bytes in usr/share/<name>/payload (incompressible when random).
export async function makeDeb(folder, { name = 'velunor-portal', version, architecture = 'amd64', payload = Buffer.alloc(0) }) {
  const root = join(folder, `deb-${Math.random().toString(16).slice(2)}`);
  await mkdir(join(root, 'DEBIAN'), { recursive: true });
  await mkdir(join(root, 'usr', 'share', name), { recursive: true });
  await writeFile(join(root, 'usr', 'share', name, 'payload'), payload);
  await writeFile(join(root, 'DEBIAN', 'control'), `Package: ${name}\nVersion: ${version}\n` +
                  `Architecture: ${architecture}\nMaintainer: Velunor tests <tests@velunor.nl>\n` +
                  `Description: update test package\n`);
  const file = `${root}.deb`;
  await run('dpkg-deb', ['--root-owner-group', '-Zgzip', '--build', root, file]);
  await rm(root, { recursive: true, force: true });
  return readFile(file);
}

export async function tempFolder() {
  const folder = await mkdtemp(join(tmpdir(), 'velunor-updates-'));
  return { folder, remove: () => rm(folder, { recursive: true, force: true }) };
}

export const repoRoot = resolve(here, '..', '..');
