// The notification window in the real application: a desktop with a panel
// that reserves the bottom of the screen, another application holding the
// focus, and the demo portal reporting calls and messages.

import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { readFile, readdir } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { startDesktopAndPortal, stopDesktopAndPortal } from './fixture.mjs';
import { binDir, makeHome, startApp, waitUntil } from './app.mjs';
import { sleep } from '../support/cdp.mjs';

const run = promisify(execFile);
const DOCK_HEIGHT = 48;
const MARGIN = 12;

let desktop;
let portal;
let dock;
let other;
let home;
let app;
let page;
let toast;
let bar;
let mainWindow;
let toastWindow;

before(async () => {
  ({ desktop, portal } = await startDesktopAndPortal());
  dock = await desktop.startDock(DOCK_HEIGHT);
  home = await makeHome();
  app = await startApp(desktop, home, { env: { VELUNOR_PORTAL_URL: portal.dashboard } });
  page = await app.page(portal.dashboard);
  await page.waitFor('Array.isArray(window.__desktopEvents)');
  toast = await app.toast();
  bar = await app.bar();
  mainWindow = await app.mainWindow();
  toastWindow = await app.toastWindow();
  other = await desktop.startOtherApplication();
});

after(async () => {
  page?.close();
  toast?.close();
  bar?.close();
  await app?.kill();
  await home?.remove();
  other?.kill();
  dock?.kill();
  await stopDesktopAndPortal({ desktop, portal });
});

// Every test starts with an empty, hidden notification window and the main
// window shown but without the focus. Cards are closed through the native
// side, which keeps them for a page that loads again.
afterEach(async () => {
  await toast.evaluate(`Promise.all([...document.querySelectorAll('.card')].map((card) =>
      window.__VELUNOR_HOST__.invoke('toast_action',
                                     { input: { action: 'dismiss', id: card.dataset.id } })))`);
  await waitUntil(async () => !(await mapped(toastWindow)), { what: 'notification window hidden' });
  await showMainWindow();
  await page.evaluate('window.__desktopEvents.length = 0');
});

// A later start shows the main window, hidden or minimised, as the user
// would bring it back.
async function showMainWindow() {
  const later = spawn(join(binDir, 'velunor-portal'), [], { env: { ...desktop.env, ...home.env },
                                                           stdio: 'ignore' });
  const code = await new Promise((resolve) => later.once('exit', resolve));
  assert.equal(code, 0);
  await waitUntil(async () => !(await desktop.netState(mainWindow)).includes('HIDDEN') &&
                              (await mapped(mainWindow)), { what: 'main window shown' });
  // Its activation must have taken before another program takes the focus,
  // or it would take the focus back afterwards.
  await waitUntil(async () => (await desktop.activeWindow()) === mainWindow,
                  { what: 'main window focused' });
}

async function mapped(windowId) {
  const { stdout } = await run('xwininfo', ['-id', windowId], { env: desktop.env });
  return stdout.includes('Map State: IsViewable');
}

function invoke(view, command, args) {
  return view.evaluate(`window.__VELUNOR_HOST__.invoke(${JSON.stringify(command)},
                                                        ${JSON.stringify(args)})`);
}

const ringing = (callId) => ({ call: { callId, state: 'ringing', callerName: 'Anna de Vries',
                                       fromNumber: '+31205550142', lineLabel: 'Verkoop' } });

// Qt takes the main window's focus away a moment after the window manager
// has moved it: wait for its views to see it go, the title bar's too, which
// may hold the focus when the window was brought forward. An activation the
// main window asked for just before may still take the focus back: the
// other application must keep it for a while.
async function focusOther() {
  await waitUntil(async () => {
    await desktop.xdotool('windowactivate', other.windowId).catch(() => {});
    for (let i = 0; i < 20; i++) {
      if ((await desktop.activeWindow()) === other.windowId) break;
      await sleep(50);
    }
    await sleep(500);
    return (await desktop.activeWindow()) === other.windowId;
  }, { what: 'the other application focused' });
  await page.waitFor('!document.hasFocus()');
  await bar.waitFor('!document.hasFocus()');
}

async function cardIds() {
  return toast.evaluate(`[...document.querySelectorAll('.card')].map((card) => card.dataset.id)`);
}

// Clicks the element's centre with the real pointer, through the X server.
async function clickInToast(selector) {
  const window = await desktop.geometry(toastWindow);
  const scale = await toast.evaluate('window.devicePixelRatio');
  const { x, y } = await toast.centreOf(selector);
  await desktop.xdotool('mousemove', '--sync', String(Math.round(window.x + x * scale)),
                        String(Math.round(window.y + y * scale)));
  await desktop.xdotool('click', '1');
}

async function expectShownBottomRight(scale = 1, what = 'notification window shown') {
  await waitUntil(() => mapped(toastWindow), { what });
  const area = await desktop.workArea();
  const placement = async () => {
    const g = await desktop.geometry(toastWindow);
    const height = await toast.evaluate(`document.getElementById('stack').scrollHeight`);
    return {
      actual: { width: g.width, height: g.height, right: area.x + area.width - (g.x + g.width),
                bottom: area.y + area.height - (g.y + g.height) },
      expected: { width: Math.round(380 * scale), height: Math.round(height * scale),
                  right: Math.round(MARGIN * scale), bottom: Math.round(MARGIN * scale) },
    };
  };
  // Right after a burst of cards the last resize and move may still be on
  // their way through the X server: give them a moment to land.
  let last;
  await waitUntil(async () => {
    last = await placement();
    return JSON.stringify(last.actual) === JSON.stringify(last.expected);
  }, { timeoutMs: 5_000, what: 'the window in place' }).catch(() => {});
  last ??= await placement();
  assert.deepEqual(last.actual, last.expected);
  const states = await desktop.netState(toastWindow);
  for (const state of ['_NET_WM_STATE_ABOVE', '_NET_WM_STATE_SKIP_TASKBAR',
                       '_NET_WM_STATE_SKIP_PAGER']) {
    assert.ok(states.includes(state), `${state} missing: ${states}`);
  }
}

test('a ringing call shows its card at the bottom right of the work area, without the focus',
     async () => {
  const area = await desktop.workArea();
  assert.equal(area.height, 1600 - DOCK_HEIGHT, 'the panel reserves the bottom of the screen');
  const situations = {
    'hidden in the tray': () => desktop.wmctrl('-i', '-c', mainWindow),
    minimised: () => desktop.xdotool('windowminimize', '--sync', mainWindow),
    'shown without the focus': async () => {},
  };
  for (const [situation, arrange] of Object.entries(situations)) {
    await arrange();
    await focusOther();
    await invoke(page, 'desktop_call', ringing(situation));
    await expectShownBottomRight(1, `${situation}: shown`);
    assert.deepEqual(await cardIds(), [`call:${situation}`], situation);
    assert.equal(await desktop.activeWindow(), other.windowId, `${situation}: focus taken`);
    await invoke(page, 'desktop_call', { call: { callId: situation, state: 'ended' } });
    await waitUntil(async () => !(await mapped(toastWindow)), { what: `${situation}: hidden` });
    await showMainWindow();
  }
});

test('with the main window focused a report shows nothing, and any other state removes a card',
     async () => {
  await focusOther();
  await invoke(page, 'desktop_call', ringing('shown-before'));
  await waitUntil(() => mapped(toastWindow), { what: 'notification window shown' });

  await desktop.xdotool('windowactivate', '--sync', mainWindow);
  await waitUntil(async () => (await desktop.activeWindow()) === mainWindow,
                  { what: 'main window focused' });
  await invoke(page, 'desktop_call', ringing('while-focused'));
  await invoke(page, 'desktop_notify', { notice: { id: 'n1', title: 'Nieuwe order' } });
  await sleep(500);
  assert.deepEqual(await cardIds(), ['call:shown-before']);

  await invoke(page, 'desktop_call', { call: { callId: 'shown-before', state: 'answered' } });
  await waitUntil(async () => !(await mapped(toastWindow)), { what: 'notification window hidden' });
  assert.deepEqual(await cardIds(), []);
});

test('"Opnemen" brings the main window forward and answers; "Weigeren" only declines',
     async () => {
  await desktop.wmctrl('-i', '-c', mainWindow);
  await focusOther();
  await invoke(page, 'desktop_call', ringing('a1'));
  await expectShownBottomRight();
  await clickInToast('.answer');
  await waitUntil(async () => (await desktop.activeWindow()) === mainWindow,
                  { what: 'main window shown and focused' });
  await page.waitFor(`window.__desktopEvents.some((e) => e.type === 'call-answer')`);
  assert.deepEqual(await page.evaluate('window.__desktopEvents[0]'),
                   { type: 'call-answer', callId: 'a1' });
  await waitUntil(async () => !(await mapped(toastWindow)), { what: 'notification window hidden' });

  await desktop.xdotool('windowminimize', '--sync', mainWindow);
  await focusOther();
  await invoke(page, 'desktop_call', ringing('d1'));
  await expectShownBottomRight();
  await clickInToast('.decline');
  await page.waitFor(`window.__desktopEvents.some((e) => e.type === 'call-decline')`);
  assert.deepEqual(await page.evaluate('window.__desktopEvents.at(-1)'),
                   { type: 'call-decline', callId: 'd1' });
  await waitUntil(async () => !(await mapped(toastWindow)), { what: 'notification window hidden' });
  assert.ok((await desktop.netState(mainWindow)).includes('_NET_WM_STATE_HIDDEN'),
            'the main window stays minimised');
  assert.equal(await desktop.activeWindow(), other.windowId);
});

test('a WhatsApp card takes typed replies; a failed reply can be sent again', async () => {
  await focusOther();
  await invoke(page, 'desktop_notify', { notice: { id: 'w1', title: 'Bram', text: 'Kan het morgen?',
                                                   whatsappConversationId: 'conv-1' } });
  await expectShownBottomRight();
  await clickInToast('input');
  await waitUntil(async () => (await desktop.activeWindow()) === toastWindow,
                  { what: 'notification window focused for typing' });
  await desktop.xdotool('type', '--delay', '15', 'Dit gaat fout');
  await toast.waitFor(`document.querySelector('input').value === 'Dit gaat fout'`);
  await clickInToast('form button');
  await page.waitFor(`window.__desktopEvents.some((e) => e.type === 'whatsapp-reply')`);
  assert.deepEqual(await page.evaluate('window.__desktopEvents.at(-1)'),
                   { type: 'whatsapp-reply', id: 'notice:w1', conversationId: 'conv-1',
                     text: 'Dit gaat fout' });
  // The demo portal refuses replies that contain "fout".
  await toast.waitFor(`document.querySelector('.status.error') !== null &&
                       !document.querySelector('input').disabled`);
  assert.equal(await toast.evaluate(`document.querySelector('.status').textContent`),
               'Niet verstuurd. Probeer het opnieuw of open het gesprek.');

  await clickInToast('input');
  await desktop.xdotool('key', 'ctrl+a');
  await desktop.xdotool('type', '--delay', '15', 'Prima, tot morgen');
  await desktop.xdotool('key', 'Return');
  await toast.waitFor(`document.querySelector('.status')?.textContent === 'Verstuurd'`);
  assert.equal(await page.evaluate('window.__desktopEvents.at(-1).text'), 'Prima, tot morgen');
  await waitUntil(async () => !(await mapped(toastWindow)),
                  { what: 'card removed after the confirmation' });
});

test('Alt+F4 and a close from wmctrl or a taskbar leave the window, which shows the next call',
     async () => {
  await focusOther();
  await invoke(page, 'desktop_notify', { notice: { id: 'w-close', title: 'Bram',
                                                   whatsappConversationId: 'conv-2' } });
  await expectShownBottomRight();
  await clickInToast('input');
  await waitUntil(async () => (await desktop.activeWindow()) === toastWindow,
                  { what: 'notification window focused for typing' });
  const closes = {
    'Alt+F4': () => desktop.xdotool('key', 'alt+F4'),
    'wmctrl -c': () => desktop.wmctrl('-i', '-c', toastWindow),
    '_NET_CLOSE_WINDOW from a taskbar': () => desktop.requestClose(toastWindow),
  };
  for (const [how, close] of Object.entries(closes)) {
    await close();
    await sleep(1000);
    assert.ok(await mapped(toastWindow), `${how}: still shown`);
    assert.deepEqual(await cardIds(), ['notice:w-close'], `${how}: the page and its card are there`);
  }
  await invoke(page, 'desktop_call', ringing('after-close'));
  await toast.waitFor(`document.querySelector('.card')?.dataset.id === 'call:after-close'`);
  await expectShownBottomRight();
});

// Evaluates in the notification page through a new connection: a dead
// renderer takes the old one's document with it.
async function inNewPage(expression) {
  const view = await app.toast();
  try {
    return await view.evaluate(expression);
  } finally {
    view.close();
  }
}

test('after its renderer died the page has its cards back, a typed reply too, or no window',
     async () => {
  await focusOther();
  await invoke(page, 'desktop_call', ringing('crash'));
  await invoke(page, 'desktop_notify', { notice: { id: 'w-crash', title: 'Bram',
                                                   whatsappConversationId: 'conv-3' } });
  await expectShownBottomRight();
  await clickInToast('input');
  await desktop.xdotool('type', '--delay', '15', 'Half af');
  await toast.waitFor(`document.querySelector('input').value === 'Half af'`);
  await sleep(200);  // the last draft report on its way

  const mapping = await desktop.watch('watch-map', toastWindow);
  await toast.send('Page.crash').catch(() => {});
  toast.close();
  await waitUntil(() => inNewPage(`[...document.querySelectorAll('.card')]
                                      .map((card) => card.dataset.id).join() ===
                                  'call:crash,notice:w-crash'`),
                  { timeoutMs: 5_000, intervalMs: 100, what: 'the cards back within 5 s' });
  toast = await app.toast();
  assert.equal(await toast.evaluate(`document.querySelector('input').value`), 'Half af');
  await expectShownBottomRight();
  assert.ok(mapping.lines.some((line) => line.startsWith('unmap')),
            `hidden while the page was away: ${mapping.lines}`);
  mapping.stop();

  // Without cards, the page loads again and no window is mapped.
  for (const id of ['call:crash', 'notice:w-crash']) {
    await invoke(toast, 'toast_action', { input: { action: 'dismiss', id } });
  }
  await waitUntil(async () => !(await mapped(toastWindow)), { what: 'notification window hidden' });
  await toast.evaluate('window.marker = 1');
  await toast.send('Page.crash').catch(() => {});
  toast.close();
  await waitUntil(() => inNewPage('window.marker === undefined'),
                  { what: 'the empty page loaded again', intervalMs: 100 });
  toast = await app.toast();
  await sleep(1000);
  assert.equal(await mapped(toastWindow), false);
  assert.deepEqual(await cardIds(), []);
});

test('a notice with a link opens it in the main window', async () => {
  await desktop.wmctrl('-i', '-c', mainWindow);
  await invoke(page, 'desktop_notify', { notice: { id: 'o1', category: 'order', title: 'Order 7',
                                                   href: '/orders/' } });
  await expectShownBottomRight();
  assert.equal(await toast.evaluate(`document.querySelector('.card .eyebrow').textContent`), 'Bestelling');
  await clickInToast('.card .actions button');
  await waitUntil(async () => (await desktop.activeWindow()) === mainWindow,
                  { what: 'main window shown and focused' });
  await page.waitFor(`location.pathname === '/orders/'`);
  await page.waitFor('Array.isArray(window.__desktopEvents)');
  await waitUntil(async () => !(await mapped(toastWindow)), { what: 'notification window hidden' });
  await page.evaluate(`location.href = ${JSON.stringify(portal.dashboard)}`);
  await page.waitFor(`location.pathname === '/dashboard/' && document.readyState === 'complete'
                      && Array.isArray(window.__desktopEvents)`);
});

// The memory the application and its engine processes allocated: their
// anonymous and shared-memory pages (proportional set size). Library code
// paged in for the first time is not memory a notice keeps.
async function treeMemoryKiB(rootPid) {
  const parents = new Map();
  for (const name of await readdir('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const stat = await readFile(`/proc/${name}/stat`, 'utf8').catch(() => '');
    const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    parents.set(Number(name), ppid);
  }
  const tree = [rootPid];
  for (let i = 0; i < tree.length; i++) {
    for (const [pid, ppid] of parents) if (ppid === tree[i]) tree.push(pid);
  }
  let total = 0;
  for (const pid of tree) {
    const rollup = await readFile(`/proc/${pid}/smaps_rollup`, 'utf8').catch(() => '');
    for (const field of ['Pss_Anon', 'Pss_Shmem']) {
      total += Number(new RegExp(`^${field}:\\s+(\\d+)`, 'm').exec(rollup)?.[1] ?? 0);
    }
  }
  return total;
}

// The engine frees what a burst allocated when it is idle, on its own
// schedule; a leak test asks for the collection instead of waiting for it.
async function collectGarbage() {
  for (const view of [page, toast]) await view.send('HeapProfiler.collectGarbage');
  await sleep(500);
}

test('a flood of reports leaves a responsive application with the newest cards, and no leak',
     async (t) => {
  await desktop.wmctrl('-i', '-c', mainWindow);
  const flood = (from, count, calls) => page.evaluate(`(async () => {
    const invoke = window.__VELUNOR_HOST__.invoke;
    const sent = [];
    for (let i = ${from}; i < ${from + count}; i++) {
      sent.push(invoke('desktop_notify', { notice: { id: 'n' + i, title: 'Melding ' + i } }));
      if (i % 5 === 0 && ${calls}) {
        const call = { callId: 'c' + i, fromNumber: '06' + i };
        sent.push(invoke('desktop_call', { call: { ...call, state: 'ringing' } }));
        sent.push(invoke('desktop_call', { call: { ...call, state: 'ended' } }));
      }
    }
    await Promise.all(sent);
  })()`, 120_000);
  const newest = (id, timeout = 30_000) =>
    toast.waitFor(`document.querySelector('.card')?.dataset.id === 'notice:${id}'`, timeout);

  await flood(0, 100, false);
  await newest('n99');
  await collectGarbage();
  const early = await treeMemoryKiB(app.pid);
  // The rest of 10,000, as a busy portal would send them: in bursts, with
  // the engine's idle-time collection between them.
  for (let from = 100; from < 10_000; from += 250) {
    await flood(from, Math.min(250, 10_000 - from), false);
    await collectGarbage();
  }
  await newest('n9999');
  const late = await treeMemoryKiB(app.pid);
  const grownMiB = (late - early) / 1024;
  t.diagnostic(`allocated by the process tree: ${(early / 1024).toFixed(1)} MiB after 100 notices, ` +
               `${(late / 1024).toFixed(1)} MiB after 10,000`);
  assert.ok(grownMiB < 20, `memory grew ${grownMiB.toFixed(1)} MiB over 9,900 notices`);

  // 1,000 notices and 200 call state changes at once.
  await flood(10_000, 1000, true);
  await newest('n10999');
  assert.deepEqual(await cardIds(), ['notice:n10999', 'notice:n10998', 'notice:n10997']);
  assert.equal(await invoke(page, 'desktop_ready', {}), null, 'commands are still answered');
  await expectShownBottomRight();
});

test('at scale 1.5 a 150 px stack makes a 570 × 225 window 18 px inside the work area', async () => {
  const scaledHome = await makeHome();
  const scaled = await startApp(desktop, scaledHome, {
    env: { VELUNOR_PORTAL_URL: portal.dashboard, QT_SCALE_FACTOR: '1.5' } });
  let scaledToast;
  try {
    scaledToast = await scaled.toast();
    const windowId = await scaled.toastWindow();
    await invoke(scaledToast, 'toast_resize', { height: 150 });
    await waitUntil(() => mapped(windowId), { what: 'scaled notification window shown' });
    const area = await desktop.workArea();
    const g = await desktop.geometry(windowId);
    assert.deepEqual({ width: g.width, height: g.height,
                       right: area.x + area.width - (g.x + g.width),
                       bottom: area.y + area.height - (g.y + g.height) },
                     { width: 570, height: 225, right: 18, bottom: 18 });
  } finally {
    scaledToast?.close();
    await scaled.kill();
    await scaledHome.remove();
  }
});
