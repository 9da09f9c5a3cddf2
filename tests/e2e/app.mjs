// Starts the real velunor-portal binary on a test desktop, with the DevTools
// protocol on loopback so a test can reach every view.

import { spawn } from 'node:child_process';
import { existsSync, realpathSync } from 'node:fs';
import { mkdtemp, rm, writeFile, chmod, readFile, mkdir, readdir } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { CdpClient, listTargets, sleep } from '../support/cdp.mjs';

const repoRoot = resolve(new URL('../..', import.meta.url).pathname);
export const binDir = process.env.VELUNOR_BIN_DIR ?? join(repoRoot, 'build', 'bin');
export const PACKAGED_BAR = 'velunor://localhost/index.html';
export const PACKAGED_TOAST = 'velunor://localhost/toast.html';

export function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}

export async function waitUntil(check, { timeoutMs = 20_000, intervalMs = 50, what = 'condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check().catch(() => undefined);
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(intervalMs);
  }
}

// A home of its own per test: configuration and data folders, and a
// recording `xdg-open` first on PATH so nothing reaches a real browser.
export async function makeHome() {
  const home = await mkdtemp(join(tmpdir(), 'velunor-e2e-'));
  const fakeBin = join(home, 'bin');
  await mkdir(fakeBin);
  const opened = join(home, 'opened.txt');
  await writeFile(join(fakeBin, 'xdg-open'),
                  `#!/bin/sh\nprintf '%s\\n' "$*" >> '${opened}'\n`);
  await chmod(join(fakeBin, 'xdg-open'), 0o755);
  return {
    path: home,
    configDir: join(home, 'config', 'com.velunor.portal'),
    async opened() {
      const text = await readFile(opened, 'utf8').catch(() => '');
      return text.split('\n').filter(Boolean);
    },
    env: {
      HOME: home,
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_DATA_HOME: join(home, 'data'),
      XDG_RUNTIME_DIR: home,
      PATH: `${fakeBin}:${process.env.PATH}`,
    },
    // The engine's helper processes may still write for a moment after exit.
    remove: () => rm(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }),
  };
}

// Where a home's running instance listens for later starts: the user's
// runtime folder when it exists (named after the profile's data folder),
// else the profile's data folder itself.
export function instanceSocketPath(home) {
  const profile = join(home.env.XDG_DATA_HOME, 'com.velunor.portal');
  const runtime = `/run/user/${process.getuid()}`;
  if (!existsSync(runtime)) return join(profile, 'com.velunor.portal-instance.socket');
  // FNV-1a, 64 bits, over the folder's path.
  let hash = 0xcbf29ce484222325n;
  for (const byte of Buffer.from(realpathSync(profile))) {
    hash = BigInt.asUintN(64, (hash ^ BigInt(byte)) * 0x100000001b3n);
  }
  return join(runtime, `com.velunor.portal-${hash.toString(16).padStart(16, '0')}.socket`);
}

// The proportional set size (PSS) of a process and all its descendants, in
// KiB: what the application costs the machine, the engine's helpers included.
export async function processTreePssKiB(rootPid) {
  const children = new Map();
  for (const name of await readdir('/proc')) {
    const stat = /^\d+$/.test(name) ? await readFile(`/proc/${name}/stat`, 'utf8').catch(() => '') : '';
    if (!stat) continue;
    const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    children.set(parent, [...(children.get(parent) ?? []), Number(name)]);
  }
  let total = 0;
  for (const pids = [rootPid]; pids.length > 0;) {
    const pid = pids.pop();
    pids.push(...(children.get(pid) ?? []));
    const rollup = await readFile(`/proc/${pid}/smaps_rollup`, 'utf8').catch(() => '');
    total += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
  }
  return total;
}

// `binary` names another executable of the build, e.g. the update test one.
export async function startApp(desktop, home, { env = {}, args = [], binary = 'velunor-portal' } = {}) {
  const debugPort = await freePort();
  const child = spawn(join(binDir, binary), args, {
    env: {
      ...desktop.env,
      ...home.env,
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${debugPort}`,
      ...(process.getuid?.() === 0 ? { QTWEBENGINE_DISABLE_SANDBOX: '1' } : {}),
      ...env,
    },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const exited = new Promise((resolveExit) => child.once('exit', (code, signal) =>
    resolveExit({ code, signal })));

  const app = {
    pid: child.pid,
    debugPort,
    exited,
    stderr: () => stderr,
    exitCode: () => child.exitCode,
    targets: () => listTargets(debugPort),
    // The CDP client of the first view whose URL passes the test.
    async view(test, what = 'view') {
      const target = await waitUntil(async () => (await listTargets(debugPort)).find(
          (t) => t.type === 'page' && test(t.url)), { what });
      const client = await CdpClient.connect(target);
      client.targetId = target.id;
      // The target may still show the document before the one it is loading.
      await client.waitFor(`document.readyState === 'complete' &&
                            location.href === ${JSON.stringify(target.url)}`);
      return client;
    },
    bar: () => app.view((url) => url === PACKAGED_BAR, 'title bar view'),
    toast: () => app.view((url) => url === PACKAGED_TOAST, 'notification page'),
    // The notification window's X id, shown or not.
    async toastWindow() {
      return waitUntil(async () => (await desktop.xdotool(
          'search', '--all', '--pid', String(child.pid), '--name', '^Velunor meldingen$'))
          .split('\n')[0],
      { what: 'notification window' });
    },
    page: (prefix) => app.view((url) => url.startsWith(prefix), `page view on ${prefix}`),
    // The main window once the window manager manages it: requests sent to a
    // window it has not taken on yet (close, maximise) are lost.
    async mainWindow() {
      return waitUntil(async () => {
        const [windowId] = await desktop.visibleWindows(child.pid);
        if (!windowId) return undefined;
        const actions = await desktop.xprop('-id', windowId, '_NET_WM_ALLOWED_ACTIONS');
        return actions.includes('_NET_WM_ACTION_CLOSE') ? windowId : undefined;
      }, { what: 'main window managed by the window manager' });
    },
    // Ends the app as a session logout would, and waits for it.
    async quit() {
      if (child.exitCode === null) child.kill('SIGTERM');
      return exited;
    },
    kill() {
      if (child.exitCode === null) child.kill('SIGKILL');
      return exited;
    },
  };
  return app;
}
