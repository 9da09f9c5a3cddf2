// The update cycle's hands and eyes, over the program's DevTools port and X.
//
//   node tests/package/cycle-click.mjs click DEVTOOLS_PORT APP_PID HINT
//     waits until the title bar offers the update with HINT, then clicks
//     "Bijwerken" with a real X click on the program's main window.
//   node tests/package/cycle-click.mjs version DEVTOOLS_PORT
//     prints the version the portal page's desktop object reports.

import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { CdpClient, listTargets, sleep } from '../support/cdp.mjs';

const run = promisify(execFile);
const [mode, port, ...rest] = process.argv.slice(2);
const deadline = Date.now() + 120_000;

async function until(what, probe) {
  for (;;) {
    const value = await probe().catch(() => undefined);
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`${what}: not in time`);
    await sleep(250);
  }
}

async function view(test, what) {
  const target = await until(what, async () =>
    (await listTargets(port)).find((t) => t.type === 'page' && test(t.url)));
  return CdpClient.connect(target);
}

const xdotool = async (...args) => (await run('xdotool', args)).stdout.trim();

async function click(appPid, hint) {
  const bar = await view((url) => url === 'velunor://localhost/index.html', 'title bar view');
  try {
    const button = await bar.waitFor(`(() => {
      const b = document.getElementById('update');
      return b && !b.hidden && { text: b.textContent, title: b.title };
    })()`, 120_000);
    console.log(`title bar: "${button.text}" (${button.title})`);
    if (button.text !== 'Bijwerken' || button.title !== hint) throw new Error(`expected "Bijwerken" (${hint})`);
    const windowId = await until('main window', async () => {
      const [id] = (await xdotool('search', '--onlyvisible', '--pid', appPid)).split('\n');
      return id && (await run('xprop', ['-id', id, '_NET_WM_ALLOWED_ACTIONS'])).stdout
        .includes('_NET_WM_ACTION_CLOSE') ? id : undefined;
    });
    const geometry = Object.fromEntries((await xdotool('getwindowgeometry', '--shell', windowId))
      .split('\n').map((line) => line.split('=')));
    const { x, y } = await bar.centreOf('#update');
    const at = [Math.round(+geometry.X + x), Math.round(+geometry.Y + y)].map(String);
    await xdotool('mousemove', ...at);
    await xdotool('click', '1');
    console.log(`clicked "Bijwerken" at ${at.join(',')} on window ${windowId}`);
  } finally {
    bar.close();
  }
}

async function version() {
  const page = await view((url) => !url.startsWith('velunor:') && url.startsWith('http'), 'portal page view');
  try {
    console.log(await page.waitFor('window.__VELUNOR_DESKTOP__?.version', 60_000));
  } finally {
    page.close();
  }
}

try {
  if (mode === 'click') await click(...rest);
  else if (mode === 'version') await version();
  else throw new Error(`unknown mode ${mode}`);
} catch (error) {
  console.error(`cycle-click: ${error.message}`);
  process.exit(1);
}
