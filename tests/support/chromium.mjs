// Starts Debian's Chromium headless with a DevTools port, for page tests.
// Talking to it is cdp.mjs's job; this module only launches and stops it.

import { spawn } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sleep } from './cdp.mjs';

const CHROMIUM = process.env.VELUNOR_CHROMIUM ?? '/usr/bin/chromium';

const FLAGS = [
  '--headless=new',
  '--no-sandbox',  // the tests run as root in CI, where the sandbox cannot start
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--remote-debugging-port=0',
];

// The browser's helper processes may still write to its profile for a
// moment after it has exited: try again, and never fail a test over a
// leftover temporary folder.
async function removeProfile(userDataDir) {
  await rm(userDataDir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 })
      .catch((error) => console.error(`left ${userDataDir} behind: ${error.message}`));
}

// Chromium writes the port it picked as the first line of this file.
async function readDevToolsPort(userDataDir, child, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (child.exitCode !== null) throw new Error(`chromium exited with ${child.exitCode}`);
    const text = await readFile(join(userDataDir, 'DevToolsActivePort'), 'utf8').catch(() => '');
    const port = Number.parseInt(text.split('\n')[0], 10);
    if (port > 0) return port;
    if (Date.now() > deadline) throw new Error(`chromium gave no DevTools port in ${timeoutMs} ms`);
    await sleep(50);
  }
}

// Answers { port, openPage(url), close() }. `close` ends the browser and
// removes its profile. A start that gives no port in time is tried again, so
// that one stalled start does not fail every test of a file.
export async function launchChromium({ extraFlags = [], timeoutMs = 20_000, attempts = 2 } = {}) {
  for (let attempt = 1; ; attempt++) {
    try {
      return await launchOnce(extraFlags, timeoutMs);
    } catch (error) {
      if (attempt >= attempts) throw error;
      console.error(`chromium start ${attempt} failed (${error.message}); trying again`);
    }
  }
}

async function launchOnce(extraFlags, timeoutMs) {
  const userDataDir = await mkdtemp(join(tmpdir(), 'velunor-chromium-'));
  const child = spawn(CHROMIUM, [...FLAGS, `--user-data-dir=${userDataDir}`, ...extraFlags,
                                 'about:blank'],
                      { stdio: 'ignore' });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  // A test run that ends without calling close() must not leave a browser behind.
  const killOnExit = () => child.kill('SIGKILL');
  process.once('exit', killOnExit);
  let port;
  try {
    port = await readDevToolsPort(userDataDir, child, timeoutMs);
  } catch (error) {
    process.off('exit', killOnExit);
    child.kill('SIGKILL');
    await removeProfile(userDataDir);
    throw error;
  }

  return {
    port,
    // Opens a new tab and answers its target (with webSocketDebuggerUrl).
    async openPage(url = 'about:blank') {
      const response = await fetch(
          `http://127.0.0.1:${port}/json/new?${encodeURIComponent(url)}`,
          { method: 'PUT', signal: AbortSignal.timeout(10_000) });
      if (!response.ok) throw new Error(`/json/new answered ${response.status}`);
      return response.json();
    },
    async close() {
      process.off('exit', killOnExit);
      if (child.exitCode === null) {
        child.kill('SIGTERM');
        const forced = setTimeout(() => child.kill('SIGKILL'), 3000);
        await exited;
        clearTimeout(forced);
      }
      await removeProfile(userDataDir);
    },
  };
}
