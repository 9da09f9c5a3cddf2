// A private X display with a window manager for end-to-end tests: Xvfb picks
// a free display number itself, openbox gives real focus, maximise and close.

import { spawn, execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sleep } from '../support/cdp.mjs';

const run = promisify(execFile);

function waitForDisplayNumber(xvfb) {
  return new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    xvfb.once('exit', (code) => reject(new Error(`Xvfb exited with ${code}`)));
  });
}

const probe = `${process.env.VELUNOR_BIN_DIR ??
                new URL('../../build/bin', import.meta.url).pathname}/velunor-x11-probe`;

// Xvfb has no RandR outputs to split; several monitors come from Xorg's
// dummy driver, whose outputs xrandr lays out side by side.
const DUMMY_CONFIG = `Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 8192 4096
  EndSubSection
EndSection
`;

function startDummyServer() {
  const folder = mkdtempSync(join(tmpdir(), 'velunor-xorg-'));
  writeFileSync(join(folder, 'xorg.conf'), DUMMY_CONFIG);
  const server = spawn('Xorg', ['-displayfd', '3', '-config', join(folder, 'xorg.conf'), '-noreset',
                                '-nolisten', 'tcp', '-logfile', join(folder, 'Xorg.log')],
                       { stdio: ['ignore', 'ignore', 'ignore', 'pipe'], cwd: folder });
  server.once('exit', () => rmSync(folder, { recursive: true, force: true }));
  return server;
}

// Outputs DUMMY0, DUMMY1, ... get one size each, left to right, top-aligned;
// the first is primary.
async function layOutMonitors(env, monitors) {
  const xrandr = (...args) => run('xrandr', args, { env });
  const sizes = monitors.map((size) => size.split('x').map(Number));
  const layout = ['--fb', `${sizes.reduce((sum, [w]) => sum + w, 0)}x${Math.max(...sizes.map(([, h]) => h))}`];
  for (let i = 0, x = 0; i < sizes.length; x += sizes[i][0], i++) {
    const [w, h] = sizes[i];
    const mode = `velunor-${w}x${h}`;
    // A plain mode line: the dummy outputs take any timing.
    await xrandr('--newmode', mode, '100', String(w), String(w + 48), String(w + 80), String(w + 160),
                 String(h), String(h + 3), String(h + 8), String(h + 40)).catch(() => {});
    await xrandr('--addmode', `DUMMY${i}`, mode);
    layout.push('--output', `DUMMY${i}`, '--mode', mode, '--pos', `${x}x0`,
                ...(i === 0 ? ['--primary'] : []));
  }
  await xrandr(...layout);
}

// `monitors` (e.g. ['1920x1080', '2560x1440']) gives RandR monitors side by
// side on Xorg's dummy driver in place of one Xvfb screen.
export async function startDesktop({ width = 2560, height = 1600, monitors } = {}) {
  const screenHeight = monitors ? Math.max(...monitors.map((s) => Number(s.split('x')[1]))) : height;
  const xvfb = monitors ? startDummyServer()
    : spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'],
            { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const display = await waitForDisplayNumber(xvfb);
  const env = { ...process.env, DISPLAY: display };
  // Before the window manager starts, so that it knows them from the start.
  if (monitors) await layOutMonitors(env, monitors);
  // openbox is ready once it announces itself on the root window; windows
  // mapped before that may never be managed, so a test must not start early.
  // Now and then openbox does not come up on a fresh server: start it again.
  const wmReady = async (tries) => {
    for (let i = 0; i < tries; i++) {
      const { stdout } = await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env })
          .catch(() => ({ stdout: '' }));
      if (stdout.includes('window id')) return true;
      await sleep(50);
    }
    return false;
  };
  let openbox;
  let wmOutput = '';
  for (let attempt = 1; ; attempt++) {
    openbox = spawn('openbox', ['--sm-disable'], { env, stdio: ['ignore', 'ignore', 'pipe'] });
    openbox.stderr.on('data', (chunk) => { wmOutput += chunk; });
    if (await wmReady(100)) break;
    openbox.kill('SIGKILL');
    process.stderr.write(`openbox attempt ${attempt} on ${display} did not come up: ${wmOutput}\n`);
    if (attempt === 3) {
      xvfb.kill('SIGKILL');
      throw new Error(`openbox did not start on ${display}: ${wmOutput}`);
    }
  }
  const desktop = {
    display,
    env,
    async xdotool(...args) {
      const { stdout } = await run('xdotool', args, { env });
      return stdout.trim();
    },
    async wmctrl(...args) {
      const { stdout } = await run('wmctrl', args, { env });
      return stdout.trim();
    },
    async xprop(...args) {
      const { stdout } = await run('xprop', args, { env });
      return stdout.trim();
    },
    // Visible top-level windows of a process.
    async visibleWindows(pid) {
      const out = await run('xdotool', ['search', '--onlyvisible', '--pid', String(pid)], { env })
          .then((r) => r.stdout.trim(), () => '');
      return out ? out.split('\n') : [];
    },
    async geometry(windowId) {
      const out = await this.xdotool('getwindowgeometry', '--shell', windowId);
      const values = Object.fromEntries(out.split('\n').map((line) => line.split('=')));
      return { x: +values.X, y: +values.Y, width: +values.WIDTH, height: +values.HEIGHT };
    },
    async netState(windowId) {
      return this.xprop('-id', windowId, '_NET_WM_STATE');
    },
    async activeWindow() {
      return this.xdotool('getactivewindow').catch(() => '');
    },
    // The part of the screen the window manager leaves free of panels.
    async workArea() {
      const out = await this.xprop('-root', '_NET_WORKAREA');
      const [x, y, width, height] = out.split('=')[1].split(',').map(Number);
      return { x, y, width, height };
    },
    // A panel along the bottom that reserves `height` pixels, as desktops
    // have; resolves once the window manager has taken it off the work area.
    // A window mapped while openbox is still starting up may be missed by
    // it: such a dock is started again.
    async startDock(height) {
      for (let attempt = 1; attempt <= 3; attempt++) {
        const dock = spawn(probe, ['dock', String(height)], { env, stdio: 'ignore' });
        for (const deadline = Date.now() + 3000; Date.now() < deadline;) {
          const area = await this.workArea().catch(() => null);
          if (area && area.y + area.height === screenHeight - height) return dock;
          await sleep(25);
        }
        dock.kill();
      }
      throw new Error('the dock did not reserve its strip');
    },
    // Runs a watching mode of the X probe ("watch-map WINDOW", "watch-root
    // 0"); resolves once it watches, with the lines it prints so far.
    async watch(mode, argument) {
      const watcher = spawn(probe, [mode, String(argument)],
                            { env, stdio: ['ignore', 'pipe', 'inherit'] });
      const lines = [];
      let text = '';
      await new Promise((resolve, reject) => {
        watcher.once('exit', (code) => reject(new Error(`the X probe ended with ${code}`)));
        watcher.stdout.on('data', (chunk) => {
          text += chunk;
          const parts = text.split('\n');
          text = parts.pop();
          for (const line of parts) {
            if (line === 'watching') resolve(); else lines.push(line);
          }
        });
      });
      return { lines, stop: () => watcher.kill() };
    },
    // Asks the window manager to close the window (_NET_CLOSE_WINDOW) as a
    // taskbar or pager does.
    async requestClose(windowId) {
      await run(probe, ['close', String(windowId)], { env });
    },
    // Another application's window, focused.
    async startOtherApplication() {
      const other = spawn('xmessage', ['-geometry', '500x200+200+200', '-name', 'other-app',
                                       'Een ander programma'], { env, stdio: 'ignore' });
      for (const deadline = Date.now() + 15_000; Date.now() < deadline;) {
        const id = await this.xdotool('search', '--onlyvisible', '--classname', '^other-app$')
            .catch(() => '');
        const windowId = id.split('\n')[0];
        // Requests for a window the window manager has not taken on yet
        // (activation) are lost.
        if (windowId && (await this.xprop('-id', windowId, '_NET_WM_ALLOWED_ACTIONS')
          .catch(() => '')).includes('_NET_WM_ACTION')) {
          other.windowId = windowId;
          return other;
        }
        await sleep(25);
      }
      other.kill();
      throw new Error('the other application did not show its window');
    },
    async stop() {
      openbox.kill('SIGTERM');
      xvfb.kill('SIGTERM');
      await Promise.all([openbox, xvfb].map((child) => child.exitCode !== null ||
          new Promise((resolve) => child.once('exit', resolve))));
    },
  };
  return desktop;
}
