// Renders the notification page with each kind of card, in the light and the
// dark scheme at scale 1 and 1.5, as PNG files for a person to check. Like the
// real window, the view is 380 px wide and exactly as high as the page reports.
//   node tests/pages/shoot-toast.mjs [output folder, default /tmp/toast-shots]

import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { PackagedPage } from '../support/page-harness.mjs';

const TOAST = fileURLToPath(new URL('../../src/toast/', import.meta.url));
const output = process.argv[2] ?? '/tmp/toast-shots';
const WIDTH = 380;

const call = {
  id: 'call:c1', kind: 'call', callId: 'c1', title: 'Marieke van den Berg',
  number: '+31 20 123 4567', line: 'Lijn 2 · Verkoop',
};
const unknownCall = {
  id: 'call:c2', kind: 'call', callId: 'c2', title: 'Onbekend nummer', number: '', line: null,
};
const noticeWithLink = {
  id: 'notice:n1', kind: 'notice', category: 'order', title: 'Nieuwe bestelling #20418',
  text: 'Bakkerij De Korenaar bestelt 40 dozen verpakkingsmateriaal, levering vóór vrijdag. ' +
        'Controleer de voorraad en bevestig de leverdatum aan de klant voordat de ' +
        'middagroute vertrekt, anders schuift alles een dag op.',
  href: '/dashboard/orders/20418', conversationId: null,
};
const noticeWithoutLink = {
  id: 'notice:n2', kind: 'notice', category: 'factuur',
  title: 'Herinnering: openstaande facturen van het afgelopen kwartaal controleren',
  text: 'https://portaal.example/dashboard/facturen?filter=openstaand&periode=kwartaal-3-2024',
  href: null, conversationId: null,
};
const whatsapp = {
  id: 'notice:w1', kind: 'whatsapp', category: null, title: 'Sanne de Vries',
  text: 'Goedemorgen! Kunnen jullie de levering van morgen een uur later brengen?',
  href: '/dashboard/whatsapp/31612345678', conversationId: '31612345678',
};

// Each state: the cards in the order the native side adds them, then what the
// user and the portal did.
const STATES = [
  { name: 'call', cards: [call] },
  { name: 'call-unknown-number', cards: [unknownCall] },
  { name: 'notice-with-link', cards: [noticeWithLink] },
  { name: 'notice-without-link', cards: [noticeWithoutLink] },
  { name: 'whatsapp', cards: [whatsapp], hover: '.dismiss' },
  { name: 'whatsapp-sending', cards: [whatsapp], reply: 'Ja hoor, geen probleem. Tot morgen!' },
  { name: 'whatsapp-error', cards: [whatsapp], reply: 'Ja hoor, geen probleem.', result: false },
  { name: 'whatsapp-sent', cards: [whatsapp], reply: 'Prima!', result: true },
  { name: 'stack', cards: [noticeWithLink, whatsapp, call], focus: '.answer' },
];

const page = await PackagedPage.open(TOAST, { width: WIDTH, height: 600 });
const evaluate = (expression) => page.cdp.evaluate(expression);

async function lastHeight() {
  const resizes = (await page.calls()).filter(({ command }) => command === 'toast_resize');
  return resizes.at(-1).args.height;
}

async function show(state) {
  await page.load('toast.html');
  for (const card of state.cards) await evaluate(`velunorToast.add(${JSON.stringify(card)})`);
  if (state.reply) {
    await page.press('.reply input');
    await page.cdp.send('Input.insertText', { text: state.reply });
    await page.press('.send');
    if (state.result !== undefined) {
      await evaluate(`velunorToast.replyResult(${JSON.stringify(whatsapp.id)}, ${state.result})`);
    }
  }
  if (state.focus) {
    // Focus from the keyboard, so that the focus ring shows.
    await evaluate(`document.querySelector(${JSON.stringify(state.focus)}).focus()`);
    for (const type of ['keyDown', 'keyUp']) {
      await page.cdp.send('Input.dispatchKeyEvent', { type, key: 'Shift', code: 'ShiftLeft' });
    }
  }
}

try {
  await mkdir(output, { recursive: true });
  for (const scale of [1, 1.5]) {
    for (const scheme of ['light', 'dark']) {
      await page.cdp.send('Emulation.setEmulatedMedia',
                          { features: [{ name: 'prefers-color-scheme', value: scheme }] });
      for (const state of STATES) {
        await page.cdp.send('Emulation.setDeviceMetricsOverride',
                            { width: WIDTH, height: 600, deviceScaleFactor: scale, mobile: false });
        await show(state);
        // The window takes the height the page reports, so anything outside it is cut here too.
        await page.cdp.send('Emulation.setDeviceMetricsOverride',
                            { width: WIDTH, height: await lastHeight(), deviceScaleFactor: scale,
                              mobile: false });
        // After the resize, which would otherwise drop the hover state.
        if (state.hover) {
          const { x, y } = await page.cdp.centreOf(state.hover);
          await page.cdp.hover(x, y);
        }
        const file = join(output, `toast-${scheme}-${scale}x-${state.name}.png`);
        await page.cdp.screenshot(file);
        console.log(file);
      }
    }
  }
} finally {
  await page.close();
}
