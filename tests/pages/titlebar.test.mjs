// The packaged title bar page in headless Chromium, at the bar's real size,
// with a recording stand-in for the host's invoke function.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { PackagedPage } from '../support/page-harness.mjs';

const TITLEBAR = fileURLToPath(new URL('../../src/shell/titlebar/', import.meta.url));
const CLOSE_MAIN = 'Sluiten (blijft actief in het systeemvak)';
const UPDATE_DEFAULT_TITLE = 'Nieuwe versie installeren; Velunor start opnieuw';

let page;
const evaluate = (expression) => page.cdp.evaluate(expression);

before(async () => {
  page = await PackagedPage.open(TITLEBAR, { width: 1440, height: 36 });
});
after(() => page?.close());

// Loads a fresh bar and waits until its load steps have run and pending_update
// has been answered.
async function loadBar(options) {
  await page.load('index.html', options);
  await page.cdp.waitFor('window.__hostStandIn.calls.length > 0');
  await evaluate('new Promise((resolve) => setTimeout(resolve))');
}

// Calls a velunorBar method; an `undefined` argument means "called without one".
function callBar(method, argument) {
  const args = argument === undefined ? '' : JSON.stringify(argument);
  return evaluate(`window.velunorBar.${method}(${args})`);
}

const updateButton = () => evaluate(`(() => {
  const button = document.getElementById('update');
  return { hidden: button.hidden, width: button.getBoundingClientRect().width,
           disabled: button.disabled, text: button.textContent, title: button.title };
})()`);

const commandsSent = async () =>
  (await page.calls()).filter(({ command }) => command !== 'pending_update');

test('the document holds the parts in order, with the buttons\' titles and names', async () => {
  await loadBar();
  const structure = await evaluate(`(() => {
    const describe = (e) => e.tagName.toLowerCase() + (e.id ? '#' + e.id : '') +
                            (e.className ? '.' + e.className : '');
    const bar = document.querySelector('header');
    const [logo, name] = document.querySelector('.brand').children;
    return {
      lang: document.documentElement.lang, charset: document.characterSet, title: document.title,
      bar: describe(bar), parts: [...bar.children].map(describe),
      logo: [new URL(logo.src).pathname, logo.alt, logo.width, logo.height], name: name.textContent,
      buttons: [...document.querySelectorAll('button')].map((b) => [
        b.dataset.nav ?? b.dataset.window ?? b.id, b.title, b.getAttribute('aria-label'),
        b.querySelectorAll('svg').length]),
    };
  })()`);
  assert.deepEqual(structure, {
    lang: 'nl', charset: 'UTF-8', title: 'Velunor',
    bar: 'header.bar',
    parts: ['div.brand', 'nav.nav', 'div#title.title', 'button#update.update', 'div.controls'],
    logo: ['/logo.svg', '', 18, 18], name: 'Velunor',
    buttons: [
      ['back', 'Terug (Alt+←)', 'Terug', 1],
      ['forward', 'Vooruit (Alt+→)', 'Vooruit', 1],
      ['reload', 'Vernieuwen (F5)', 'Vernieuwen', 1],
      ['home', 'Home', 'Home', 1],
      // The update button is named by its text.
      ['update', UPDATE_DEFAULT_TITLE, null, 0],
      ['fullscreen', 'Volledig scherm', 'Volledig scherm', 1],
      ['minimize', 'Minimaliseren', 'Minimaliseren', 1],
      ['maximize', 'Maximaliseren', 'Maximaliseren', 2],
      ['close', CLOSE_MAIN, 'Sluiten', 1],
    ],
  });
});

test('exactly the bar, brand, logo, product name and title are drag regions', async () => {
  await loadBar();
  await callBar('setTitle', 'Orders');
  const { marked, pressTargets } = await evaluate(`(() => {
    const describe = (e) => e.tagName.toLowerCase() + (e.id ? '#' + e.id : '');
    // The host decides on the press target itself, so what sits under the
    // pointer matters: an icon must not be the target of a press on its button.
    const targetAt = (selector) => {
      const r = document.querySelector(selector).getBoundingClientRect();
      const target = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return describe(target) + (target.hasAttribute('data-velunor-drag-region') ? ' drag' : '');
    };
    return {
      marked: [...document.querySelectorAll('[data-velunor-drag-region]')].map(describe),
      pressTargets: ['[data-nav=back]', '#maximize', '.close', '.nav', '.brand img', '#title']
          .map(targetAt),
    };
  })()`);
  assert.deepEqual(marked, ['header', 'div', 'img', 'span', 'div#title']);
  assert.deepEqual(pressTargets, [
    'button', 'button#maximize', 'button',
    'nav',  // the middle of the navigation group is the gap between two buttons
    'img drag', 'div#title drag',
  ]);
});

test('setTitle shows the page title without the product name, as plain text', async () => {
  await loadBar();
  const markup = '<b>Orders</b> & <img src=x>';
  // [argument, shown text, document title]; run in order, so an empty title
  // also shows that a previous one is cleared.
  const cases = [
    ['Velunor - Portaal - Orders', 'Orders', 'Orders · Velunor'],
    ['', '', 'Velunor'],
    ['Shop - Portaal', 'Shop', 'Shop · Velunor'],
    ['Velunor - Portaal', '', 'Velunor'],
    ['Velunor\t-\u00a0Portaal \n-  Chat', 'Chat', 'Chat · Velunor'],
    ['Velunor - Portaal - Offertes - Portaal', 'Offertes', 'Offertes · Velunor'],
    ['velunor - portaal - orders', 'velunor - portaal - orders', 'velunor - portaal - orders · Velunor'],
    ['Shop - portaal', 'Shop - portaal', 'Shop - portaal · Velunor'],
    ['  Mail  ', 'Mail', 'Mail · Velunor'],
    [markup, markup, `${markup} · Velunor`],
    [undefined, '', 'Velunor'],
  ];
  const seen = [];
  for (const [argument] of cases) {
    await callBar('setTitle', argument);
    const shown = await evaluate(`(() => {
      const title = document.getElementById('title');
      return [title.textContent, document.title, title.childElementCount];
    })()`);
    seen.push([argument, ...shown]);
  }
  assert.deepEqual(seen, cases.map((row) => [...row, 0]));
});

test('setUpdate shows the button only for a version, and nothing hides it again', async () => {
  await loadBar();
  const hidden = { hidden: true, width: 0, disabled: false, text: 'Bijwerken',
                   title: UPDATE_DEFAULT_TITLE };
  const shown = { hidden: false, disabled: false, text: 'Bijwerken',
                  title: 'Versie 0.4.0 installeren; Velunor start opnieuw' };
  const noVersions = [null, '', undefined];

  for (const argument of noVersions) {
    await callBar('setUpdate', argument);
    assert.deepEqual(await updateButton(), hidden, `setUpdate(${argument})`);
  }
  await callBar('setUpdate', '0.4.0');
  for (const argument of noVersions) {
    await callBar('setUpdate', argument);
    const { width, ...rest } = await updateButton();
    assert.deepEqual(rest, shown, `setUpdate(${argument}) after a version`);
    assert.ok(width > 0);
  }
});

test('setWindowState switches the maximise icon and three titles, never the names', async () => {
  await loadBar();
  const read = () => evaluate(`(() => {
    const visible = (e) => getComputedStyle(e).display !== 'none';
    const maximize = document.getElementById('maximize');
    return {
      maximizedClass: maximize.classList.contains('maximized'),
      icons: [...maximize.querySelectorAll('svg')].filter(visible).map((svg) => svg.getAttribute('class')),
      titles: ['#maximize', '#fullscreen', '.close'].map((s) => document.querySelector(s).title),
      names: [...document.querySelectorAll('.controls button')].map((b) => b.getAttribute('aria-label')),
    };
  })()`);
  const names = ['Volledig scherm', 'Minimaliseren', 'Maximaliseren', 'Sluiten'];
  const restored = { maximizedClass: false, icons: ['icon-max'], names,
                     titles: ['Maximaliseren', 'Volledig scherm', CLOSE_MAIN] };
  const cases = [
    [{ maximized: true },
     { maximizedClass: true, icons: ['icon-restore'], names,
       titles: ['Vorige grootte', 'Volledig scherm', CLOSE_MAIN] }],
    [{ maximized: false }, restored],
    [{ maximized: true, fullscreen: true, popout: true },
     { maximizedClass: true, icons: ['icon-restore'], names,
       titles: ['Vorige grootte', 'Volledig scherm sluiten', 'Venster sluiten'] }],
    [{}, restored],  // missing fields count as false
    [{ fullscreen: true },
     { ...restored, titles: ['Maximaliseren', 'Volledig scherm sluiten', CLOSE_MAIN] }],
  ];
  for (const [state, expected] of cases) {
    await callBar('setWindowState', state);
    assert.deepEqual(await read(), expected, JSON.stringify(state));
  }
});

test('at load the bar sets the close title for its kind of window and asks for a pending update',
     async () => {
  const versionTitle = 'Versie 0.5.0-beta.1 installeren; Velunor start opnieuw';
  const cases = [
    // [pop-out flag (absent when undefined), pending_update answer, close title, update title]
    [undefined, { resolve: null }, CLOSE_MAIN, null],
    [false, { resolve: '0.5.0-beta.1' }, CLOSE_MAIN, versionTitle],
    [true, { resolve: null }, 'Venster sluiten', null],
    [true, { resolve: '0.5.0-beta.1' }, 'Venster sluiten', versionTitle],
    [false, { reject: 'update check failed' }, CLOSE_MAIN, null],
  ];
  for (const [popout, answer, closeTitle, updateTitle] of cases) {
    const globals = popout === undefined ? {} : { __VELUNOR_POPOUT__: popout };
    await loadBar({ globals, plan: { pending_update: answer } });
    const label = JSON.stringify({ popout, answer });
    const button = await updateButton();
    assert.deepEqual(await page.calls(), [{ command: 'pending_update', args: {} }], label);
    assert.equal(await evaluate('document.querySelector(".close").title'), closeTitle, label);
    assert.equal(button.hidden ? null : button.title, updateTitle, label);
    assert.deepEqual(page.uncaughtExceptions(), [], label);
  }
});

test('every button sends its command with its action, and failed answers are ignored',
     async () => {
  await loadBar({
    plan: { portal_nav: { reject: 'refused' }, window_action: { reject: 'refused' } },
  });
  // Presses beside the buttons send nothing.
  for (const selector of ['#title', '.brand', '.nav']) await page.press(selector);
  const expected = [
    ['[data-nav=back]', 'portal_nav', 'back'],
    ['[data-nav=forward]', 'portal_nav', 'forward'],
    ['[data-nav=reload]', 'portal_nav', 'reload'],
    ['[data-nav=home]', 'portal_nav', 'home'],
    ['#fullscreen', 'window_action', 'fullscreen'],
    ['[data-window=minimize]', 'window_action', 'minimize'],
    ['#maximize', 'window_action', 'maximize'],
    ['.close', 'window_action', 'close'],
  ];
  for (const [selector] of expected) await page.press(selector);
  await evaluate('new Promise((resolve) => setTimeout(resolve))');
  assert.deepEqual(await commandsSent(),
                   expected.map(([, command, action]) => ({ command, args: { action } })));
  assert.deepEqual(page.uncaughtExceptions(), []);
});

test('a quick second press on the update button sends nothing; a failed install restores it',
     async () => {
  await loadBar({ plan: { pending_update: { resolve: '0.4.0' }, install_update: 'hold' } });
  await page.press('#update');
  await page.press('#update', 2);
  assert.deepEqual(await commandsSent(), [{ command: 'install_update', args: {} }]);
  assert.deepEqual((({ disabled, text }) => ({ disabled, text }))(await updateButton()),
                   { disabled: true, text: 'Bijwerken…' });

  await page.settleHeld('install_update', { reject: 'no update downloaded' });
  await page.cdp.waitFor('!document.getElementById("update").disabled');
  const { width, ...restored } = await updateButton();
  assert.deepEqual(restored, { hidden: false, disabled: false, text: 'Bijwerken',
                               title: 'Versie 0.4.0 installeren; Velunor start opnieuw' });

  await page.press('#update');
  assert.equal((await commandsSent()).length, 2, 'the restored button works again');
  assert.deepEqual(page.uncaughtExceptions(), []);
});

test('the layout fits the bar: controls at the right edge, the title takes what is left',
     async () => {
  const boxes = () => evaluate(`(() => {
    const box = (e) => { const r = e.getBoundingClientRect();
                         return { left: r.left, right: r.right, top: r.top, width: r.width,
                                  height: r.height }; };
    const title = document.getElementById('title');
    return {
      bar: box(document.querySelector('.bar')), brand: box(document.querySelector('.brand')),
      nav: box(document.querySelector('.nav')), title: box(title),
      update: box(document.getElementById('update')),
      controls: box(document.querySelector('.controls')),
      navButtons: [...document.querySelectorAll('.nav button')].map(box),
      controlButtons: [...document.querySelectorAll('.controls button')].map(box),
      titleCut: title.scrollWidth > title.clientWidth &&
                getComputedStyle(title).textOverflow === 'ellipsis',
    };
  })()`);

  await loadBar({ plan: { pending_update: { resolve: '0.4.0' } } });
  await callBar('setTitle', 'Orders en offertes van de afgelopen periode '.repeat(20));
  const withUpdate = await boxes();
  const { bar, brand, nav, title, update, controls } = withUpdate;
  assert.deepEqual([bar.width, bar.height, brand.left, controls.right], [1440, 36, 0, 1440]);
  assert.ok(brand.right <= nav.left && nav.right <= title.left && title.right <= update.left);
  assert.equal(controls.left - update.right, 8, 'gap right of the update button');
  assert.equal(update.height, 24);
  assert.ok(withUpdate.titleCut, 'a long title is cut with an ellipsis');
  for (const button of withUpdate.navButtons) {
    assert.deepEqual([button.width, button.height], [30, 26]);
  }
  for (const button of withUpdate.controlButtons) {
    // Full height above the 1 px bottom border.
    assert.deepEqual([button.width, button.top, button.height], [46, 0, 35]);
  }

  await loadBar();
  const withoutUpdate = await boxes();
  assert.equal(withoutUpdate.title.right, withoutUpdate.controls.left,
               'the hidden update button takes no room');
});

test('the page works under the packaged content security policy', async () => {
  await loadBar({ plan: { pending_update: { resolve: '0.4.0' } } });
  await callBar('setTitle', '<img src="https://example.invalid/x.png">');
  await page.press('[data-nav=home]');
  const loaded = await evaluate(`(() => {
    const logo = document.querySelector('.brand img');
    return [logo.complete && logo.naturalWidth > 0,
            getComputedStyle(document.querySelector('.bar')).display];
  })()`);
  assert.deepEqual(loaded, [true, 'flex'], 'logo and style sheet load from our own origin');
  assert.deepEqual(await page.violations(), [], 'our files break no rule of the policy');

  // The policy is really in force: an inline script is refused and reported.
  await evaluate(`(() => {
    const script = document.createElement('script');
    script.textContent = 'window.inlineScriptRan = true';
    document.head.append(script);
  })()`);
  await page.cdp.waitFor('window.__hostStandIn.violations.length > 0');
  assert.equal(await evaluate('window.inlineScriptRan'), undefined);
  assert.match((await page.violations())[0].directive, /^script-src/);
});
