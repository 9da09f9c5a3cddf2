// The updater against a local TLS update host: one pass of the update task
// with the real updater (update_probe), minisign signatures made with the
// minisign tool, and a test certificate authority made with openssl.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { createServer } from 'node:net';
import { randomBytes } from 'node:crypto';
import { copyFile, mkdir, mkdtemp, readFile, stat, writeFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { promisify } from 'node:util';
import {
  makeCertificates, otherKey, publicKeyBase64, releaseComment, repoRoot, sign, startPlainServer,
  startUpdateServer, tempFolder,
} from './update-host.mjs';

const binDir = process.env.VELUNOR_BIN_DIR ?? join(repoRoot, 'build', 'bin');
const INSTALLER_CAP = 64 * 1024;
const MANIFEST = '/linux/latest.json';

let temp, certificates, server, plain, silent, publicKey, otherSecretKey, silentPort;
const packageBytes = randomBytes(4096);
let goodSignature;

before(async () => {
  temp = await tempFolder();
  certificates = await makeCertificates(temp.folder);
  server = await startUpdateServer(certificates);
  plain = await startPlainServer('{}');
  publicKey = await publicKeyBase64();
  otherSecretKey = await otherKey(temp.folder);
  goodSignature = await sign(temp.folder, packageBytes, releaseComment('0.3.2'));
  // Accepts connections and never says a word.
  silent = createServer(() => {});
  await new Promise((done) => silent.listen(0, '127.0.0.1', done));
  silentPort = silent.address().port;
});

after(async () => {
  silent?.close();
  await server?.close();
  await plain?.close();
  await temp?.remove();
});

// One pass; each keeps its package in a fresh cache folder unless given one.
async function pass(endpoint = server.origin + MANIFEST, { probe = join(binDir, 'update_probe'), cache } = {}) {
  const started = Date.now();
  const cacheFolder = cache ?? await mkdtemp(join(temp.folder, 'cache-'));
  const { stdout, stderr } = await promisify(execFile)(
      probe, [endpoint, certificates.caFile, publicKey, String(INSTALLER_CAP), join(cacheFolder, 'updates')],
      { timeout: 30_000 });
  return { stdout, stderr, seconds: (Date.now() - started) / 1000 };
}

function manifest(version, entry) {
  return { version, notes: 'test', pub_date: '2025-01-01T00:00:00Z', platforms: { 'linux-x86_64-deb': entry } };
}

test('a newer version is downloaded, verified, kept and offered', async () => {
  server.bytes('/pkg.deb', packageBytes);
  server.json(MANIFEST, manifest('0.3.2', { url: `${server.origin}/pkg.deb`, signature: goodSignature }));
  const result = await pass();
  assert.equal(result.stderr, '');
  assert.equal(result.stdout, `stored 0.3.2 ${packageBytes.length} bytes\n` +
                              'bar window.velunorBar?.setUpdate("0.3.2")\n');
});

test('the key without the package kind and a manifest with url and signature at the top serve too', async () => {
  server.bytes('/pkg.deb', packageBytes);
  const plainKey = await sign(temp.folder, packageBytes, releaseComment('0.4.0', 'linux-x86_64'));
  server.json(MANIFEST, { version: '0.4.0', platforms: { 'linux-x86_64': { url: `${server.origin}/pkg.deb`, signature: plainKey } } });
  assert.match((await pass()).stdout, /^stored 0\.4\.0 /);
  // At the top level the entry stands for this build's own package kind.
  const topLevel = await sign(temp.folder, packageBytes, releaseComment('0.4.1'));
  server.json(MANIFEST, { version: '0.4.1', url: `${server.origin}/pkg.deb`, signature: topLevel });
  assert.match((await pass()).stdout, /^stored 0\.4\.1 /);
});

test('an equal or older version changes nothing and says nothing', async () => {
  for (const version of ['0.3.1', '0.3.0', '0.3.1-rc.1']) {
    server.json(MANIFEST, manifest(version, { url: `${server.origin}/pkg.deb`, signature: goodSignature }));
    const result = await pass();
    assert.equal(result.stderr, '', version);
    assert.equal(result.stdout, 'nothing stored\n', version);
  }
});

test('every failure gives one line, stores nothing and offers nothing', async (t) => {
  const flipped = Buffer.from(packageBytes);
  flipped[100] ^= 0x01;
  const otherKeySignature = await sign(temp.folder, packageBytes, releaseComment('0.3.2'), { secretKey: otherSecretKey });
  const changedComment = Buffer.from(
      Buffer.from(goodSignature, 'base64').toString().replace('trusted comment: velunor-portal 0.3.2',
                                                             'trusted comment: velunor-portal 0.3.3')).toString('base64');
  // Validly signed, for something other than the entry that offers them.
  const signedAs = (comment) => sign(temp.folder, packageBytes, comment);
  const oldRelease = await signedAs(releaseComment('0.3.0'));
  const otherProduct = await signedAs(releaseComment('0.4.0', 'linux-x86_64-deb', 'velunor-tools'));
  const otherPlatform = await signedAs(releaseComment('0.4.0', 'windows-x86_64-nsis'));
  const plainComment = await signedAs('velunor test');
  const entry = (fields) => manifest('0.3.2', { url: `${server.origin}/pkg.deb`, signature: goodSignature, ...fields });

  const cases = [
    { name: 'a flipped byte in the package', setUp: () => { server.bytes('/pkg.deb', flipped); server.json(MANIFEST, entry()); },
      reason: /signature does not match/ },
    { name: 'a signature by another key', setUp: () => server.json(MANIFEST, entry({ signature: otherKeySignature })),
      reason: /another key/ },
    { name: 'a changed trusted comment', setUp: () => server.json(MANIFEST, entry({ signature: changedComment })),
      reason: /trusted comment/ },
    { name: 'a signed old package served as a newer version',
      setUp: () => server.json(MANIFEST, manifest('9.9.9', { url: `${server.origin}/pkg.deb`, signature: oldRelease })),
      reason: /the signature is for "velunor-portal 0\.3\.0 linux-x86_64-deb", not for "velunor-portal 9\.9\.9 linux-x86_64-deb"/ },
    { name: 'a signed file of another product',
      setUp: () => server.json(MANIFEST, manifest('0.4.0', { url: `${server.origin}/pkg.deb`, signature: otherProduct })),
      reason: /the signature is for "velunor-tools 0\.4\.0 linux-x86_64-deb"/ },
    { name: 'a signed file for another platform',
      setUp: () => server.json(MANIFEST, manifest('0.4.0', { url: `${server.origin}/pkg.deb`, signature: otherPlatform })),
      reason: /the signature is for "velunor-portal 0\.4\.0 windows-x86_64-nsis"/ },
    { name: 'a signature whose comment names no release', setUp: () => server.json(MANIFEST, entry({ signature: plainComment })),
      reason: /the signature is for "velunor test"/ },
    { name: 'no signature', setUp: () => server.json(MANIFEST, manifest('0.3.2', { url: `${server.origin}/pkg.deb` })),
      reason: /"signature"/ },
    { name: 'an http endpoint', endpoint: () => plain.origin + MANIFEST, reason: /not https/ },
    { name: 'an https manifest whose url is http', setUp: () => server.json(MANIFEST, entry({ url: `${plain.origin}/pkg.deb` })),
      reason: /only https/ },
    { name: 'a redirect to http',
      setUp: () => server.routes.set(MANIFEST, (_, response) => response.writeHead(302, { Location: plain.origin + MANIFEST }).end()),
      reason: /fetching .* failed/ },
    { name: 'status 404', endpoint: () => `${server.origin}/linux/missing.json`, reason: /status 404/ },
    { name: 'status 500 for the package',
      setUp: () => { server.json(MANIFEST, entry()); server.routes.set('/pkg.deb', (_, response) => response.writeHead(500).end()); },
      reason: /status 500/ },
    { name: 'a manifest without this platform',
      setUp: () => server.json(MANIFEST, { version: '0.3.2', platforms: { 'windows-x86_64-nsis': { url: `${server.origin}/pkg.deb`, signature: goodSignature } } }),
      reason: /no entry for this platform/ },
    { name: 'a truncated download',
      setUp: () => {
        server.json(MANIFEST, entry());
        server.routes.set('/pkg.deb', (_, response) => {
          response.writeHead(200, { 'Content-Length': packageBytes.length });
          response.write(packageBytes.subarray(0, 1000), () => response.socket.destroy());
        });
      },
      reason: /fetching .* failed/ },
    { name: 'a declared size over the cap',
      setUp: () => { server.json(MANIFEST, entry()); server.bytes('/pkg.deb', randomBytes(INSTALLER_CAP + 1)); },
      reason: /larger than 65536 bytes/ },
    { name: 'a server that accepts and never answers', endpoint: () => `https://127.0.0.1:${silentPort}${MANIFEST}`,
      reason: /fetching .* failed/, withinSeconds: 6 },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      server.bytes('/pkg.deb', packageBytes);
      c.setUp?.();
      const result = await pass(c.endpoint?.());
      const lines = result.stderr.split('\n').filter(Boolean);
      assert.equal(lines.length, 1, result.stderr);
      assert.match(lines[0], /^update check failed: /);
      assert.match(lines[0], c.reason);
      assert.equal(result.stdout, 'nothing stored\n');
      if (c.withinSeconds) assert.ok(result.seconds < c.withinSeconds, `took ${result.seconds} s`);
    });
  }
});

test('the download helper is found where the package installs it, and a missing one is one clear line', async () => {
  const bin = join(temp.folder, 'layout', 'bin');
  const libexec = join(temp.folder, 'layout', 'libexec', 'velunor-portal');
  await mkdir(bin, { recursive: true });
  await mkdir(libexec, { recursive: true });
  const probe = join(bin, 'update_probe');
  await copyFile(join(binDir, 'update_probe'), probe);
  server.bytes('/pkg.deb', packageBytes);
  server.json(MANIFEST, manifest('0.3.2', { url: `${server.origin}/pkg.deb`, signature: goodSignature }));

  const missing = await pass(undefined, { probe });
  assert.equal(missing.stderr,
               'update check failed: the download helper velunor-fetch is not installed with this program\n');
  assert.equal(missing.stdout, 'nothing stored\n');

  await copyFile(join(binDir, 'velunor-fetch'), join(libexec, 'velunor-fetch'));
  const found = await pass(undefined, { probe });
  assert.equal(found.stderr, '');
  assert.match(found.stdout, /^stored 0\.3\.2 /);
});

test('the verified package is kept private, and offered again without a download while the manifest names it', async () => {
  const cache = await mkdtemp(join(temp.folder, 'kept-'));
  const kept = join(cache, 'updates', 'velunor-portal-update.deb');
  const downloads = new Map();
  const serve = (path, bytes) => server.routes.set(path, (_, response) => {
    downloads.set(path, (downloads.get(path) ?? 0) + 1);
    response.writeHead(200).end(bytes);
  });
  serve('/pkg.deb', packageBytes);
  server.json(MANIFEST, manifest('0.3.2', { url: `${server.origin}/pkg.deb`, signature: goodSignature }));

  const first = await pass(undefined, { cache });
  assert.equal(first.stderr, '');
  assert.match(first.stdout, /^stored 0\.3\.2 4096 bytes\n/);
  assert.deepEqual(await readFile(kept), packageBytes);
  assert.equal((await stat(kept)).mode & 0o777, 0o600);
  assert.equal((await stat(dirname(kept))).mode & 0o777, 0o700);

  // As after a cancelled authorisation: the next start offers it at once.
  const again = await pass(undefined, { cache });
  assert.equal(again.stderr, '');
  assert.match(again.stdout, /^stored 0\.3\.2 4096 bytes\n/);
  assert.equal(downloads.get('/pkg.deb'), 1);

  // A kept file that no longer verifies is fetched anew.
  const flipped = Buffer.from(packageBytes);
  flipped[7] ^= 0x01;
  await writeFile(kept, flipped);
  assert.match((await pass(undefined, { cache })).stdout, /^stored 0\.3\.2 /);
  assert.equal(downloads.get('/pkg.deb'), 2);
  assert.deepEqual(await readFile(kept), packageBytes);

  // Another release replaces it; a manifest with nothing newer leaves none.
  const newer = randomBytes(2048);
  serve('/pkg-0.3.3.deb', newer);
  server.json(MANIFEST, manifest('0.3.3', { url: `${server.origin}/pkg-0.3.3.deb`,
                                            signature: await sign(temp.folder, newer, releaseComment('0.3.3')) }));
  assert.match((await pass(undefined, { cache })).stdout, /^stored 0\.3\.3 2048 bytes\n/);
  assert.equal(downloads.get('/pkg-0.3.3.deb'), 1);
  assert.deepEqual(await readFile(kept), newer);
  server.json(MANIFEST, manifest('0.3.1', { url: `${server.origin}/pkg-0.3.3.deb`, signature: goodSignature }));
  assert.equal((await pass(undefined, { cache })).stdout, 'nothing stored\n');
  assert.equal(existsSync(kept), false);
});
