#!/usr/bin/env node
// A working day, compressed: the real program through --minutes of a busy
// day (10 by default), every count scaled with the length. Per ten minutes:
//   - 2,000 calls, each ringing with the main window away, then answered,
//     declined (from the call card) or ended by the portal;
//   - 20,000 notices in bursts, each burst ending with a badge change;
//   - 2,000 WhatsApp messages answered from their card, and 100 notices whose
//     link is opened from the card;
//   - 500 pop-outs opened from the portal page and closed through the
//     window manager, and 300 navigations of the portal page;
//   - 20 renderer crashes, in turn of the main page, a pop-out and the
//     notification page (with a ringing call that is answered once the page
//     is back);
//   - 200 later starts with a tel: link, each to hand over to the running
//     program.
// The notification page is worked as a user would: a press of a card's
// button or a reply typed into it, through the DevTools protocol; the
// portal's documents report every desktop event they get to the bench's
// server. It prints events sent against events received (lost, doubled,
// received before the document was ready), whether the program lived
// through the day, and at the start and every fifth of the day, with the
// day paused and quiet: the process tree's memory (PSS), open files,
// threads, the program's and the display's X windows and the engine's
// processes, with the verdicts after warm-up (the first fifth): memory
// grown by at most 30 MiB, no count grown. A lane that cannot keep its
// rate runs late and the day stretches; the real duration is printed.
// It exits with 1 when an event was lost, unexpected or early, a later
// start did not hand over, or the program ended; doubled events are printed
// with where they went.
//
//   node bench/soak/run.mjs [--minutes N]
//
// The binary comes from VELUNOR_BIN_DIR (default build/bin).

import { execFile, spawn } from 'node:child_process';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { wholeNumberOptions } from '../options.mjs';
import { startDesktop } from '../../tests/e2e/desktop.mjs';
import { PACKAGED_BAR, binDir, makeHome, startApp, waitUntil } from '../../tests/e2e/app.mjs';
import { CdpClient, listTargets, sleep } from '../../tests/support/cdp.mjs';
import { Day, Mutex, spread } from './day.mjs';
import { POPOUT_PREFIX, startSoakPortal } from './portal.mjs';
import { processTreeFigures } from './process-tree.mjs';
import { mainPage, notificationPage, watchMainWindow } from './views.mjs';

const run = promisify(execFile);
const MEMORY_GROWTH_LIMIT_MIB = 30;
const SAMPLES = 5;  // besides the one at the start
const PER_TEN_MINUTES = {
  calls: 2000, notices: 20_000, bursts: 1000, whatsapp: 2000, opens: 100, popouts: 500,
  navigations: 300, crashes: 20, laterStarts: 200,
};
// Of every ten calls: answered, declined, or ended by the portal unanswered.
const CALL_OUTCOMES = ['answer', 'decline', 'ended', 'answer', 'decline', 'ended', 'answer',
                       'answer', 'decline', 'ended'];
const SECTIONS = ['orders', 'chat', 'email', 'whatsapp', 'calls', ''];
const CRASH_TARGETS = ['main page', 'pop-out', 'notification page'];

const { minutes } = wholeNumberOptions({ minutes: 10 }, ['minutes']);
const dayMs = minutes * 60_000;
const count = Object.fromEntries(Object.entries(PER_TEN_MINUTES).map(
  ([name, n]) => [name, Math.max(1, Math.round((n * minutes) / 10))]));

const clock = (ms) => `${Math.floor(ms / 60_000)}:${String(Math.floor(ms / 1000) % 60).padStart(2, '0')}`;
const mib = (kib) => (kib / 1024).toFixed(1);

// --- what was sent and what the portal's documents reported ---------------

const sent = new Map();  // event key -> type
const send = (type, id) => sent.set(`${type}:${id}`, type);
const keyOf = (event) => `${event.type}:${event.type === 'dial' ? event.number
  : event.type.startsWith('call-') ? event.callId : event.id}`;

function tally(reports) {
  const received = new Map();  // key -> reports
  let early = 0;
  for (const report of reports) {
    if (report.kind !== 'event') continue;
    if (!report.ready) early++;
    const key = keyOf(report.event);
    received.set(key, (received.get(key) ?? 0) + 1);
  }
  const rows = new Map();
  const row = (type) => {
    if (!rows.has(type)) rows.set(type, { sent: 0, received: 0, lost: 0, doubled: 0, unexpected: 0 });
    return rows.get(type);
  };
  for (const [key, type] of sent) {
    const times = received.get(key) ?? 0;
    row(type).sent++;
    if (times > 0) row(type).received++;
    else row(type).lost++;
    if (times > 1) row(type).doubled += times - 1;
  }
  for (const [key, times] of received) {
    if (!sent.has(key)) row(key.split(':')[0]).unexpected += times;
  }
  return { rows, early };
}

// --- the desktop, the portal and the program -------------------------------

const desktop = await startDesktop({ width: 1920, height: 1080 });
const portal = await startSoakPortal();
const home = await makeHome();
const app = await startApp(desktop, home, { env: { VELUNOR_PORTAL_URL: portal.dashboard } });
let programEnded = null;
app.exited.then((exit) => { programEnded = exit; });
const laterStartEnv = { ...desktop.env, ...home.env, VELUNOR_PORTAL_URL: portal.dashboard,
                        ...(process.getuid?.() === 0 ? { QTWEBENGINE_DISABLE_SANDBOX: '1' } : {}) };

const main = mainPage(app, portal);
const toast = notificationPage(app);
const day = new Day();
const foreground = new Mutex();  // held by whatever needs the main window away
const anomalies = { cardsNotShown: 0, cardsNotBack: 0, laterStartsFailed: 0, reReported: 0,
                    navigationsOvertaken: 0 };
const crashRecoveryMs = [];
const mainCrashes = [];  // wall-clock times
let windows;
let other;

async function appWindowIds(...filter) {
  return (await desktop.xdotool('search', '--all', '--pid', String(app.pid), ...filter).catch(() => ''))
    .split('\n').filter(Boolean);
}

async function closePopout(name) {
  const title = `^Venster ${name}$`;
  const [windowId] = await waitUntil(async () => {
    const ids = await appWindowIds('--name', title);
    return ids.length > 0 && ids;
  }, { what: `pop-out ${name}'s window` });
  await desktop.wmctrl('-i', '-c', windowId);
  await waitUntil(async () => (await appWindowIds('--name', title)).length === 0,
                  { what: `pop-out ${name} closed` });
}

// What the pop-out at `path` shows, for a step that waited for it in vain.
async function popoutState(path, from) {
  const hello = portal.reports.slice(from).some((r) => r.kind === 'hello' && r.path === path);
  const target = (await listTargets(app.debugPort).catch(() => []))
    .find((t) => t.url === portal.origin + path && t.webSocketDebuggerUrl);
  if (!target) return `hello ${hello ? 'came' : 'never came'}, no DevTools target`;
  const client = await CdpClient.connect(target);
  try {
    const api = await client.evaluate('document.readyState + ", API " + typeof window.__VELUNOR_HOST__');
    return `hello ${hello ? 'came' : 'never came'}, ${api}`;
  } finally {
    client.close();
  }
}

async function openPopout(name) {
  const path = POPOUT_PREFIX + name;
  const from = portal.reports.length;
  await main.invokeAll([['desktop_open_window', { path }]]);
  try {
    return await portal.nextReport((r) => r.kind === 'ready' && r.path === path, 20_000,
                                   `pop-out ${name} loaded`, from);
  } catch (error) {
    throw new Error(`${error.message} (${await popoutState(path, from).catch((e) => e.message)})`);
  }
}

function laterStart(link) {
  return new Promise((resolve) => {
    const child = spawn(join(binDir, 'velunor-portal'), [link], { env: laterStartEnv, stdio: 'ignore' });
    child.once('error', (error) => resolve(error.code));
    child.once('exit', (code, signal) => resolve(signal ?? code));
  });
}

// Reports what makes a card, with the main window away, and does `action` to
// the card once it is there. A report the program dropped because the main
// window had come back meanwhile (an activation it asked for earlier) is
// made again, once.
async function throughCard(cardId, action, calls, text = null) {
  for (let attempt = 0; attempt < 2; attempt++) {
    await windows.putAway();
    const done = toast.plan(cardId, action, text);
    await main.invokeAll(calls);
    if (await done) return true;
    if (!windows.mapped()) break;
    anomalies.reReported++;
  }
  anomalies.cardsNotShown++;
  return false;
}

const ringing = (callId, i) => ['desktop_call', { call: {
  callId, state: 'ringing', fromNumber: `+3120555${String(i % 10_000).padStart(4, '0')}`,
  callerName: `Beller ${i}`, lineLabel: i % 2 ? 'Verkoop' : 'Service' } }];
const ended = (callId) => ['desktop_call', { call: { callId, state: 'ended' } }];

// --- the lanes ----------------------------------------------------------------

function cardSteps() {
  const calls = spread(count.calls, dayMs, (i) => ({
    name: `call ${i}`,
    run: () => foreground.hold(async () => {
      const callId = `c${i}`;
      const outcome = CALL_OUTCOMES[i % CALL_OUTCOMES.length];
      const shown = await throughCard(`call:${callId}`, outcome === 'ended' ? 'look' : outcome,
                                      [ringing(callId, i)]);
      if (!shown || outcome === 'ended') return main.invokeAll([ended(callId)]);
      send(`call-${outcome}`, callId);
      if (outcome === 'answer') await windows.cameForward('answered call');
    }),
  }));
  const messages = spread(count.whatsapp, dayMs, (i) => ({
    name: `WhatsApp ${i}`,
    run: () => foreground.hold(async () => {
      const notice = { id: `w${i}`, title: `Klant ${i}`, text: 'Kunt u mij terugbellen?',
                       whatsappConversationId: `gesprek-${i % 40}` };
      if (await throughCard(`notice:w${i}`, 'reply', [['desktop_notify', { notice }]],
                            `Antwoord ${i}`)) {
        send('whatsapp-reply', `notice:w${i}`);
      }
    }),
  }));
  const opens = spread(count.opens, dayMs, (i) => ({
    name: `opened notice ${i}`,
    run: () => foreground.hold(async () => {
      const notice = { id: `o${i}`, category: 'order', title: `Order ${i}`,
                       href: `/dashboard/orders/${i}` };
      if (!(await throughCard(`notice:o${i}`, 'open', [['desktop_notify', { notice }]]))) return;
      send('open', `notice:o${i}`);
      await windows.cameForward('opened notice');
    }),
  }));
  return [...calls, ...messages, ...opens].sort((a, b) => a.at - b.at);
}

const noticeSteps = () => spread(count.bursts, dayMs, (i) => ({
  name: `notices ${i}`,
  run: () => {
    const calls = [];
    const first = Math.floor((i * count.notices) / count.bursts);
    const last = Math.floor(((i + 1) * count.notices) / count.bursts);
    for (let n = first; n < last; n++) {
      const category = ['order', 'chat', 'email', 'request'][n % 4];
      calls.push(['desktop_notify', { notice: { id: `n${n}`, category, title: `Melding ${n}`,
                                                text: `Nieuw bericht nummer ${n}` } }]);
    }
    calls.push(['desktop_set_badge', { count: (i * 7) % 120 }]);
    return main.invokeAll(calls);
  },
}));

const popoutSteps = () => spread(count.popouts, dayMs, (i) => ({
  name: `pop-out ${i}`,
  run: async () => {
    try {
      await openPopout(`p${i}`);
    } catch (error) {
      await closePopout(`p${i}`).catch(() => {});
      throw error;
    }
    await closePopout(`p${i}`);
  },
}));

const navigationSteps = () => spread(count.navigations, dayMs, (i) => ({
  name: `navigation ${i}`,
  run: async () => {
    const path = `/dashboard/${SECTIONS[i % SECTIONS.length]}?bezoek=${i}`;
    const from = portal.reports.length;
    await main.evaluate(`window.__soak.go(${JSON.stringify(path)})`);
    try {
      await portal.nextReport((r) => r.kind === 'ready' && r.path === path, 10_000,
                              `navigation to ${path}`, from);
    } catch (error) {
      // A link opened from a card took the page elsewhere first.
      if (!portal.reports.slice(from).some((r) => r.kind === 'ready' && !r.path.startsWith(POPOUT_PREFIX))) {
        throw error;
      }
      anomalies.navigationsOvertaken++;
    }
  },
}));

const laterStartSteps = () => spread(count.laterStarts, dayMs, (i) => ({
  name: `later start ${i}`,
  run: () => foreground.hold(async () => {
    const number = `+3161${String(i).padStart(7, '0')}`;
    await windows.putAway();
    const ended = await laterStart(`tel:${number}`);
    if (ended !== 0) {
      anomalies.laterStartsFailed++;
      throw new Error(`ended with ${ended}`);
    }
    send('dial', number);
    await windows.cameForward('dial');
  }),
}));

async function crashMainPage() {
  const from = portal.reports.length;
  const crashedAt = Date.now();
  mainCrashes.push(crashedAt);
  await main.crash();
  const back = await portal.nextReport((r) => r.kind === 'ready' && !r.path.startsWith(POPOUT_PREFIX),
                                       30_000, 'the main page back', from);
  crashRecoveryMs.push(back.at - crashedAt);
}

async function crashPopout(k) {
  const name = `c${k}`;
  const loaded = await openPopout(name);
  const target = await waitUntil(async () => (await listTargets(app.debugPort)).find(
    (t) => t.url === portal.origin + POPOUT_PREFIX + name && t.webSocketDebuggerUrl), { what: 'pop-out target' });
  const client = await CdpClient.connect(target);
  const from = portal.reports.length;
  const crashedAt = Date.now();
  await client.send('Page.crash', {}, 2000).catch(() => {});
  client.close();
  const back = await portal.nextReport((r) => r.kind === 'ready' && r.path === loaded.path &&
                                              r.document !== loaded.document,
                                       30_000, 'the pop-out back', from);
  crashRecoveryMs.push(back.at - crashedAt);
  await closePopout(name);
}

// A call rings, the notification page dies, and the call is answered from
// the card the page is given again.
function crashNotificationPage(k) {
  return foreground.hold(async () => {
    const callId = `x${k}`;
    if (!(await throughCard(`call:${callId}`, 'look', [ringing(callId, k)]))) return;
    await sleep(300);  // what the page sent before it dies has arrived
    const crashedAt = Date.now();
    await toast.crash();
    if (!(await toast.plan(`call:${callId}`, 'answer', null, 15_000))) {
      anomalies.cardsNotBack++;
      await main.invokeAll([ended(callId)]);
      return;
    }
    crashRecoveryMs.push(Date.now() - crashedAt);
    send('call-answer', callId);
    await windows.cameForward('call answered after the crash');
  });
}

const crashSteps = () => spread(count.crashes, dayMs, (k) => ({
  name: `crash ${k} (${CRASH_TARGETS[k % 3]})`,
  run: () => [crashMainPage, crashPopout, crashNotificationPage][k % 3](k),
}));

// --- figures ------------------------------------------------------------------

const samples = [];

// With the day paused: no pop-out open, every card dismissed and the
// notification window hidden (the window manager's frame around it is some
// seventy windows), the tree's counts unchanged over half a second, the
// garbage of the pages (portal, notification page, title bar) collected;
// then the figures.
async function sample() {
  // A step that failed half-way may have left its pop-out open.
  for (const windowId of await appWindowIds('--name', '^Venster ')) {
    day.fail(`a pop-out was left open: ${await desktop.xdotool('getwindowname', windowId)}`);
    await desktop.wmctrl('-i', '-c', windowId).catch(() => {});
  }
  await waitUntil(async () => (await appWindowIds('--name', '^Venster ')).length === 0,
                  { what: 'no pop-out open' });
  await toast.evaluate(`Promise.all([...document.querySelectorAll('.card')].map((card) =>
    window.__VELUNOR_HOST__.invoke('toast_action', { input: { action: 'dismiss', id: card.dataset.id } })))`);
  await waitUntil(async () => (await appWindowIds('--onlyvisible', '--name', '^Velunor meldingen$'))
    .length === 0, { what: 'the notification window hidden' });
  const counts = async () => {
    const tree = await processTreeFigures(app.pid);
    const appWindows = (await appWindowIds()).length;
    const { stdout } = await run('xwininfo', ['-root', '-tree'], { env: desktop.env });
    const allWindows = stdout.split('\n').filter((line) => /^\s+0x[0-9a-f]+ /.test(line)).length;
    return { ...tree, appWindows, allWindows };
  };
  let last = await counts();
  for (const deadline = Date.now() + 10_000; Date.now() < deadline;) {
    await sleep(500);
    const now = await counts();
    const same = ['openFiles', 'threads', 'engineProcesses', 'appWindows', 'allWindows']
      .every((name) => now[name] === last[name]);
    last = now;
    if (same) break;
  }
  for (const page of [main, toast]) await page.send('HeapProfiler.collectGarbage').catch(() => {});
  for (const bar of (await listTargets(app.debugPort)).filter((t) => t.url === PACKAGED_BAR)) {
    const client = await CdpClient.connect(bar).catch(() => null);
    await client?.send('HeapProfiler.collectGarbage').catch(() => {});
    client?.close();
  }
  await sleep(500);
  samples.push({ dayMs: day.now(), ...(await counts()) });
}

async function sampler() {
  for (let k = 1; k < SAMPLES; k++) {
    await day.until((k * dayMs) / SAMPLES);
    await day.pause();
    await sample().catch((error) => day.fail(`sample: ${error.message}`));
    day.resume();
  }
}

// --- the day ------------------------------------------------------------------

let exitCode = 0;
const wallStart = Date.now();
try {
  await portal.nextReport((r) => r.kind === 'ready', 60_000, 'the portal page ready', 0);
  await main.evaluate('true');
  await toast.plan('none', 'look', null, 1);
  const mainWindowId = await app.mainWindow();
  other = await desktop.startOtherApplication();
  windows = await watchMainWindow(desktop, mainWindowId);
  await windows.putAway();
  await sample();
  samples[0].dayMs = 0;

  day.start();
  const lanes = { cards: cardSteps(), notices: noticeSteps(), 'pop-outs': popoutSteps(),
                  navigations: navigationSteps(), 'later starts': laterStartSteps(),
                  crashes: crashSteps() };
  const lateness = await Promise.all([
    ...Object.entries(lanes).map(([name, steps]) => day.lane(name, steps)),
    sampler().then(() => null),
  ]);
  const dayTook = day.now();
  const wallTook = Date.now() - wallStart;

  // Whatever is still on its way to the portal: at most 30 s more.
  await waitUntil(async () => [...tally(portal.reports).rows.values()].every((r) => r.lost === 0),
                  { timeoutMs: 30_000, intervalMs: 250, what: 'events' }).catch(() => {});
  await sleep(1000);
  await sample();

  // --- what it prints -------------------------------------------------------
  console.log(`a working day of ${minutes} min: ${count.calls} calls, ${count.notices} notices in ` +
              `${count.bursts} bursts (each with a badge change), ${count.whatsapp} WhatsApp replies, ` +
              `${count.opens} opened notices, ${count.popouts} pop-outs, ${count.navigations} navigations, ` +
              `${count.crashes} renderer crashes, ${count.laterStarts} later starts with tel:`);
  console.log(`took ${clock(dayTook)} of day time (${clock(wallTook)} on the wall clock, ` +
              `${clock(day.pausedMs())} of it paused for the figures)`);
  Object.keys(lanes).forEach((name, i) => {
    if (lateness[i] > 1000) console.log(`  lane ${name}: its last step began ${clock(lateness[i])} late`);
  });

  console.log('\nat day time  memory (PSS)  open files  threads  app X windows  all X windows  engine processes');
  for (const s of samples) {
    console.log(`${clock(s.dayMs).padStart(11)}  ${`${mib(s.pssKiB)} MiB`.padStart(12)}  ` +
                `${String(s.openFiles).padStart(10)}  ${String(s.threads).padStart(7)}  ` +
                `${String(s.appWindows).padStart(13)}  ${String(s.allWindows).padStart(13)}  ` +
                `${String(s.engineProcesses).padStart(16)}`);
  }
  const warm = samples[1];
  const end = samples.at(-1);
  const grownMiB = (end.pssKiB - warm.pssKiB) / 1024;
  const grownCounts = ['openFiles', 'threads', 'appWindows', 'allWindows', 'engineProcesses']
    .filter((name) => end[name] > warm[name]).map((name) => `${name} ${warm[name]} → ${end[name]}`);
  const memoryVerdict = grownMiB <= MEMORY_GROWTH_LIMIT_MIB ? 'meets' : 'misses';
  const countVerdict = grownCounts.length === 0 ? 'meets' : 'misses';
  console.log(`memory after warm-up (${clock(warm.dayMs)} to the end): ${grownMiB >= 0 ? '+' : ''}` +
              `${grownMiB.toFixed(1)} MiB, target at most +${MEMORY_GROWTH_LIMIT_MIB} MiB: ${memoryVerdict}`);
  console.log(`counts after warm-up: ${grownCounts.length ? `grown: ${grownCounts.join(', ')}` : 'none grown'}, ` +
              `target none grown: ${countVerdict}`);

  const { rows, early } = tally(portal.reports);
  console.log('\nevent             sent  received  lost  doubled  unexpected');
  const total = { sent: 0, received: 0, lost: 0, doubled: 0, unexpected: 0 };
  for (const [type, row] of [...rows].sort()) {
    console.log(`${type.padEnd(14)} ${String(row.sent).padStart(7)}  ${String(row.received).padStart(8)}  ` +
                `${String(row.lost).padStart(4)}  ${String(row.doubled).padStart(7)}  ${String(row.unexpected).padStart(10)}`);
    for (const name of Object.keys(total)) total[name] += row[name];
  }
  // Where each doubled event went, beside the main page's crashes: an event
  // raised by a document whose renderer dies before its confirmation is in
  // is given to the next document again.
  const byKey = new Map();
  for (const report of portal.reports.filter((r) => r.kind === 'event')) {
    byKey.set(keyOf(report.event), [...(byKey.get(keyOf(report.event)) ?? []), report]);
  }
  for (const [key, reports] of byKey) {
    if (reports.length < 2) continue;
    const crash = mainCrashes.filter((at) => at <= reports[1].at).at(-1);
    console.log(`doubled ${key}: reported at ${reports.map((r) => `${r.at - wallStart} ms by ` +
                `${r.document.slice(0, 6)}`).join(', ')}; last main-page crash before: ` +
                `${crash === undefined ? 'none' : `${crash - wallStart} ms`}`);
  }
  const documents = new Set(portal.reports.filter((r) => r.kind === 'ready').map((r) => r.document)).size;
  console.log(`events received before their document called desktop_ready: ${early}; ` +
              `portal documents that called it: ${documents}`);
  console.log(`cards not shown: ${anomalies.cardsNotShown}; reports made again because the main window ` +
              `had come back: ${anomalies.reReported}; cards not given back after a crash: ` +
              `${anomalies.cardsNotBack}; later starts that did not hand over: ${anomalies.laterStartsFailed}; ` +
              `navigations overtaken by an opened link: ${anomalies.navigationsOvertaken}`);
  const median = [...crashRecoveryMs].sort((a, b) => a - b)[Math.floor(crashRecoveryMs.length / 2)];
  console.log(`renderer crashes: ${crashRecoveryMs.length} of ${count.crashes} back` +
              (crashRecoveryMs.length ? `, median ${median} ms to a listening page` : ''));
  if (day.failures.length) {
    console.log(`steps that failed: ${day.failures.length}`);
    for (const failure of day.failures.slice(0, 10)) console.log(`  ${failure}`);
  }
  const alive = programEnded === null;
  console.log(`\nsoak: ${total.sent} events sent, ${total.received} received, ${total.lost} lost, ` +
              `${total.doubled} doubled, ${early} early; program ${alive ? 'alive' :
                `ended (${programEnded.signal ?? programEnded.code})`}; memory ` +
              `${grownMiB >= 0 ? '+' : ''}${grownMiB.toFixed(1)} MiB after warm-up (${memoryVerdict}); ` +
              `counts ${countVerdict}; ${day.failures.length} steps failed; day ${clock(dayTook)} ` +
              `for ${minutes}:00`);
  if (!alive) console.log(`the program's last words:\n${app.stderr().split('\n').slice(-15).join('\n')}`);
  if (total.lost || total.unexpected || early || !alive || anomalies.laterStartsFailed) {
    exitCode = 1;
  }
} finally {
  windows?.stop();
  main.close();
  toast.close();
  other?.kill();
  await app.kill();
  await home.remove();
  await portal.close();
  await desktop.stop();
}
process.exit(exitCode);
