// Permission requests in the real application: the portal's microphone
// request brings the Dutch dialog once, "Toestaan" lets getUserMedia succeed
// (on Chromium's fake capture device), the next start does not ask again, an
// unreadable or absurdly nested answers file means asking again; a frame of
// another origin is denied without a dialog.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { startDesktopAndPortal, stopDesktopAndPortal } from './fixture.mjs';
import { makeHome, startApp, waitUntil } from './app.mjs';
import { startDemoPortal } from '../../tools/demo-portal/portal.mjs';
import { sleep } from '../support/cdp.mjs';

let setting;
let other;
before(async () => {
  setting = await startDesktopAndPortal();
  other = await startDemoPortal({ host: '127.0.0.2' });
});
after(async () => {
  await other?.close();
  await stopDesktopAndPortal(setting);
});

const DIALOG = '^Toestemming – Velunor$';

async function withApp(home, body) {
  const app = await startApp(setting.desktop, home, { env: {
    VELUNOR_PORTAL_URL: setting.portal.dashboard,
    QTWEBENGINE_CHROMIUM_FLAGS: '--use-fake-device-for-media-stream',
  } });
  let page;
  try {
    page = await app.page(setting.portal.dashboard);
    await body(app, page);
  } finally {
    page?.close();
    await app.kill();
  }
}

const dialogs = () => setting.desktop.xdotool('search', '--onlyvisible', '--name', DIALOG)
    .catch(() => '');

// Starts a microphone request in the portal page; its outcome lands in
// window.mic ('ok' or the error's name).
const askMicrophone = (page) => page.evaluate(`void (window.mic = undefined,
  navigator.mediaDevices.getUserMedia({ audio: true }).then(
    (stream) => { stream.getTracks().forEach((t) => t.stop()); window.mic = 'ok'; },
    (error) => { window.mic = error.name; }))`);

async function answerDialog(key) {
  const id = await waitUntil(dialogs, { what: 'the permission dialog' });
  await setting.desktop.xdotool('windowactivate', '--sync', id.split('\n')[0]);
  await setting.desktop.xdotool('key', key);
}

test('the portal asks once; the answer is kept, also over a restart', async () => {
  const home = await makeHome();
  try {
    await withApp(home, async (app, page) => {
      await askMicrophone(page);
      await answerDialog('alt+t');
      await page.waitFor('window.mic !== undefined');
      assert.equal(await page.evaluate('window.mic'), 'ok');
    });
    await withApp(home, async (app, page) => {
      await askMicrophone(page);
      await page.waitFor('window.mic !== undefined');
      assert.equal(await page.evaluate('window.mic'), 'ok');
      assert.equal(await dialogs(), '');
    });
    // An answers file that cannot be read: ask again.
    await writeFile(join(home.path, 'data', 'com.velunor.portal', 'permissions.json'), '{"');
    await withApp(home, async (app, page) => {
      await askMicrophone(page);
      await answerDialog('alt+w');
      await page.waitFor('window.mic !== undefined');
      assert.equal(await page.evaluate('window.mic'), 'NotAllowedError');
    });
  } finally {
    await home.remove();
  }
});

test('an answers file nested 200,000 levels deep is no answers: the user is asked', async () => {
  const home = await makeHome();
  try {
    const file = join(home.path, 'data', 'com.velunor.portal', 'permissions.json');
    await mkdir(dirname(file), { recursive: true });
    await writeFile(file, `{"a": ${'['.repeat(200_000)}${']'.repeat(200_000)}}`);
    await withApp(home, async (app, page) => {
      await askMicrophone(page);
      await answerDialog('alt+t');
      await page.waitFor('window.mic !== undefined');
      assert.equal(await page.evaluate('window.mic'), 'ok');
    });
    assert.deepEqual(JSON.parse(await readFile(file, 'utf8')),
                     { [`${setting.portal.origin}/`]: { microphone: true } });
  } finally {
    await home.remove();
  }
});

test('a frame of another origin is denied without a dialog', async () => {
  const home = await makeHome();
  try {
    await withApp(home, async (app, page) => {
      const outcome = await page.evaluate(`new Promise((resolve) => {
        window.addEventListener('message', (event) => resolve(event.data), { once: true });
        const frame = document.createElement('iframe');
        frame.allow = 'microphone';
        frame.src = ${JSON.stringify(`${other.origin}/media-probe`)};
        document.body.append(frame);
      })`);
      assert.equal(outcome, 'NotAllowedError');
      await sleep(300);
      assert.equal(await dialogs(), '');
    });
  } finally {
    await home.remove();
  }
});
