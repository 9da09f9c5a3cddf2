// What a screen reader sees of the application's Qt widgets (find bar,
// dialogs, Qt's file chooser), for text that only those widgets show: a
// private desktop bus, on which the accessibility bus starts as on a
// desktop, the application told to offer its widgets there, and
// atspi-probe.py to read them.

import { execFile, spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { promisify } from 'node:util';
import { waitUntil } from './app.mjs';

const run = promisify(execFile);
const probe = new URL('./atspi-probe.py', import.meta.url).pathname;
const watcher = new URL('./sni-watcher.py', import.meta.url).pathname;

// A desktop bus of its own with a tray watcher, as a panel provides: the
// tray's menu can then be used over the bus. `env` is for the application.
export async function startAccessibleDesktopBus(desktop) {
  // The accessibility bus keeps its socket in the runtime folder.
  const runtime = await mkdtemp(join(tmpdir(), 'velunor-a11y-'));
  const busEnv = { ...process.env, DISPLAY: desktop.display, XDG_RUNTIME_DIR: runtime,
                   HOME: runtime };
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'],
                       { env: busEnv, stdio: ['ignore', 'pipe', 'ignore'] });
  const printed = [];
  createInterface({ input: daemon.stdout }).on('line', (line) => printed.push(line));
  const address = await waitUntil(async () => printed[0], { what: 'the desktop bus' });
  const toolEnv = { ...busEnv, DBUS_SESSION_BUS_ADDRESS: address };
  const tray = spawn('/usr/bin/python3', [watcher], { env: toolEnv, stdio: ['pipe', 'pipe', 'inherit'] });
  const said = [];
  createInterface({ input: tray.stdout }).on('line', (line) => said.push(line));
  await waitUntil(async () => said.includes('ready'), { what: 'the tray watcher' });
  return {
    env: { DBUS_SESSION_BUS_ADDRESS: address, QT_LINUX_ACCESSIBILITY_ALWAYS_ON: '1' },
    // The widgets of the process that are on screen.
    async widgets(pid) {
      const { stdout } = await run('/usr/bin/python3', [probe, String(pid)],
                                   { env: toolEnv, timeout: 20_000, maxBuffer: 16 << 20 });
      return JSON.parse(stdout).filter((widget) => widget.showing);
    },
    // Chooses "label" in the application's tray menu, as a panel does.
    async trayMenu(label) {
      const item = await waitUntil(async () => said.find((line) => line.startsWith('registered '))
        ?.split(' ')[1], { what: 'the tray item' });
      const gdbus = async (...args) => (await run('gdbus', ['call', '--session', '--dest', item,
                                                            ...args], { env: toolEnv })).stdout;
      const menu = /objectpath '([^']+)'/.exec(await gdbus(
          '--object-path', '/StatusNotifierItem', '--method',
          'org.freedesktop.DBus.Properties.Get', 'org.kde.StatusNotifierItem', 'Menu'))[1];
      const layout = await gdbus('--object-path', menu, '--method',
                                 'com.canonical.dbusmenu.GetLayout', '--', '0', '-1', '[]');
      const id = new RegExp(`\\((\\d+), \\{[^}]*'label': <'${label}'>`).exec(layout)[1];
      await gdbus('--object-path', menu, '--method', 'com.canonical.dbusmenu.Event', '--',
                  id, 'clicked', '<0>', '0');
    },
    async stop() {
      tray.kill();
      daemon.kill();
      await rm(runtime, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    },
  };
}
