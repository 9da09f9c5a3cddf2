// The packaged notification page in headless Chromium, at the window's width,
// with a recording stand-in for the host's invoke function and a hand-driven
// clock for the page's timers.

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { PackagedPage } from '../support/page-harness.mjs';

const TOAST = fileURLToPath(new URL('../../src/toast/', import.meta.url));
const WIDTH = 380;
const HEIGHT = 700;

const SENDING = 'Versturen…';
const SENT = 'Verstuurd';
const NOT_SENT = 'Niet verstuurd. Probeer het opnieuw of open het gesprek.';
const PATHS = {
  call: 'M4 2.5h2.5l1.2 3-1.6 1a8 8 0 0 0 3.4 3.4l1-1.6 3 1.2V12a1.5 1.5 0 0 1-1.5 1.5A10 10 0 0 1 2.5 4 1.5 1.5 0 0 1 4 2.5Z',
  whatsapp: 'M2.5 13.5 3.4 11A5.5 5.5 0 1 1 5 12.6Z',
  notice: 'M4 11V7a4 4 0 0 1 8 0v4l1 1.5H3ZM6.5 14h3',
};

// Replaces the page's setTimeout and clearTimeout before its script runs.
// Time stands still until a test calls __clock.tick(ms), which runs the due
// timers in order, each at its own moment.
const CLOCK = `(() => {
  let now = 0;
  let nextId = 1;
  const timers = new Map();
  window.setTimeout = (callback, delay = 0, ...args) => {
    timers.set(nextId, { at: now + Math.max(0, Number(delay) || 0), callback, args });
    return nextId++;
  };
  window.clearTimeout = (id) => { timers.delete(id); };
  window.__clock = {
    tick(ms) {
      const end = now + ms;
      for (;;) {
        let due = null;
        for (const [id, timer] of timers) {
          if (timer.at <= end && (due === null || timer.at < due[1].at)) due = [id, timer];
        }
        if (due === null) break;
        timers.delete(due[0]);
        now = due[1].at;
        due[1].callback(...due[1].args);
      }
      now = end;
    },
  };
})();`;

// Card records as the native side builds them.
const call = (n, fields = {}) => ({
  id: `call:c${n}`, kind: 'call', callId: `c${n}`, title: `Beller ${n}`,
  number: `+31 20 000 000${n}`, line: null, ...fields,
});
const notice = (n, fields = {}) => ({
  id: `notice:n${n}`, kind: 'notice', category: null, title: `Melding ${n}`, text: null,
  href: null, conversationId: null, ...fields,
});
const whatsapp = (n, fields = {}) => ({
  id: `notice:w${n}`, kind: 'whatsapp', category: null, title: `Klant ${n}`,
  text: 'Kunnen jullie morgen leveren?', href: `/dashboard/whatsapp/${n}`,
  conversationId: `conv-${n}`, ...fields,
});

let page;
const evaluate = (expression) => page.cdp.evaluate(expression);

before(async () => {
  page = await PackagedPage.open(TOAST, { width: WIDTH, height: HEIGHT });
  // Stays for every document of this tab; the harness swaps only its own script.
  await page.cdp.send('Page.addScriptToEvaluateOnNewDocument', { source: CLOCK });
});
after(() => page?.close());

const loadToast = (plan) => page.load('toast.html', { plan });
const toast = (method, ...args) =>
  evaluate(`window.velunorToast.${method}(${args.map((a) => JSON.stringify(a)).join(', ')})`);
const addAll = async (...records) => {
  for (const record of records) await toast('add', record);
};
const tick = (ms) => evaluate(`window.__clock.tick(${ms})`);
const ids = () => evaluate('[...document.getElementById("stack").children].map((c) => c.dataset.id)');

const sent = async (command) =>
  (await page.calls()).filter((call) => call.command === command).map((call) => call.args);
const actions = async () => (await sent('toast_action')).map((args) => args.input);
const heights = async () => (await sent('toast_resize')).map((args) => args.height);

// Moves the real pointer off the cards, into the empty window below them.
const pointerAway = () => page.cdp.hover(WIDTH / 2, HEIGHT - 2);

// Types into the first reply field as a user would: a press (which focuses it),
// then text from the keyboard.
async function typeReply(text) {
  await page.press('.reply input');
  await page.cdp.send('Input.insertText', { text });
}

const pressEnter = async () => {
  for (const type of ['keyDown', 'keyUp']) {
    await page.cdp.send('Input.dispatchKeyEvent',
                        { type, key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13, text: '\r' });
  }
};

// What a card shows, read back from the page.
const cardView = (id) => evaluate(`(() => {
  const card = [...document.getElementById('stack').children].find((c) => c.dataset.id === ${JSON.stringify(id)});
  const describe = (e) => e.tagName.toLowerCase() + [...e.classList].map((c) => '.' + c).join('');
  const text = (selector) => card.querySelector(selector)?.textContent ?? null;
  const input = card.querySelector('input');
  const [svg, path] = [card.querySelector('.icon > svg'), card.querySelector('.icon > svg > path')];
  return {
    kind: card.dataset.kind,
    parts: [...card.children].map(describe),
    // Elements made outside the SVG namespace would draw nothing.
    icon: (svg instanceof SVGSVGElement && path instanceof SVGPathElement ? '' : 'not SVG: ') +
          svg.getAttribute('viewBox') + ' ' + path.getAttribute('d'),
    eyebrow: card.children[1].children[0].textContent,
    title: text('.title'),
    text: text('.text'),
    buttons: [...card.querySelectorAll('button')].map((b) =>
        [b.className, b.textContent, b.title || null, b.getAttribute('aria-label'), b.type]),
    input: input && [input.type, input.maxLength, input.placeholder, input.getAttribute('aria-label')],
  };
})()`);

const statusOf = (id) => evaluate(`(() => {
  const card = [...document.getElementById('stack').children].find((c) => c.dataset.id === ${JSON.stringify(id)});
  const statuses = card.querySelectorAll('.status');
  const [input, send] = card.querySelectorAll('.reply input, .reply button');
  return { statuses: [...statuses].map((s) => [s.textContent, s.classList.contains('error')]),
           last: card.lastElementChild.classList.contains('status'),
           value: input.value, disabled: [input.disabled, send.disabled] };
})()`);

describe('loading', () => {
  test('the document holds only the empty stack, and the page reports ready once', async () => {
    await loadToast();
    const documentView = await evaluate(`(() => ({
      lang: document.documentElement.lang, charset: document.characterSet, title: document.title,
      styles: [...document.querySelectorAll('link[rel=stylesheet]')].map((l) => new URL(l.href).pathname),
      scripts: [...document.scripts].map((s) => [new URL(s.src).pathname, s.defer]),
      body: [...document.body.children].map((e) => [e.tagName, e.id, e.getAttribute('aria-live'),
                                                     e.childElementCount]),
      api: Object.keys(window.velunorToast).sort(),
      frozen: Object.isFrozen(window.velunorToast),
    }))()`);
    assert.deepEqual(documentView, {
      lang: 'nl', charset: 'UTF-8', title: 'Velunor meldingen',
      styles: ['/toast.css'], scripts: [['/toast.js', true]],
      body: [['MAIN', 'stack', 'polite', 0]],
      api: ['add', 'remove', 'replyResult'], frozen: true,
    });
    assert.deepEqual(await page.calls(), [{ command: 'toast_ready', args: {} }]);
  });

  test('refused commands are ignored: the page keeps working and throws nothing', async () => {
    await loadToast({ toast_ready: { reject: 'denied' }, toast_resize: { reject: 'denied' },
                      toast_action: { reject: 'denied' } });
    await addAll(notice(1, { href: '/dashboard/orders' }), whatsapp(1));
    await page.press('.open');
    await typeReply('Hallo');
    await page.press('.send');
    await toast('remove', 'notice:n1');
    await evaluate('new Promise((resolve) => requestAnimationFrame(resolve))');
    assert.deepEqual(await ids(), ['notice:w1']);
    assert.deepEqual((await actions()).map((a) => a.action), ['open', 'focus', 'draft', 'reply'],
                     'every action was sent');
    assert.deepEqual(page.uncaughtExceptions(), []);
  });
});

describe('rendering by kind', () => {
  const dismiss = ['dismiss', '×', 'Sluiten', 'Sluiten', 'button'];
  const open = ['open', 'Openen', null, null, 'button'];
  const callButtons = [['decline', 'Weigeren', null, null, 'button'],
                       ['answer', 'Opnemen', null, null, 'button']];
  const replyInput = ['text', 4096, 'Antwoord…', 'Antwoord'];
  const send = ['send', 'Stuur', null, null, 'submit'];

  // [what, record, expected view]
  const cases = [
    ['call with its line and a number beside the name',
     call(1, { title: 'Jan de Boer', number: '+31 6 1234 5678', line: 'Lijn 2 · Verkoop' }),
     { kind: 'call', icon: PATHS.call, eyebrow: 'Lijn 2 · Verkoop', title: 'Jan de Boer',
       text: '+31 6 1234 5678', parts: ['div.icon', 'div.heading', 'div.text', 'div.actions'],
       buttons: callButtons, input: null }],
    ['call whose number is its title, with an empty line',
     call(2, { title: '+31 6 1234 5678', number: '+31 6 1234 5678', line: '' }),
     { kind: 'call', icon: PATHS.call, eyebrow: 'Inkomend gesprek', title: '+31 6 1234 5678',
       text: null, parts: ['div.icon', 'div.heading', 'div.actions'], buttons: callButtons, input: null }],
    ['call from an unknown number',
     call(3, { title: 'Onbekend nummer', number: '' }),
     { kind: 'call', icon: PATHS.call, eyebrow: 'Inkomend gesprek', title: 'Onbekend nummer',
       text: null, parts: ['div.icon', 'div.heading', 'div.actions'], buttons: callButtons, input: null }],
    ['order notice with text and a link',
     notice(1, { category: 'order', text: 'Bestelling 20418 is binnen', href: '/dashboard/orders/20418' }),
     { kind: 'notice', icon: PATHS.notice, eyebrow: 'Bestelling', title: 'Melding 1',
       text: 'Bestelling 20418 is binnen',
       parts: ['div.icon', 'div.heading', 'button.dismiss', 'div.text', 'div.actions'],
       buttons: [dismiss, open], input: null }],
    ['notice without category, text or link',
     notice(2),
     { kind: 'notice', icon: PATHS.notice, eyebrow: 'Velunor', title: 'Melding 2', text: null,
       parts: ['div.icon', 'div.heading', 'button.dismiss'], buttons: [dismiss], input: null }],
    ['notice with an unlisted category and empty text and link',
     notice(3, { category: 'factuur', text: '', href: '' }),
     { kind: 'notice', icon: PATHS.notice, eyebrow: 'Velunor', title: 'Melding 3', text: null,
       parts: ['div.icon', 'div.heading', 'button.dismiss'], buttons: [dismiss], input: null }],
    ['notice whose category names a member every object has',
     notice(4, { category: 'constructor' }),
     { kind: 'notice', icon: PATHS.notice, eyebrow: 'Velunor', title: 'Melding 4', text: null,
       parts: ['div.icon', 'div.heading', 'button.dismiss'], buttons: [dismiss], input: null }],
    ['WhatsApp message without category',
     whatsapp(1),
     { kind: 'whatsapp', icon: PATHS.whatsapp, eyebrow: 'WhatsApp', title: 'Klant 1',
       text: 'Kunnen jullie morgen leveren?',
       parts: ['div.icon', 'div.heading', 'button.dismiss', 'div.text', 'form.reply', 'div.actions'],
       buttons: [dismiss, send, open], input: replyInput }],
    ['WhatsApp message with a listed category, without text or link',
     whatsapp(2, { category: 'chat', text: null, href: null }),
     { kind: 'whatsapp', icon: PATHS.whatsapp, eyebrow: 'Chat', title: 'Klant 2', text: null,
       parts: ['div.icon', 'div.heading', 'button.dismiss', 'form.reply', 'div.actions'],
       buttons: [dismiss, send, open], input: replyInput }],
    ['WhatsApp message with an unlisted category',
     whatsapp(3, { category: 'sms' }),
     { kind: 'whatsapp', icon: PATHS.whatsapp, eyebrow: 'WhatsApp', title: 'Klant 3',
       text: 'Kunnen jullie morgen leveren?',
       parts: ['div.icon', 'div.heading', 'button.dismiss', 'div.text', 'form.reply', 'div.actions'],
       buttons: [dismiss, send, open], input: replyInput }],
    ['e-mail notice', notice(5, { category: 'email' }),
     { kind: 'notice', icon: PATHS.notice, eyebrow: 'E-mail', title: 'Melding 5', text: null,
       parts: ['div.icon', 'div.heading', 'button.dismiss'], buttons: [dismiss], input: null }],
    ['request notice', notice(6, { category: 'request', text: 'Offerte gevraagd' }),
     { kind: 'notice', icon: PATHS.notice, eyebrow: 'Aanvraag', title: 'Melding 6',
       text: 'Offerte gevraagd', parts: ['div.icon', 'div.heading', 'button.dismiss', 'div.text'],
       buttons: [dismiss], input: null }],
    ['card of a kind without its own icon',
     { id: 'notice:x1', kind: 'fax', title: 'Fax', text: 'Pagina 1 van 2' },
     { kind: 'fax', icon: PATHS.notice, eyebrow: 'Velunor', title: 'Fax', text: 'Pagina 1 van 2',
       parts: ['div.icon', 'div.heading', 'button.dismiss', 'div.text'], buttons: [dismiss], input: null }],
  ];

  test('each record shows its icon, eyebrow, title, detail line and controls', async () => {
    await loadToast();
    for (const [what, record, expected] of cases) {
      await toast('add', record);
      const { icon, ...view } = await cardView(record.id);
      assert.deepEqual({ ...view, icon }, { ...expected, icon: `0 0 16 16 ${expected.icon}` }, what);
      await toast('remove', record.id);
    }
  });

  test('markup in any text field shows as text and runs nothing', async () => {
    await loadToast();
    const hostile = '<img src=x onerror="window.hacked=1"><b>vet</b>';
    const id = 'notice:"]<x>\\';  // an id that breaks naive selectors
    await addAll(call(1, { title: hostile, number: `${hostile}!`, line: hostile }),
                 whatsapp(1, { id, category: hostile, title: hostile, text: hostile }));
    const shown = await evaluate(`(() => {
      const stack = document.getElementById('stack');
      return { images: stack.querySelectorAll('img, b').length,
               texts: [...stack.querySelectorAll('.eyebrow, .title, .text')].map((e) => e.textContent) };
    })()`);
    assert.deepEqual(shown, {
      images: 0,
      texts: [hostile, hostile, `${hostile}!`, 'WhatsApp', hostile, hostile],
    });
    await evaluate('new Promise((resolve) => requestAnimationFrame(resolve))');
    assert.equal(await evaluate('window.hacked'), undefined);

    await page.press('.dismiss');
    assert.equal((await actions()).at(-1).id, id);
    await toast('remove', id);
    assert.deepEqual(await ids(), ['call:c1'], 'the odd id is found again');
    assert.deepEqual(await page.violations(), []);
  });
});

describe('the stack', () => {
  test('four notices in a row: the newest three stay, newest on top', async () => {
    await loadToast();
    await addAll(notice(1), notice(2), notice(3), notice(4));
    assert.deepEqual(await ids(), ['notice:n4', 'notice:n3', 'notice:n2']);
    assert.deepEqual(await actions(), [{ action: 'removed', id: 'notice:n1' }],
                     'a card pushed out is reported, as the page\'s own removal');
  });

  // [what, records added in order, stack top first]
  const cases = [
    ['a call goes on top of three notices, the bottom notice goes',
     [notice(1), notice(2), notice(3), call(1)], ['call:c1', 'notice:n3', 'notice:n2']],
    ['a notice goes right below the last of two calls',
     [call(1), call(2), notice(1)], ['call:c2', 'call:c1', 'notice:n1']],
    ['the newest message comes right below the calls',
     [notice(1), call(1), whatsapp(1)], ['call:c1', 'notice:w1', 'notice:n1']],
    ['a message arriving below three calls is dropped at once',
     [call(1), call(2), call(3), notice(1)], ['call:c3', 'call:c2', 'call:c1']],
    ['calls push messages out from the bottom',
     [call(1), notice(1), notice(2), call(2)], ['call:c2', 'call:c1', 'notice:n2']],
  ];
  for (const [what, records, expected] of cases) {
    test(what, async () => {
      await loadToast();
      await addAll(...records);
      assert.deepEqual(await ids(), expected);
    });
  }

  test('a card added again with the same id is replaced in place', async () => {
    await loadToast();
    await addAll(call(1), notice(1), notice(2));
    await toast('add', notice(1, { title: 'Bijgewerkt', category: 'order', href: '/dashboard/o/1' }));
    await toast('add', call(1, { title: 'Anna', line: 'Lijn 3' }));
    assert.deepEqual(await ids(), ['call:c1', 'notice:n2', 'notice:n1']);
    const [first, third] = [await cardView('call:c1'), await cardView('notice:n1')];
    assert.deepEqual([first.title, first.eyebrow], ['Anna', 'Lijn 3']);
    assert.deepEqual([third.title, third.eyebrow, third.buttons.length], ['Bijgewerkt', 'Bestelling', 2]);
    assert.equal(await evaluate('document.querySelectorAll(".card").length'), 3);
  });

  test('remove takes only its card away, and an unknown id changes nothing', async () => {
    await loadToast();
    await addAll(call(1), notice(1), whatsapp(1));
    await toast('remove', 'notice:n1');
    await toast('remove', 'notice:nope');
    await toast('remove', 'call:c1');
    assert.deepEqual(await ids(), ['notice:w1']);
  });
});

describe('actions', () => {
  test('each button sends its action with the card\'s fields, null where the card has none',
       async () => {
    await loadToast();
    await addAll(notice(1, { href: '/dashboard/orders/1' }), whatsapp(1), call(1));
    const base = (record) => ({
      id: record.id, callId: record.callId ?? null, href: record.href ?? null,
      conversationId: record.conversationId ?? null,
    });
    // [selector, action, record]
    const presses = [
      ['[data-id="call:c1"] .decline', 'decline', call(1)],
      ['[data-id="call:c1"] .answer', 'answer', call(1)],
      ['[data-id="notice:w1"] .open', 'open', whatsapp(1)],
      ['[data-id="notice:w1"] .dismiss', 'dismiss', whatsapp(1)],
      ['[data-id="notice:n1"] .open', 'open', notice(1, { href: '/dashboard/orders/1' })],
      ['[data-id="notice:n1"] .dismiss', 'dismiss', notice(1, { href: '/dashboard/orders/1' })],
      ['[data-id="notice:w1"] input', 'focus', whatsapp(1)],
    ];
    for (const [selector] of presses) await page.press(selector);
    assert.deepEqual(await actions(), presses.map(([, action, record]) => ({ action, ...base(record) })));
    // Removing is the native side's answer to the action, not the page's own step.
    assert.deepEqual(await ids(), ['call:c1', 'notice:w1', 'notice:n1']);
  });

  test('a card without the optional fields sends them as null', async () => {
    await loadToast();
    await toast('add', { id: 'notice:bare', kind: 'notice', title: 'Kaal' });
    await toast('add', { id: 'call:bare', kind: 'call', title: 'Beller' });
    await page.press('.answer');
    await page.press('.dismiss');
    const nulls = { callId: null, href: null, conversationId: null };
    assert.deepEqual(await actions(), [
      { action: 'answer', id: 'call:bare', ...nulls },
      { action: 'dismiss', id: 'notice:bare', ...nulls },
    ]);
  });
});

describe('a page\'s own notification', () => {
  // A 1 x 1 PNG, as the native side makes them.
  const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==';
  const web = (n, fields = {}) => notice(n, { id: `web:w${n}`, category: 'web', title: `Web ${n}`,
                                             origin: 'https://portaal.velunor.nl', ...fields });
  const picture = (id) => evaluate(`(() => {
    const icon = document.querySelector('[data-id="${id}"] .icon');
    return icon.querySelector('img')?.getAttribute('src') ?? icon.firstElementChild.tagName;
  })()`);
  const eyebrowOf = (id) => evaluate(`document.querySelector('[data-id="${id}"] .eyebrow').textContent`);

  test('names its site, shows its own PNG image only, and is clicked as a whole', async () => {
    await loadToast();
    await addAll(web(1, { icon: PNG, text: 'Van 0201234567' }),
                 web(2, { icon: 'https://elders.example/beacon.png' }),
                 web(3, { origin: null }));
    assert.equal(await eyebrowOf('web:w1'), 'Melding van portaal.velunor.nl');
    assert.equal(await eyebrowOf('web:w3'), 'Melding');
    assert.equal(await picture('web:w1'), PNG);
    // Any other address would load from outside: the glyph instead.
    assert.equal(await picture('web:w2'), 'svg');
    assert.deepEqual((await cardView('web:w2')).buttons, [['dismiss', '×', 'Sluiten', 'Sluiten', 'button']]);

    await page.press('[data-id="web:w1"] .text');
    await page.press('[data-id="web:w1"] .dismiss');
    await page.press('[data-id="web:w2"] .icon');
    const nulls = { callId: null, href: null, conversationId: null };
    assert.deepEqual(await actions(), [
      { action: 'open', id: 'web:w1', ...nulls },
      { action: 'dismiss', id: 'web:w1', ...nulls },
      { action: 'open', id: 'web:w2', ...nulls },
    ]);
    // Other notices are not opened by a click beside their buttons.
    await toast('add', notice(4, { href: '/dashboard/orders/4' }));
    await page.press('[data-id="notice:n4"] .title');
    assert.equal((await actions()).filter((sent) => sent.action === 'open').length, 2);
  });
});

describe('hide timers', () => {
  // [record, delay in ms]
  const delays = [[notice(1), 10000], [whatsapp(1), 20000]];
  for (const [record, delay] of delays) {
    test(`a ${record.kind} card goes after ${delay} ms`, async () => {
      await loadToast();
      await toast('add', record);
      await pointerAway();
      await tick(delay - 1);
      assert.deepEqual(await ids(), [record.id]);
      await tick(1);
      assert.deepEqual(await ids(), []);
      assert.equal((await heights()).at(-1), 0);
      assert.deepEqual(await actions(), [{ action: 'removed', id: record.id }],
                       'a timed-out card is reported as the page\'s own removal');
    });
  }

  test('calls are never hidden by time', async () => {
    await loadToast();
    await addAll(call(1), notice(1));
    await pointerAway();
    await tick(24 * 3600 * 1000);
    assert.deepEqual(await ids(), ['call:c1']);
  });

  test('adding the same id again restarts its timer', async () => {
    await loadToast();
    await pointerAway();
    await toast('add', notice(1));
    await tick(6000);
    await toast('add', notice(1, { title: 'Opnieuw' }));
    await tick(9999);
    assert.deepEqual(await ids(), ['notice:n1'], 'the first timer did not fire');
    await tick(1);
    assert.deepEqual(await ids(), []);
  });

  test('a card pushed out or removed leaves no timer behind', async () => {
    await loadToast();
    await pointerAway();
    await addAll(notice(1), notice(2));
    await toast('remove', 'notice:n2');
    await tick(5000);
    await addAll(notice(3), notice(4), notice(5));  // pushes n1 out
    const reported = (await heights()).length;
    await tick(9999);  // past the moment n1 and n2 would have gone
    assert.equal((await heights()).length, reported, 'no late removal was reported');
    assert.deepEqual(await ids(), ['notice:n5', 'notice:n4', 'notice:n3']);
    await tick(1);
    assert.deepEqual(await ids(), []);
  });

  test('a card under the pointer stays, and goes at the next check after the pointer left',
       async () => {
    await loadToast();
    await toast('add', notice(1));
    const { x, y } = await page.cdp.centreOf('.title');
    await page.cdp.hover(x, y);
    await tick(10000);
    await tick(10000);
    assert.deepEqual(await ids(), ['notice:n1']);
    await pointerAway();
    await tick(9999);
    assert.deepEqual(await ids(), ['notice:n1'], 'the check runs at its own interval');
    await tick(1);
    assert.deepEqual(await ids(), []);
  });

  test('a WhatsApp card with typed text stays until the field is empty again', async () => {
    await loadToast();
    await toast('add', whatsapp(1));
    await typeReply('Ik bel je zo');
    await evaluate('document.activeElement.blur()');
    await pointerAway();
    for (let round = 0; round < 3; round += 1) await tick(20000);
    assert.deepEqual(await ids(), ['notice:w1']);
    await evaluate('document.querySelector(".reply input").value = ""');
    await tick(20000);
    assert.deepEqual(await ids(), []);
  });

  test('a WhatsApp card whose empty field has the focus stays until it loses the focus',
       async () => {
    await loadToast();
    await toast('add', whatsapp(1));
    await page.press('.reply input');
    await pointerAway();
    assert.equal(await evaluate('document.activeElement === document.querySelector(".reply input")'),
                 true);
    await tick(40000);
    assert.deepEqual(await ids(), ['notice:w1']);
    await evaluate('document.activeElement.blur()');
    await tick(20000);
    assert.deepEqual(await ids(), []);
  });
});

describe('reply', () => {
  test('a reply is sent trimmed, confirmed, and the card goes 1500 ms later', async () => {
    await loadToast();
    await addAll(call(1), whatsapp(1));
    await typeReply('  Ja, morgen om tien uur.\t ');
    await page.press('.send');
    const input = { action: 'reply', id: 'notice:w1', callId: null,
                    href: '/dashboard/whatsapp/1', conversationId: 'conv-1',
                    text: 'Ja, morgen om tien uur.' };
    assert.deepEqual((await actions()).map((a) => a.action), ['focus', 'draft', 'reply']);
    assert.deepEqual((await actions()).at(-1), input);
    assert.deepEqual(await statusOf('notice:w1'), {
      statuses: [[SENDING, false]], last: true, value: '  Ja, morgen om tien uur.\t ',
      disabled: [true, true],
    });

    await page.press('.send');
    assert.equal((await actions()).length, 3, 'the disabled button sends nothing more');

    await pointerAway();
    await tick(20000);
    assert.deepEqual(await ids(), ['call:c1', 'notice:w1'], 'kept while the reply is under way');

    await toast('replyResult', 'notice:w1', true);
    assert.deepEqual((await statusOf('notice:w1')).statuses, [[SENT, false]]);
    await tick(1499);
    assert.deepEqual(await ids(), ['call:c1', 'notice:w1']);
    await tick(1);
    assert.deepEqual(await ids(), ['call:c1']);
    assert.deepEqual((await actions()).slice(3), [{ action: 'removed', id: 'notice:w1' }],
                     'the removal is reported as the page\'s own');
  });

  test('typed text is reported as the draft, and a card given with a draft shows it', async () => {
    await loadToast();
    await toast('add', whatsapp(1));
    await typeReply('Ik');
    await page.cdp.send('Input.insertText', { text: ' kom' });
    const fields = { id: 'notice:w1', callId: null, href: '/dashboard/whatsapp/1',
                     conversationId: 'conv-1' };
    assert.deepEqual((await actions()).filter((a) => a.action === 'draft'),
                     [{ action: 'draft', ...fields, text: 'Ik' },
                      { action: 'draft', ...fields, text: 'Ik kom' }]);

    await loadToast();
    await toast('add', whatsapp(1, { draft: 'Half af' }));
    assert.deepEqual(await statusOf('notice:w1'), {
      statuses: [], last: false, value: 'Half af', disabled: [false, false],
    });
    await pointerAway();
    await tick(20000);
    assert.deepEqual(await ids(), ['notice:w1'], 'kept like a card with typed text');
  });

  test('a failed reply says so, keeps the text, and can be sent again with Enter', async () => {
    await loadToast();
    await toast('add', whatsapp(1));
    await typeReply('Prima');
    await pressEnter();
    await toast('replyResult', 'notice:w1', false);
    assert.deepEqual(await statusOf('notice:w1'), {
      statuses: [[NOT_SENT, true]], last: true, value: 'Prima', disabled: [false, false],
    });

    await page.press('.reply input');
    await pressEnter();
    assert.deepEqual((await actions()).filter((a) => a.action === 'reply').map((a) => a.text),
                     ['Prima', 'Prima']);
    assert.deepEqual((await statusOf('notice:w1')).statuses, [[SENDING, false]],
                     'the one status line is reused and loses its error look');
  });

  test('an empty or blank reply is not sent and changes nothing', async () => {
    await loadToast();
    await toast('add', whatsapp(1));
    for (const text of ['', '   ', ' \t\u00a0\u3000 ']) {
      await evaluate('document.querySelector(".reply input").value = ""');
      if (text !== '') await typeReply(text);
      await page.press('.send');
      await evaluate(`document.querySelector('.reply').requestSubmit()`);
      const label = JSON.stringify(text);
      assert.deepEqual((await actions()).filter((a) => a.action === 'reply'), [], label);
      assert.deepEqual(await statusOf('notice:w1'), {
        statuses: [], last: false, value: text, disabled: [false, false],
      }, label);
    }
    assert.equal(await evaluate('location.href.endsWith("/toast.html")'), true,
                 'the form did not navigate');
  });

  test('a reply result for a card that is not shown does nothing', async () => {
    await loadToast();
    await toast('add', notice(1));
    const before = await page.calls();
    await toast('replyResult', 'notice:w9', true);
    await toast('replyResult', 'notice:w9', false);
    await tick(5000);
    assert.deepEqual(await page.calls(), before);
  });

  test('a card added again while its confirmation shows is not taken away by it', async () => {
    await loadToast();
    await toast('add', whatsapp(1));
    await typeReply('Top');
    await page.press('.send');
    await toast('replyResult', 'notice:w1', true);
    await toast('add', whatsapp(1, { text: 'Nog een vraag' }));
    await pointerAway();
    await evaluate('document.activeElement.blur()');
    await tick(19999);
    assert.deepEqual(await ids(), ['notice:w1']);
    await tick(1);
    assert.deepEqual(await ids(), []);
  });
});

describe('height reports', () => {
  test('each add, removal and status change reports the stack\'s height, and 0 when empty',
       async () => {
    await loadToast();
    const measure = () => evaluate(`(() => {
      const cards = document.querySelectorAll('.card');
      return cards.length === 0 ? 0 : Math.round(cards[cards.length - 1].getBoundingClientRect().bottom);
    })()`);
    const steps = [
      ['add a notice', () => toast('add', notice(1, { text: 'Kort' }))],
      ['add a call', () => toast('add', call(1))],
      ['add a WhatsApp message', () => toast('add', whatsapp(1))],
      ['replace with longer text', () => toast('add', notice(1, { text: 'Lang '.repeat(80) }))],
      ['push one out', () => toast('add', call(2))],
      ['send a reply', async () => { await typeReply('Ok'); await page.press('.send'); }],
      ['fail the reply', () => toast('replyResult', 'notice:w1', false)],
      ['remove an unknown card', () => toast('remove', 'notice:none')],
      ['remove a call', () => toast('remove', 'call:c2')],
      ['remove a call', () => toast('remove', 'call:c1')],
      ['remove the last card', () => toast('remove', 'notice:w1')],
    ];
    let reported = await heights();
    assert.deepEqual(reported, []);
    const seen = [];
    for (const [what, step] of steps) {
      await step();
      const now = await heights();
      assert.equal(now.length, reported.length + 1, `${what}: one report`);
      seen.push(now.at(-1));
      assert.equal(now.at(-1), await measure(), `${what}: the height of the cards`);
      reported = now;
    }
    assert.equal(seen.at(-1), 0);
    assert.ok(seen.slice(0, -1).every((height) => height > 0));
    assert.ok(seen[1] > seen[0] && seen[2] > seen[1] && seen[3] > seen[2], 'growing with the cards');
    assert.ok(seen[5] > seen[4], 'the status line takes room');
  });

  test('a card\'s own removal after the confirmation reports 0 as the last card', async () => {
    await loadToast();
    await toast('add', whatsapp(1));
    await typeReply('Ok');
    await page.press('.send');
    await toast('replyResult', 'notice:w1', true);
    const count = (await heights()).length;
    await tick(1500);
    assert.deepEqual((await heights()).slice(count), [0]);
  });
});

describe('look', () => {
  const box = (selector) => evaluate(`(() => {
    const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
    return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width, height: r.height };
  })()`);
  const style = (selector, ...properties) => evaluate(`(() => {
    const s = getComputedStyle(document.querySelector(${JSON.stringify(selector)}));
    return ${JSON.stringify(properties)}.map((p) => s.getPropertyValue(p));
  })()`);

  test('cards fill the width in one column, with the parts where they belong', async () => {
    await loadToast();
    const long = 'Herinnering over de openstaande facturen van het vorige kwartaal ';
    await addAll(whatsapp(1, { title: long.repeat(3), text: `${long.repeat(8)}${'x'.repeat(300)}` }),
                 call(1));
    const [callCard, card] = [await box('[data-id="call:c1"]'), await box('[data-id="notice:w1"]')];
    assert.deepEqual([callCard.left, callCard.width, card.left, card.width], [0, WIDTH, 0, WIDTH]);
    assert.equal(card.top, callCard.bottom);
    assert.deepEqual(await style('[data-id="call:c1"]', 'border-top-width'), ['0px']);
    assert.deepEqual(await style('[data-id="notice:w1"]', 'border-top-width', 'border-top-color'),
                     ['1px', 'rgb(227, 232, 236)']);

    const w = '[data-id="notice:w1"]';
    const icon = await box(`${w} .icon`);
    assert.deepEqual([icon.left, icon.top - card.top, icon.width, icon.height], [16, 15, 36, 36]);
    const dismiss = await box(`${w} .dismiss`);
    assert.deepEqual([WIDTH - dismiss.right, dismiss.top - card.top, dismiss.width, dismiss.height],
                     [14, 15, 24, 24]);
    const title = await box(`${w} .title`);
    assert.equal(title.left, 16 + 36 + 12);
    assert.ok(title.right <= dismiss.left - 12, 'the title stops before the close button');
    assert.equal(await evaluate(`(() => { const t = document.querySelector('${w} .title');
      return t.scrollWidth > t.clientWidth && getComputedStyle(t).textOverflow === 'ellipsis'; })()`),
                 true, 'a long title is cut with an ellipsis');
    const text = await box(`${w} .text`);
    assert.deepEqual([text.left, WIDTH - text.right], [64, 14]);
    assert.ok(Math.abs(text.height - 3 * 13 * 1.35) < 1, `three lines of text, not ${text.height}`);

    const input = await box(`${w} .reply input`);
    const send = await box(`${w} .send`);
    const open = await box(`${w} .open`);
    assert.deepEqual([input.left, input.height, send.height, WIDTH - send.right], [16, 32, 32, 14]);
    assert.equal(send.left - input.right, 8);
    assert.ok(send.width < 80, 'the send button does not grow');
    assert.deepEqual([open.left, open.width, open.height], [16, WIDTH - 30, 32]);

    const [decline, answer] = [await box('.decline'), await box('.answer')];
    assert.equal(decline.width, answer.width, 'call buttons share the row equally');
    assert.equal(answer.left - decline.right, 8);
    assert.deepEqual([decline.left, WIDTH - answer.right], [16, 14]);
  });

  test('light and dark colours, and the ringing icon that stops for reduced motion', async () => {
    const colours = () => evaluate(`(() => {
      const read = (selector, property) =>
          getComputedStyle(document.querySelector(selector)).getPropertyValue(property);
      return {
        card: read('body', 'background-color'), text: read('body', 'color'),
        muted: read('.eyebrow', 'color'), field: read('.reply input', 'background-color'),
        notice: read('[data-kind=notice] .icon', 'background-color'),
        whatsapp: read('[data-kind=whatsapp] .icon', 'background-color'),
        call: read('[data-kind=call] .icon', 'background-color'),
        glyph: read('[data-kind=call] .icon', 'color'),
        answer: [read('.answer', 'background-color'), read('.answer', 'color')],
        decline: [read('.decline', 'background-color'), read('.decline', 'color')],
        send: read('.send', 'background-color'),
        ring: read('[data-kind=call] .icon', 'animation-name'),
        stillIcons: read('[data-kind=notice] .icon', 'animation-name'),
      };
    })()`);
    const fixed = {
      notice: 'rgb(233, 92, 25)', whatsapp: 'rgb(37, 163, 90)', call: 'rgb(31, 138, 76)',
      glyph: 'rgb(255, 255, 255)', answer: ['rgb(31, 138, 76)', 'rgb(255, 255, 255)'],
      decline: ['rgb(196, 43, 28)', 'rgb(255, 255, 255)'], send: 'rgb(233, 92, 25)',
      stillIcons: 'none',
    };
    // [scheme, motion, expected]
    const cases = [
      ['light', 'no-preference', { card: 'rgb(255, 255, 255)', text: 'rgb(11, 64, 88)',
                                   muted: 'rgb(91, 107, 120)', field: 'rgb(244, 247, 249)',
                                   ring: 'ring' }],
      ['dark', 'no-preference', { card: 'rgb(24, 32, 39)', text: 'rgb(232, 238, 242)',
                                  muted: 'rgb(147, 162, 174)', field: 'rgb(16, 22, 27)',
                                  ring: 'ring' }],
      ['light', 'reduce', { card: 'rgb(255, 255, 255)', text: 'rgb(11, 64, 88)',
                            muted: 'rgb(91, 107, 120)', field: 'rgb(244, 247, 249)',
                            ring: 'none' }],
    ];
    try {
      for (const [scheme, motion, expected] of cases) {
        await page.cdp.send('Emulation.setEmulatedMedia', { features: [
          { name: 'prefers-color-scheme', value: scheme },
          { name: 'prefers-reduced-motion', value: motion },
        ] });
        await loadToast();
        await addAll(notice(1), whatsapp(1), call(1));
        assert.deepEqual(await colours(), { ...fixed, ...expected }, `${scheme}, ${motion}`);
      }
    } finally {
      await page.cdp.send('Emulation.setEmulatedMedia', { features: [] });
    }
  });
});

test('the page works under the packaged content security policy', async () => {
  await loadToast();
  await addAll(call(1, { line: 'Lijn 1' }), whatsapp(1), notice(1, { href: '/x' }));
  await typeReply('Hallo');
  await page.press('.send');
  await toast('replyResult', 'notice:w1', false);
  await page.press('.answer');
  assert.equal(await evaluate('getComputedStyle(document.querySelector(".card")).display'), 'grid',
               'the style sheet loaded');
  assert.deepEqual(await page.violations(), [], 'our files break no rule of the policy');
  assert.deepEqual(page.uncaughtExceptions(), []);

  // The policy is really in force: an inline script is refused and reported.
  await evaluate(`(() => {
    const script = document.createElement('script');
    script.textContent = 'window.inlineScriptRan = true';
    document.head.append(script);
  })()`);
  await page.cdp.waitFor('window.__hostStandIn.violations.length > 0');
  assert.equal(await evaluate('window.inlineScriptRan'), undefined);
});
