// The tray icon and the unread count in the real application: an X11 panel
// with a system tray (trayer), a desktop bus with a StatusNotifierItem
// watcher, and a desktop with no tray at all.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { access } from 'node:fs/promises';
import { createInterface } from 'node:readline';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { startDesktopAndPortal, stopDesktopAndPortal } from './fixture.mjs';
import { makeHome, startApp, waitUntil } from './app.mjs';
import { sleep } from '../support/cdp.mjs';

const run = promisify(execFile);
const NO_BUS = 'unix:path=/nonexistent/velunor-test-bus';

let desktop;
let portal;
before(async () => ({ desktop, portal } = await startDesktopAndPortal()));
after(() => stopDesktopAndPortal({ desktop, portal }));

async function withApp(env, body) {
  const home = await makeHome();
  const app = await startApp(desktop, home, { env: { VELUNOR_PORTAL_URL: portal.dashboard, ...env } });
  const views = [];
  try {
    const page = await app.page(portal.dashboard);
    views.push(page);
    await page.waitFor('Array.isArray(window.__desktopEvents)');
    await body({ app, home, page, mainWindow: await app.mainWindow() });
  } finally {
    for (const view of views) view.close();
    await app.kill();
    await home.remove();
  }
}

// Follows a child's standard output line by line.
function lines(child) {
  const seen = [];
  createInterface({ input: child.stdout }).on('line', (line) => seen.push(line));
  return seen;
}

async function hidden(windowId) {
  return (await desktop.netState(windowId)).includes('_NET_WM_STATE_HIDDEN');
}

async function mapped(windowId) {
  const { stdout } = await run('xwininfo', ['-id', windowId], { env: desktop.env });
  return stdout.includes('Map State: IsViewable');
}

const invoke = (view, command, args) => view.evaluate(
  `window.__VELUNOR_HOST__.invoke(${JSON.stringify(command)}, ${JSON.stringify(args)})`);

test('in an X11 tray: left click shows, right click opens the menu, its items work', async () => {
  const trayer = spawn('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'request',
                                  '--height', '32', '--SetDockType', 'true', '--transparent',
                                  'false'], { env: desktop.env, stdio: 'ignore' });
  try {
    await withApp({ DBUS_SESSION_BUS_ADDRESS: NO_BUS }, async ({ app, home, page, mainWindow }) => {
      // The docked icon: the application's small window inside the panel.
      const icon = await waitUntil(async () => {
        const ids = (await desktop.visibleWindows(app.pid));
        for (const id of ids) {
          const g = await desktop.geometry(id);
          if (g.width <= 64 && g.height <= 64) return { id, ...g };
        }
        return undefined;
      }, { what: 'the docked tray icon' });
      const click = async (button) => {
        await desktop.xdotool('mousemove', '--sync', String(icon.x + icon.width / 2),
                              String(icon.y + icon.height / 2));
        await desktop.xdotool('click', String(button));
      };
      const active = () => desktop.activeWindow();

      await desktop.wmctrl('-i', '-c', mainWindow);
      await waitUntil(async () => !(await mapped(mainWindow)), { what: 'main window hidden' });
      await click(1);
      await waitUntil(async () => (await active()) === mainWindow, { what: 'shown and focused' });

      await desktop.xdotool('windowminimize', '--sync', mainWindow);
      await click(1);
      await waitUntil(async () => !(await hidden(mainWindow)), { what: 'restored' });

      // The right button opens the menu and leaves the window as it was.
      await desktop.xdotool('windowminimize', '--sync', mainWindow);
      const before = await desktop.visibleWindows(app.pid);
      await click(3);
      await waitUntil(async () => (await desktop.visibleWindows(app.pid))
        .some((id) => !before.includes(id)), { what: 'the tray menu' });
      assert.ok(await hidden(mainWindow), 'the right button must not show the main window');

      // "Telefoonlinks met Velunor openen…", the second item; the open menu
      // has the keyboard.
      await desktop.xdotool('key', 'Down', 'Down', 'Return');
      const env = { ...desktop.env, ...home.env, PATH: process.env.PATH };
      await waitUntil(async () => (await run('xdg-mime', ['query', 'default',
                                                          'x-scheme-handler/tel'], { env }))
        .stdout.trim() === 'velunor-portal.desktop', { what: 'the tel: handler registered' });
      assert.equal((await run('xdg-mime', ['query', 'default', 'x-scheme-handler/callto'],
                              { env })).stdout.trim(), 'velunor-portal.desktop');
      await access(join(home.env.XDG_DATA_HOME, 'applications', 'velunor-portal.desktop'));
      // The whole way a phone link takes: the desktop's opener starts the
      // program, which hands the number to the running instance.
      await run('xdg-open', ['tel:0201234567'], { env });
      await page.waitFor(`window.__desktopEvents.some((e) => e.number === '0201234567')`);

      // "Afsluiten", the last item: the normal exit, window state saved.
      await click(3);
      await sleep(500);
      await desktop.xdotool('key', 'Up', 'Return');
      const exit = await app.exited;
      assert.deepEqual(exit, { code: 0, signal: null });
      await access(join(home.configDir, '.window-state.json'));
    });
  } finally {
    trayer.kill();
  }
});

// A private desktop bus with a tray watcher.
async function startDesktopBus() {
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'],
                       { stdio: ['ignore', 'pipe', 'ignore'] });
  const printed = lines(daemon);
  const address = await waitUntil(async () => printed[0], { what: 'the desktop bus' });
  const env = { ...process.env, DBUS_SESSION_BUS_ADDRESS: address };
  const watcher = spawn('/usr/bin/python3', [new URL('./sni-watcher.py', import.meta.url).pathname],
                        { env, stdio: ['pipe', 'pipe', 'inherit'] });
  const said = lines(watcher);
  await waitUntil(async () => said.includes('ready'), { what: 'the tray watcher' });
  return {
    address,
    env,
    registered: () => said.find((line) => line.startsWith('registered '))?.split(' ')[1],
    stop() {
      watcher.kill();
      daemon.kill();
    },
  };
}

async function gdbus(bus, ...args) {
  return (await run('gdbus', ['call', '--session', ...args], { env: bus.env })).stdout;
}

// The 64 x 64 image of the window's _NET_WM_ICON, as ARGB numbers.
async function windowIcon64(windowId) {
  // As plain numbers: xprop otherwise draws icons as text art.
  const text = await desktop.xprop('-id', windowId, '-notype', '-f', '_NET_WM_ICON', '32c', '=$0+\n',
                                   '_NET_WM_ICON');
  const numbers = text.split('=')[1].split(/[,\s]+/).filter(Boolean).map(Number);
  for (let at = 0; at < numbers.length;) {
    const [width, height] = numbers.slice(at, at + 2);
    if (width === 64) return numbers.slice(at + 2, at + 2 + width * height);
    at += 2 + width * height;
  }
  throw new Error('no 64 x 64 icon');
}

test('on a desktop bus: the tray item, its tooltip and menu, the launcher count and the icon',
     async () => {
  const bus = await startDesktopBus();
  const monitor = spawn('dbus-monitor', ['--session',
                                         "type='signal',interface='com.canonical.Unity.LauncherEntry'"],
                        { env: bus.env, stdio: ['ignore', 'pipe', 'ignore'] });
  const signals = lines(monitor);
  try {
    await withApp({ DBUS_SESSION_BUS_ADDRESS: bus.address }, async ({ page, mainWindow }) => {
      const item = await waitUntil(async () => bus.registered(), { what: 'the tray item' });
      const property = (name) => gdbus(bus, '--dest', item, '--object-path', '/StatusNotifierItem',
                                       '--method', 'org.freedesktop.DBus.Properties.Get',
                                       'org.kde.StatusNotifierItem', name);
      assert.match(await property('ToolTip'), /'Velunor'/);

      await invoke(page, 'desktop_set_badge', { count: 3 });
      await waitUntil(async () => (await property('ToolTip'))
        .includes('Velunor \u2014 3 ongelezen berichten'), { what: 'the count in the tooltip' });

      const menuPath = /objectpath '([^']+)'/.exec(await property('Menu'))[1];
      const layout = await gdbus(bus, '--dest', item, '--object-path', menuPath, '--method',
                                 'com.canonical.dbusmenu.GetLayout', '--', '0', '-1', '[]');
      assert.deepEqual([...layout.matchAll(/'label': <'([^']*)'>/g)].map((m) => m[1]),
                       ['Velunor openen', 'Telefoonlinks met Velunor openen\u2026', 'Afsluiten']);
      assert.equal((layout.match(/'type': <'separator'>/g) ?? []).length, 1);

      await desktop.wmctrl('-i', '-c', mainWindow);
      await waitUntil(async () => !(await mapped(mainWindow)), { what: 'main window hidden' });
      await gdbus(bus, '--dest', item, '--object-path', '/StatusNotifierItem', '--method',
                  'org.kde.StatusNotifierItem.Activate', '0', '0');
      await waitUntil(() => mapped(mainWindow), { what: 'shown by Activate' });

      // The launcher count and the disc over the window's icon.
      const red = (argb) => ((argb >>> 16) & 0xff) > 180 && ((argb >>> 8) & 0xff) < 90 &&
                            (argb >>> 24) > 200;
      await invoke(page, 'desktop_set_badge', { count: 7 });
      await waitUntil(async () => signals.join('\n').includes('int64 7'),
                      { what: 'the launcher count 7' });
      await waitUntil(async () => red((await windowIcon64(mainWindow))[60 * 64 + 40]),
                      { what: 'the disc over the icon' });
      assert.match(signals.join('\n'), /application:\/\/velunor-portal\.desktop/);
      assert.match(signals.join('\n'), /"count-visible"\s+variant\s+boolean true/);
      signals.length = 0;
      await invoke(page, 'desktop_set_badge', { count: 0 });
      await waitUntil(async () => /"count-visible"\s+variant\s+boolean false/
        .test(signals.join('\n')), { what: 'the launcher count hidden' });
      await waitUntil(async () => !red((await windowIcon64(mainWindow))[60 * 64 + 40]),
                      { what: 'the plain icon back' });
    });
  } finally {
    monitor.kill();
    bus.stop();
  }
});

test('with no tray at all the program starts, says so once, and closing minimises', async () => {
  await withApp({ DBUS_SESSION_BUS_ADDRESS: NO_BUS }, async ({ app, mainWindow }) => {
    await desktop.wmctrl('-i', '-c', mainWindow);
    await waitUntil(() => hidden(mainWindow), { what: 'main window minimised' });
    await sleep(300);
    assert.ok(await mapped(mainWindow) || await hidden(mainWindow));
    const said = app.stderr().split('\n').filter((line) => line.includes('tray'));
    assert.deepEqual(said, ['Velunor: this desktop shows no tray icons; closing the main window ' +
                            'minimises it']);
  });
});
