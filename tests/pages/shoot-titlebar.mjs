// Renders the title bar at its real size in the states worth looking at, in
// the light and the dark scheme, as PNG files for a person to check.
//   node tests/pages/shoot-titlebar.mjs [output folder, default /tmp/titlebar-shots]

import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { PackagedPage } from '../support/page-harness.mjs';

const TITLEBAR = fileURLToPath(new URL('../../src/shell/titlebar/', import.meta.url));
const output = process.argv[2] ?? '/tmp/titlebar-shots';

// Each state: what the native side would have told the bar, and where the
// pointer or the keyboard focus is.
const STATES = [
  { name: 'plain', title: 'Velunor - Portaal - Orders' },
  { name: 'update-maximized', title: 'Velunor - Portaal - Orders', update: '0.4.0',
    windowState: { maximized: true } },
  { name: 'long-title-hover-close', title: 'Klantgesprekken en openstaande offertes '.repeat(12),
    update: '0.4.0', hover: '.close' },
  { name: 'hover-back-focus-home', title: 'Dashboard', hover: '[data-nav=back]',
    focus: '[data-nav=home]' },
];

const page = await PackagedPage.open(TITLEBAR, { width: 1440, height: 36, deviceScaleFactor: 1.5 });
try {
  await mkdir(output, { recursive: true });
  for (const scheme of ['light', 'dark']) {
    await page.cdp.send('Emulation.setEmulatedMedia',
                        { features: [{ name: 'prefers-color-scheme', value: scheme }] });
    for (const state of STATES) {
      await page.load('index.html', { plan: { pending_update: { resolve: state.update ?? null } } });
      await page.cdp.waitFor('window.__hostStandIn.calls.length > 0');
      await page.cdp.evaluate(`velunorBar.setTitle(${JSON.stringify(state.title)});
                               velunorBar.setWindowState(${JSON.stringify(state.windowState ?? {})})`);
      if (state.focus) {
        // Focus from the keyboard, so that the focus ring shows.
        await page.cdp.evaluate(`document.querySelector(${JSON.stringify(state.focus)}).focus()`);
        for (const type of ['keyDown', 'keyUp']) {
          await page.cdp.send('Input.dispatchKeyEvent', { type, key: 'Shift', code: 'ShiftLeft' });
        }
      }
      if (state.hover) {
        const { x, y } = await page.cdp.centreOf(state.hover);
        await page.cdp.hover(x, y);
      } else {
        await page.cdp.hover(1440 / 2, 35);
      }
      const file = join(output, `titlebar-${scheme}-${state.name}.png`);
      await page.cdp.screenshot(file);
      console.log(file);
    }
  }
} finally {
  await page.close();
}
