// A start without HOME or XDG folders keeps the profile in the account's home
// from the password database, never in the shared /tmp, and without a home
// there either it does not start. The program runs in a mount namespace of
// its own where private folders stand in for root's home (/root) and for
// /tmp, so that what lands in either can be read afterwards, or where the
// password database gives root no home.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startDesktopAndPortal, stopDesktopAndPortal } from './fixture.mjs';
import { binDir, freePort, waitUntil } from './app.mjs';
import { listTargets } from '../support/cdp.mjs';

const asRoot = process.getuid?.() === 0;
let desktop;
let portal;
before(async () => { if (asRoot) ({ desktop, portal } = await startDesktopAndPortal()); });
after(() => stopDesktopAndPortal({ desktop, portal }));

// Every path below `folder`, relative to it.
async function allPaths(folder) {
  const entries = await readdir(folder, { recursive: true }).catch(() => []);
  return entries.sort();
}

test('without HOME the profile goes to the account\'s home and nothing to /tmp',
     { skip: !asRoot && 'needs root for a mount namespace' }, async () => {
  const accountHome = await mkdtemp(join(tmpdir(), 'velunor-account-'));
  const sharedTmp = await mkdtemp(join(tmpdir(), 'velunor-shared-tmp-'));
  try {
    const debugPort = await freePort();
    const env = {
      ...desktop.env,
      VELUNOR_PORTAL_URL: portal.dashboard,
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${debugPort}`,
      QTWEBENGINE_DISABLE_SANDBOX: '1',
    };
    for (const name of ['HOME', 'XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME',
                        'XDG_RUNTIME_DIR', 'TMPDIR']) {
      delete env[name];
    }
    // The build's programs are put at /mnt first, since they may be below /tmp.
    const child = spawn('unshare', ['--mount', '--propagation', 'private', 'sh', '-c',
      'mount --bind "$1" /mnt && mount --bind "$2" /root && mount --bind "$3" /tmp && ' +
      'exec /mnt/velunor-portal', 'sh', binDir, accountHome, sharedTmp],
    { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (chunk) => { stderr += chunk; });
    const exited = new Promise((resolve) => child.once('exit', (code, signal) =>
      resolve({ code, signal })));
    try {
      await waitUntil(async () => (await listTargets(debugPort)).some(
        (t) => t.type === 'page' && t.url.startsWith(portal.dashboard)), { what: 'portal page' });
      const profile = join(accountHome, '.local', 'share', 'com.velunor.portal');
      await waitUntil(async () => existsSync(join(profile, 'webengine')),
                      { what: 'the engine\'s storage in the account\'s home' });
    } catch (error) {
      error.message += `; the program's standard error:\n${stderr}`;
      throw error;
    } finally {
      child.kill('SIGTERM');
    }
    assert.deepEqual(await exited, { code: 0, signal: null }, stderr);
    assert.ok(existsSync(join(accountHome, '.config', 'com.velunor.portal',
                              '.window-state.json')), 'window state in the account\'s home');
    // Only the toolkit's own runtime folder for this user, made private and
    // left empty, since XDG_RUNTIME_DIR is not set either.
    assert.deepEqual(await allPaths(sharedTmp), ['runtime-root']);
  } finally {
    await rm(accountHome, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    await rm(sharedTmp, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
});

test('without HOME and without a home in the password database the start fails with one line',
     { skip: !asRoot && 'needs root for a mount namespace' }, async () => {
  const folder = await mkdtemp(join(tmpdir(), 'velunor-passwd-'));
  try {
    const passwd = (await readFile('/etc/passwd', 'utf8')).replace(
      /^root:([^:]*):0:([^:]*):([^:]*):[^:]*:/m, 'root:$1:0:$2:$3::');
    await writeFile(join(folder, 'passwd'), passwd);
    const env = { ...process.env };
    for (const name of ['HOME', 'XDG_DATA_HOME', 'XDG_CONFIG_HOME']) delete env[name];
    const child = spawn('unshare', ['--mount', '--propagation', 'private', 'sh', '-c',
      'mount --bind "$1" /etc/passwd && exec "$2"', 'sh', join(folder, 'passwd'),
      join(binDir, 'velunor-portal')], { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (chunk) => { stderr += chunk; });
    const exit = await new Promise((resolve) => child.once('exit', (code) => resolve(code)));
    assert.equal(exit, 1, stderr);
    assert.equal(stderr, 'Velunor could not start: no home folder: HOME is not an absolute ' +
                 'path and the password database has none for this user\n');
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
});
