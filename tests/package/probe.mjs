// Waits until the application listening on a DevTools port shows the portal:
// the page view on the given dashboard address with its document complete
// and the desktop page object present, and the packaged title bar beside it.
// Prints what it saw; exits 1 when the application ends or the time runs out.
//
//   node tests/package/probe.mjs DEVTOOLS_PORT DASHBOARD_URL APP_PID [TIMEOUT_MS]

import { CdpClient, listTargets, sleep } from '../support/cdp.mjs';

const [port, dashboard, appPid, timeoutArg] = process.argv.slice(2);
const deadline = Date.now() + Number(timeoutArg ?? 90_000);

function appRunning() {
  try {
    process.kill(Number(appPid), 0);
    return true;
  } catch {
    return false;
  }
}

// The first view whose address starts with `prefix`, once its document is
// complete; the listed address can run ahead of the document the view shows.
async function documentAt(prefix) {
  for (;;) {
    const targets = await listTargets(port).catch(() => []);
    const target = targets.find((t) => t.type === 'page' && t.url.startsWith(prefix));
    if (target) {
      const client = await CdpClient.connect(target);
      try {
        return await client.waitFor(`document.readyState === 'complete' &&
          location.href.startsWith(${JSON.stringify(prefix)}) && {
            url: location.href, title: document.title,
            desktop: typeof window.__VELUNOR_DESKTOP__ === 'object' }`,
        Math.max(deadline - Date.now(), 1));
      } finally {
        client.close();
      }
    }
    if (!appRunning()) throw new Error('the application ended');
    if (Date.now() > deadline) throw new Error('no view showed the expected page in time');
    await sleep(250);
  }
}

try {
  const page = await documentAt(dashboard);
  console.log(`page view: ${page.url} "${page.title}" (desktop page object: ${page.desktop})`);
  if (!page.desktop) throw new Error('the portal page has no desktop page object');
  const bar = await documentAt('velunor://localhost/index.html');
  console.log(`title bar view: ${bar.url} (document complete)`);
} catch (error) {
  console.error(`probe: ${error.message}`);
  process.exit(1);
}
