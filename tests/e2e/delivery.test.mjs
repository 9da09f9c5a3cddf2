// Desktop events reach the portal whatever its page does: the documents that
// get them report back to the probe portal, so an event lost, doubled, out
// of order or given to a document that was not listening shows.
//
// The random search runs VELUNOR_DELIVERY_SEEDS seeds (default 2) of
// VELUNOR_DELIVERY_STEPS steps (default 40); VELUNOR_DELIVERY_SEED picks the
// first seed (default 8000, so that a test run is repeatable);
// tests/e2e/delivery-search.sh searches new seeds as long as asked.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { join } from 'node:path';
import { startDesktop } from './desktop.mjs';
import { binDir, makeHome, startApp, waitUntil } from './app.mjs';
import { startProbePortal } from './probe-portal.mjs';
import { CdpClient, listTargets, sleep } from '../support/cdp.mjs';

let desktop;
before(async () => { desktop = await startDesktop(); });
after(() => desktop?.stop());

// A later start with a phone link; resolves when it has handed it over.
function dial(home, portal, number) {
  return new Promise((resolve) => {
    const child = spawn(join(binDir, 'velunor-portal'), [`tel:${number}`], {
      env: { ...desktop.env, ...home.env, VELUNOR_PORTAL_URL: portal.start },
      stdio: 'ignore',
    });
    child.once('exit', (code) => resolve(code));
  });
}

// The main page view's target, whatever document it shows now.
async function mainPage(app, portal) {
  const target = await waitUntil(async () => (await listTargets(app.debugPort)).find(
      (t) => t.type === 'page' && t.url.startsWith(portal.origin)), { what: 'the main page' });
  return CdpClient.connect(target);
}

// Runs `expression` in whatever document the main page shows; a page between
// documents may not answer, which is part of what is tested.
async function inPage(app, portal, expression) {
  const page = await mainPage(app, portal);
  try {
    await page.evaluate(expression, 3000).catch(() => {});
  } finally {
    page.close();
  }
}

async function withApp(address, body) {
  const portal = await startProbePortal();
  const home = await makeHome();
  const app = await startApp(desktop, home, { env: { VELUNOR_PORTAL_URL: portal.origin + address } });
  try {
    await body({ app, home, portal });
  } finally {
    await app.kill();
    await home.remove();
    await portal.close();
  }
}

// The test numbers every event it causes: a dial's number, an answered
// call's id, a reply's text.
function eventNumber(event) {
  const key = { dial: event?.number, 'call-answer': event?.callId, 'call-decline': event?.callId,
                'whatsapp-reply': event?.text }[event?.type];
  return key === undefined || key === null ? undefined : Number(key);
}

// Every report came from a document that had called desktop_ready, each
// document's reports keep the emit order, and no number came twice. Beacons
// may arrive in any order: a document's own count orders its reports.
function checkReports(portal) {
  const seen = new Set();
  const byDocument = new Map();
  for (const report of portal.reports) {
    assert.equal(report.ready, true, `a document got ${JSON.stringify(report.event)} before it was ready`);
    if (!byDocument.has(report.document)) byDocument.set(report.document, []);
    byDocument.get(report.document).push(report);
  }
  for (const [document, reports] of byDocument) {
    reports.sort((a, b) => a.count - b.count);
    let last = 0;
    for (const report of reports) {
      const number = eventNumber(report.event);
      if (number === undefined) continue;
      assert.ok(!seen.has(number), `event ${number} reached two documents`);
      seen.add(number);
      assert.ok(number > last, `event ${number} came after ${last} in ${document}`);
      last = number;
    }
  }
  return seen;
}

async function waitForDials(portal, numbers, timeoutMs) {
  await waitUntil(async () => {
    const arrived = new Set(portal.reports.map((r) => eventNumber(r.event)));
    return numbers.every((n) => arrived.has(n));
  }, { timeoutMs, intervalMs: 100, what: `events ${numbers.join(', ')}` });
}

test('a history push while a slow download or 204 is under way leaves the page listening',
     async () => {
  await withApp('/page/start', async ({ app, home, portal }) => {
    let number = 0;
    for (const link of ['#slow-download', '#slow-no-content']) {
      const page = await mainPage(app, portal);
      await page.waitFor('window.__probe && document.readyState === "complete"');
      const documentId = await page.evaluate('window.__probe.documentId');
      const { x, y } = await page.centreOf(link);
      await page.click(x, y);
      await sleep(300);
      await page.evaluate(`history.pushState({}, '', '/page/pushed-${number}')`);
      await page.evaluate(`history.replaceState({}, '', '/page/replaced-${number}')`);
      await dial(home, portal, ++number);
      await waitForDials(portal, [number], 10_000);
      assert.equal(await page.evaluate('window.__probe.documentId'), documentId, 'the same document');
      page.close();
      // Once the slow answer is in, the page still listens.
      await sleep(2600);
      await dial(home, portal, ++number);
      await waitForDials(portal, [number], 10_000);
    }
    checkReports(portal);
  });
});

test('a reload, then a slow 204 that ends last: the new document gets what came meanwhile',
     async () => {
  await withApp('/page/start?ready=1200', async ({ app, home, portal }) => {
    let page = await mainPage(app, portal);
    await page.waitFor('window.__probe && document.readyState === "complete"');
    await sleep(1300);
    const first = await page.evaluate('window.__probe.documentId');
    await page.evaluate('location.reload()');
    page.close();
    page = await mainPage(app, portal);
    await page.waitFor(`window.__probe && window.__probe.documentId !== ${JSON.stringify(first)}`);
    const { x, y } = await page.centreOf('#slow-no-content');
    await page.click(x, y);
    await dial(home, portal, 1);
    await waitForDials(portal, [1], 10_000);
    const report = portal.reports.find((r) => r.event?.number === '1');
    assert.notEqual(report.document, first);
    page.close();
    await sleep(2600);
    await dial(home, portal, 2);
    await waitForDials(portal, [2], 10_000);
    checkReports(portal);
  });
});

test('after a renderer crash, a portal that answers its reload late gets the dial sent meanwhile',
     async () => {
  await withApp('/page/start', async ({ app, home, portal }) => {
    const page = await mainPage(app, portal);
    await page.waitFor('window.__probe && document.readyState === "complete"');
    // The automatic reload goes to the address shown, which answers after 3 s.
    await page.evaluate(`history.replaceState({}, '', '/page/slow?delay=3000')`);
    await page.send('Page.crash').catch(() => {});
    page.close();
    const crashed = Date.now();
    await dial(home, portal, 1);
    await waitForDials(portal, [1], 10_000);
    const back = Date.now() - crashed;
    assert.ok(back < 10_000, `back after ${back} ms`);
    checkReports(portal);
  });
});

// What a portal page and its user may do, as scripts in the page; null
// entries are done by the test itself.
const pageActions = [
  ['push', (k) => `history.pushState({}, '', '/page/p${k}')`],
  ['replace', (k) => `history.replaceState({}, '', '/page/r${k}')`],
  ['hash', (k) => `location.hash = 'h${k}'`],
  ['reload', () => 'location.reload()'],
  ['same page', () => 'location.href = location.pathname + location.search'],
  ['other page', (k, r) => `location.href = '/page/o${k}?ready=${r(3) * 400}'`],
  ['late page', (k) => `location.href = '/page/late${k}?delay=2500'`],
  ['204', () => `location.href = '/no-content'`],
  ['slow 204', () => `location.href = '/no-content?ms=2000'`],
  ['download', () => `location.href = '/download'`],
  ['slow download', () => `location.href = '/download?ms=2000'`],
  ['mailto', () => `location.href = 'mailto:info@example.nl'`],
  ['outside link', () => `location.href = 'https://outside.example/'`],
  ['tel navigation', () => `location.href = 'tel:0201234567'`],
  ['stop', (k) => `location.href = '/page/stopped${k}?delay=1500'; setTimeout(() => window.stop(), 300)`],
  ['crash', null],
  ['report', (k) => `window.__VELUNOR_HOST__.invoke('desktop_notify', { notice: { id: 'n${k}', title: 'Melding ${k}' } })
                      .then(() => window.__VELUNOR_HOST__.invoke('desktop_set_badge', { count: ${k % 7} }))`],
  ['answer', null],
  ['decline', null],
  ['reply', null],
  ['dial', null],
  ['dial', null],
  ['dial', null],
  ['wait', null],
];

function randomFrom(seed) {
  let state = seed >>> 0 || 1;
  return (n) => {
    // xorshift32: small, and the same sequence for the same seed everywhere.
    state ^= state << 13; state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5; state >>>= 0;
    return state % n;
  };
}

test('random page and user actions lose, double and misdirect no event', async () => {
  const seeds = Number(process.env.VELUNOR_DELIVERY_SEEDS ?? 2);
  const steps = Number(process.env.VELUNOR_DELIVERY_STEPS ?? 40);
  const firstSeed = Number(process.env.VELUNOR_DELIVERY_SEED ?? 8000);
  for (let seed = firstSeed; seed < firstSeed + seeds; seed++) {
    console.log(`delivery search: seed ${seed}, ${steps} steps`);
    await withApp('/page/start', async ({ app, home, portal }) => {
      const random = randomFrom(seed);
      const done = [];
      const emitted = [];
      let number = 0;
      try {
        await (await mainPage(app, portal)).waitFor('window.__probe !== undefined');
        const toast = await app.toast();
        for (let step = 0; step < steps; step++) {
          const [name, script] = pageActions[random(pageActions.length)];
          done.push(name);
          if (name === 'dial') {
            number += 1;
            emitted.push({ number, at: Date.now() });
            assert.equal(await dial(home, portal, number), 0);
          } else if (['answer', 'decline', 'reply'].includes(name)) {
            // A card's action, as the notification page reports it.
            number += 1;
            emitted.push({ number, at: Date.now() });
            const input = name === 'reply'
              ? { action: 'reply', id: `notice:w${number}`, conversationId: 'c', text: String(number) }
              : { action: name, id: `call:${number}`, callId: String(number) };
            await toast.evaluate(`window.__VELUNOR_HOST__.invoke('toast_action',
                                    { input: ${JSON.stringify(input)} })`);
          } else if (name === 'crash') {
            const page = await mainPage(app, portal);
            await page.send('Page.crash', {}, 2000).catch(() => {});
            page.close();
          } else if (name === 'wait') {
            await sleep(random(1500));
          } else {
            await inPage(app, portal, script(step, random));
          }
          await sleep(random(400));
        }
        // Quiet at last: a fresh page that listens gets whatever waited.
        const page = await mainPage(app, portal);
        await page.navigate(`${portal.origin}/page/final`).catch(() => {});
        page.close();
        const settled = Date.now();
        toast.close();
        const due = emitted.filter((e) => settled - e.at < 55_000).map((e) => e.number);
        await waitForDials(portal, due, 20_000);
        await sleep(500);
        checkReports(portal);
        const documents = new Set(portal.reports.map((r) => r.document)).size;
        console.log(`seed ${seed}: ${number} events reached ${documents} documents; ` +
                    `steps: ${done.join(', ')}`);
      } catch (error) {
        // What the search needs to tell a lost event from a stuck program.
        const views = (await app.targets().catch(() => [])).map((t) => t.url);
        const probe = await (async () => {
          const page = await mainPage(app, portal);
          try {
            return await page.evaluate(`(async () => {
              const kinds = typeof window.__VELUNOR_DESKTOP__ + ' page object, ' +
                            typeof window.__VELUNOR_HOST__ + ' script API';
              if (!window.__VELUNOR_HOST__) return kinds;
              const answer = await Promise.race([
                window.__VELUNOR_HOST__.invoke('desktop_ready').then(() => 'invoke answers'),
                new Promise((resolve) => setTimeout(() => resolve('invoke does not answer'), 3000))]);
              return kinds + ', ' + answer + ', received ' + JSON.stringify(window.__probe?.received);
            })()`, 5000);
          } catch (failure) {
            return String(failure);
          } finally {
            page.close();
          }
        })();
        error.message += `\nseed ${seed}, steps: ${done.join(', ')}` +
          `\nthe page now: ${probe}` +
          `\nprogram ${app.exitCode() === null ? 'running' : `ended (${app.exitCode()})`}, views: ${views.join(' ')}` +
          `\nlast requests: ${portal.requests.slice(-12).join(' ')}` +
          `\n${portal.reports.length} reports, the last: ${JSON.stringify(portal.reports.slice(-3))}` +
          `\nstandard error: ${app.stderr().slice(-1500)}`;
        throw error;
      }
    });
  }
});
