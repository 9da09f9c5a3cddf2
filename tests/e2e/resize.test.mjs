// Frameless windows resize from their border: real pointer drags through the
// X server on the right edge, the bottom edge and the bottom-right corner,
// at scale 1 and 1.5; the window manager keeps the minimum size, and a
// maximised window has no grips.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startDesktopAndPortal, stopDesktopAndPortal } from './fixture.mjs';
import { makeHome, startApp, waitUntil } from './app.mjs';
import { sleep } from '../support/cdp.mjs';

let setting;

before(async () => { setting = await startDesktopAndPortal(); });
after(() => stopDesktopAndPortal(setting));

// Presses at (x, y), moves by (dx, dy) in a few steps, releases; resolves
// once the geometry has settled.
async function drag(desktop, windowId, x, y, dx, dy) {
  await desktop.xdotool('mousemove', String(x), String(y));
  await sleep(150);
  await desktop.xdotool('mousedown', '1');
  await sleep(150);
  for (let step = 1; step <= 4; step++) {
    await desktop.xdotool('mousemove', String(Math.round(x + dx * step / 4)),
                          String(Math.round(y + dy * step / 4)));
    await sleep(60);
  }
  await desktop.xdotool('mouseup', '1');
  let last = '';
  await waitUntil(async () => {
    const now = JSON.stringify(await desktop.geometry(windowId));
    const settled = now === last;
    last = now;
    return settled;
  }, { intervalMs: 200, what: 'the geometry to settle' });
  return JSON.parse(last);
}

for (const scale of [1, 1.5]) {
  test(`at scale ${scale} the edges and the corner resize by the drag, down to the minimum`,
       async () => {
    const { desktop, portal } = setting;
    const home = await makeHome();
    const app = await startApp(desktop, home, {
      env: { VELUNOR_PORTAL_URL: portal.dashboard, QT_SCALE_FACTOR: String(scale) } });
    try {
      const page = await app.page(portal.dashboard);
      page.close();
      const windowId = await app.mainWindow();
      const minimum = { width: 900 * scale, height: 500 * scale };
      const grips = [
        { name: 'right edge', at: (g) => [g.x + g.width - 2, g.y + g.height / 2], dx: 1, dy: 0 },
        { name: 'bottom edge', at: (g) => [g.x + g.width / 2, g.y + g.height - 2], dx: 0, dy: 1 },
        { name: 'corner', at: (g) => [g.x + g.width - 2, g.y + g.height - 2], dx: 1, dy: 1 },
      ];
      for (const grip of grips) {
        for (const amount of [120, -120]) {
          const before = await desktop.geometry(windowId);
          const [x, y] = grip.at(before);
          const after = await drag(desktop, windowId, x, y, grip.dx * amount, grip.dy * amount);
          assert.deepEqual(
            [after.x, after.y, after.width, after.height],
            [before.x, before.y, before.width + grip.dx * amount, before.height + grip.dy * amount],
            `${grip.name} by ${amount}`);
        }
      }
      // Far past the minimum: the window manager stops at it.
      const before = await desktop.geometry(windowId);
      const [x, y] = grips[2].at(before);
      const smallest = await drag(desktop, windowId, x, y, -1500, -1200);
      assert.deepEqual([smallest.width, smallest.height], [minimum.width, minimum.height]);

      // Maximised: the border is the page's, not a grip.
      await desktop.wmctrl('-i', '-r', windowId, '-b', 'add,maximized_vert,maximized_horz');
      await waitUntil(async () => (await desktop.netState(windowId)).includes('MAXIMIZED_HORZ'),
                      { what: 'maximised' });
      await sleep(300);
      const maximised = await desktop.geometry(windowId);
      const [mx, my] = grips[0].at(maximised);
      const afterDrag = await drag(desktop, windowId, mx, my, -200, 0);
      assert.deepEqual(afterDrag, maximised);
      assert.match(await desktop.netState(windowId), /MAXIMIZED_HORZ/);
    } finally {
      await app.kill();
      await home.remove();
    }
  });
}
