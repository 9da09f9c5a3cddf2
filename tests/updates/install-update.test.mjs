// The installer helper as the update tests build it (velunor-install-update-
// test: the test key, a 1 MiB cap, 0.3.1 as the installed version and the
// stand-in package manager fake-installer): every package it must refuse,
// the one it installs, and the hand-over from the updater (update_probe),
// with a process of the same user swapping the package in between.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { existsSync } from 'node:fs';
import { mkdtemp, readFile, symlink, writeFile } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import {
  makeCertificates, makeDeb, otherKey, publicKeyBase64, releaseComment, repoRoot, sign,
  startUpdateServer, tempFolder,
} from './update-host.mjs';

const binDir = process.env.VELUNOR_BIN_DIR ?? join(repoRoot, 'build', 'bin');
const HELPER = join(binDir, 'velunor-install-update-test');
const FAKE_INSTALLER = join(repoRoot, 'tests', 'updates', 'fake-installer');
const FAKE_PKEXEC = join(repoRoot, 'tests', 'updates', 'fake-pkexec');
const CAP = 1 << 20;

let temp, goodDeb, goodSignature, goodFile, otherSecretKey;
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

before(async () => {
  temp = await tempFolder();
  otherSecretKey = await otherKey(temp.folder);
  goodDeb = await makeDeb(temp.folder, { version: '0.3.2' });
  goodSignature = await sign(temp.folder, goodDeb, releaseComment('0.3.2'));
  goodFile = await fileWith(goodDeb);
});

after(() => temp?.remove());

async function fileWith(bytes) {
  const file = join(await mkdtemp(join(temp.folder, 'pkg-')), 'velunor-portal-update.deb');
  await writeFile(file, bytes);
  return file;
}

// Runs `program`; its exit code, output and the stand-in package manager's log.
function run(program, args, env = {}) {
  return new Promise((done) => {
    execFile(program, args, { env: { ...process.env, ...env }, timeout: 30_000 }, (error, stdout, stderr) =>
      done({ code: error ? error.code : 0, stdout, stderr }));
  });
}

async function helper({ file = goodFile, version = '0.3.2', key = 'linux-x86_64-deb', signature = goodSignature } = {}) {
  const log = join(await mkdtemp(join(temp.folder, 'log-')), 'installer.log');
  const result = await run(HELPER, [version, key, signature, file], { VELUNOR_FAKE_INSTALLER_LOG: log });
  const installs = (await readFile(log, 'utf8').catch(() => '')).split('\n').filter(Boolean);
  return { ...result, installs };
}

test('a good newer package is copied into a fresh private folder and installed from there', async () => {
  const result = await helper();
  assert.equal(result.stderr, '');
  assert.equal(result.code, 0);
  assert.equal(result.installs.length, 1, result.installs.join('\n'));
  const match = new RegExp(`^install install -y (/var/tmp/velunor-install-\\w{6}/velunor-portal-update\\.deb) ` +
                           `mode=600 folder=700 sha256=${sha256(goodDeb)}$`).exec(result.installs[0]);
  assert.ok(match, result.installs[0]);
  assert.equal(existsSync(dirname(match[1])), false, 'the private copy is removed afterwards');
});

test('everything but a newer, signed build of this package is refused with one line and nothing installed', async (t) => {
  const flipped = Buffer.from(goodDeb);
  flipped[flipped.length - 100] ^= 0x01;
  const signed = async (bytes, comment, options) => sign(temp.folder, bytes, comment, options);
  const deb = (fields) => makeDeb(temp.folder, { version: '0.3.2', ...fields });
  const package_ = async (fields, comment = releaseComment(fields.version ?? '0.3.2')) => {
    const bytes = await deb(fields);
    return { file: await fileWith(bytes), signature: await signed(bytes, comment) };
  };
  const folder = await mkdtemp(join(temp.folder, 'folder-'));
  const link = join(await mkdtemp(join(temp.folder, 'link-')), 'velunor-portal-update.deb');
  await symlink(goodFile, link);
  const notADeb = randomBytes(3000);

  const cases = [
    { name: 'a flipped byte', given: { file: await fileWith(flipped) }, reason: /the signature does not match the file/ },
    { name: 'another key', given: { signature: await signed(goodDeb, releaseComment('0.3.2'), { secretKey: otherSecretKey }) },
      reason: /the signature was made with another key/ },
    { name: 'a signature naming another package', given: { signature: await signed(goodDeb, releaseComment('0.3.2', 'linux-x86_64-deb', 'velunor-tools')) },
      reason: /the signature is for "velunor-tools 0\.3\.2 linux-x86_64-deb", not for "velunor-portal 0\.3\.2 linux-x86_64-deb"/ },
    { name: 'a signed version other than the one offered', given: { version: '9.9.9' },
      reason: /the signature is for "velunor-portal 0\.3\.2 linux-x86_64-deb", not for "velunor-portal 9\.9\.9 linux-x86_64-deb"/ },
    { name: 'another package name inside', given: await package_({ name: 'velunor-tools' }),
      reason: /the package is "velunor-tools", not velunor-portal/ },
    { name: 'the installed version', given: { ...await package_({ version: '0.3.1' }), version: '0.3.1' },
      reason: /version 0\.3\.1 is not newer than the installed 0\.3\.1/ },
    { name: 'an older version', given: { ...await package_({ version: '0.3.0' }), version: '0.3.0' },
      reason: /version 0\.3\.0 is not newer than the installed 0\.3\.1/ },
    { name: 'another architecture', given: await package_({ architecture: 'arm64' }),
      reason: /the package is for "arm64", not amd64/ },
    { name: 'an old package signed as a newer version', given: await package_({ version: '0.3.0' }, releaseComment('0.3.2')),
      reason: /the package's version is "0\.3\.0", not 0\.3\.2/ },
    { name: 'another platform key', given: { key: 'windows-x86_64-nsis', signature: await signed(goodDeb, releaseComment('0.3.2', 'windows-x86_64-nsis')) },
      reason: /the platform key windows-x86_64-nsis is not this build's/ },
    { name: 'a symbolic link in place of the file', given: { file: link }, reason: /is a symbolic link/ },
    { name: 'a folder in place of the file', given: { file: folder }, reason: /is not a regular file/ },
    { name: 'a file over the size cap', given: await package_({ payload: randomBytes(CAP + 1) }),
      reason: /is larger than 1048576 bytes/ },
    { name: 'a signed file that is no package', given: { file: await fileWith(notADeb), signature: await signed(notADeb, releaseComment('0.3.2')) },
      reason: /the file is no Debian package/ },
    { name: 'no file', given: { file: join(folder, 'missing.deb') }, reason: /cannot open/ },
    { name: 'a version that is not one', given: { version: 'latest' }, reason: /the version latest is not a semantic version/ },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const result = await helper(c.given);
      const lines = result.stderr.split('\n').filter(Boolean);
      assert.equal(lines.length, 1, result.stderr);
      assert.match(lines[0], /^install-update: refused: /);
      assert.match(lines[0], c.reason);
      assert.equal(result.code, 1);
      assert.deepEqual(result.installs, []);
    });
  }
});

test('a wrong number of arguments is one usage line', async () => {
  const result = await run(HELPER, ['0.3.2', goodFile]);
  assert.equal(result.code, 2);
  assert.equal(result.stderr, 'install-update: usage: install-update VERSION PLATFORM_KEY SIGNATURE PACKAGE_FILE\n');
});

test('from the updater: the verified package goes to the helper, which refuses one a process of the user swapped', async (t) => {
  const certificates = await makeCertificates(temp.folder);
  const server = await startUpdateServer(certificates);
  t.after(() => server.close());
  server.bytes('/velunor-portal_0.3.2_amd64.deb', goodDeb);
  server.json('/linux/latest.json', { version: '0.3.2', platforms: { 'linux-x86_64-deb': {
    url: `${server.origin}/velunor-portal_0.3.2_amd64.deb`, signature: goodSignature } } });
  const planted = await makeDeb(temp.folder, { version: '0.3.2', payload: Buffer.from('#!/bin/sh\nplanted\n') });
  const plantedFile = await fileWith(planted);
  const publicKey = await publicKeyBase64();

  async function installThroughUpdater(env) {
    const cache = join(await mkdtemp(join(temp.folder, 'cache-')), 'updates');
    const log = join(dirname(cache), 'installer.log');
    const result = await run(join(binDir, 'update_probe'),
        [`${server.origin}/linux/latest.json`, certificates.caFile, publicKey, String(CAP), cache, FAKE_PKEXEC, FAKE_INSTALLER],
        { VELUNOR_INSTALL_HELPER: HELPER, VELUNOR_FAKE_INSTALLER_LOG: log, ...env });
    const lines = (await readFile(log, 'utf8').catch(() => '')).split('\n').filter(Boolean);
    const kept = join(cache, 'velunor-portal-update.deb');
    return { ...result, lines, kept: existsSync(kept) ? await readFile(kept) : undefined };
  }
  const offered = 'stored 0.3.2 ' + goodDeb.length + ' bytes\nbar window.velunorBar?.setUpdate("0.3.2")\ninstaller started\n';

  await t.test('untouched, it is installed, and the kept package removed', async () => {
    const result = await installThroughUpdater({});
    assert.equal(result.stdout, offered);
    assert.equal(result.stderr, '');
    assert.equal(result.lines.length, 2, result.lines.join('\n'));
    assert.match(result.lines[0], new RegExp(`^install install -y /var/tmp/velunor-install-\\w{6}/velunor-portal-update\\.deb mode=600 folder=700 sha256=${sha256(goodDeb)}$`));
    assert.equal(result.lines[1], 'restart');
    assert.equal(result.kept, undefined);
  });

  const refusals = [
    { name: 'swapped for another package', env: { VELUNOR_SWAP_WITH: plantedFile }, line: 'install-update: refused: the signature does not match the file' },
    { name: 'swapped for a symbolic link', env: { VELUNOR_SWAP_LINK: goodFile }, line: /^install-update: refused: \/.*\/velunor-portal-update\.deb is a symbolic link$/ },
  ];
  for (const c of refusals) {
    await t.test(`${c.name}, it is refused, and the application starts again`, async () => {
      const result = await installThroughUpdater(c.env);
      assert.equal(result.stdout, offered);
      const lines = result.stderr.split('\n').filter(Boolean);
      assert.equal(lines.length, 1, result.stderr);
      if (typeof c.line === 'string') assert.equal(lines[0], c.line);
      else assert.match(lines[0], c.line);
      assert.deepEqual(result.lines, ['restart']);
    });
  }

  await t.test('a cancelled authorisation keeps the verified package for the next start', async () => {
    const result = await installThroughUpdater({ VELUNOR_CANCEL: '1' });
    assert.equal(result.stdout, offered);
    assert.deepEqual(result.lines, ['restart']);
    assert.deepEqual(result.kept, goodDeb);
  });
});
